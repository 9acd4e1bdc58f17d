#include "terminals/AddInRules.h"

#include <utility>

#include "common/text.h"

namespace terminals {
namespace {

std::u16string TextOf(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->Text();
  return common::FromUtf8(e.what());
}

// Restores the object's parameter pointer after one call, also when the call fails.
class ParamsScope {
 public:
  ParamsScope(T_vk_object& object, ParamArray* params) : object_(object) { object_.g_Params = params; }
  ~ParamsScope() { object_.g_Params = nullptr; }
  ParamsScope(const ParamsScope&) = delete;
  ParamsScope& operator=(const ParamsScope&) = delete;

 private:
  T_vk_object& object_;
};

}  // namespace

AddInRules::AddInRules(Environment& env) : AddInRules(env, env.ComponentName()) {}
AddInRules::AddInRules(Environment& env, std::u16string extension_name)
    : env_(env), extension_name_(std::move(extension_name)) {}

void AddInRules::Init() { object_ = std::make_unique<T_vk_object>(env_); }
void AddInRules::Done() { object_.reset(); }

Code AddInRules::Find(std::u16string (*call)(T_vk_object&, std::int32_t, TMode), std::int32_t count,
                      const std::u16string& name, std::int32_t& number) {
  number = -1;
  if (!object_) return Code::False;
  try {
    for (std::int32_t n = 0; n < count; ++n) {
      if (call(*object_, n, m_rus_name) == name || call(*object_, n, m_eng_name) == name) {
        number = n;
        return Code::Ok;
      }
    }
  } catch (const std::exception& e) {
    ReportError(TextOf(e));
  }
  return Code::False;
}

Code AddInRules::FindProp(const std::u16string& name, std::int32_t& number) {
  return Find(&CallProperty, T_vk_object::kPropertyCount, name, number);
}

Code AddInRules::FindMethod(const std::u16string& name, std::int32_t& number) {
  return Find(&CallMethod, T_vk_object::kMethodCount, name, number);
}

Code AddInRules::GetPropVal(std::int32_t number, Value& out) {
  out = Value();
  if (!object_) return Code::False;
  try {
    object_->g_Value = Value();
    Code code = Code::False;
    if (T_vk_object::Property(number)) {
      CallProperty(*object_, number, m_get_value);
      code = Code::Ok;
    }
    out = object_->g_Value;
    return code;
  } catch (const std::exception& e) {
    ReportError(u"Ошибка чтения свойства: " + TextOf(e));
    return Code::False;
  }
}

Code AddInRules::SetPropVal(std::int32_t number, const Value& value) {
  if (!object_) return Code::False;
  try {
    object_->g_Value = value;
    if (!T_vk_object::Property(number)) return Code::False;
    CallProperty(*object_, number, m_set_value);
    return Code::Ok;
  } catch (const std::exception& e) {
    ReportError(u"Ошибка изменения свойства: " + TextOf(e));
    return Code::False;
  }
}

bool AddInRules::IsPropReadable(std::int32_t number) const { return T_vk_object::Property(number) != nullptr; }

// Every property accepts a write: those without storage ignore it and report success.
bool AddInRules::IsPropWritable(std::int32_t number) const { return T_vk_object::Property(number) != nullptr; }

std::int32_t AddInRules::GetNParams(std::int32_t number) {
  if (!object_) return 0;
  object_->g_NParams = 0;
  try {
    CallMethod(*object_, number, m_n_params);
  } catch (const std::exception& e) {
    ReportError(TextOf(e));
  }
  return object_->g_NParams;
}

Code AddInRules::CallAsFunc(std::int32_t number, ParamArray* params, Value& result) {
  result = Value::Integer(0);
  if (!object_) return Code::False;
  T_vk_object& object = *object_;
  try {
    object.g_Value = Value::Integer(0);
    ParamsScope scope(object, params);
    object.g_Event.clear();
    object.g_Event_Data.clear();
    if (!T_vk_object::Method(number)) return Code::False;
    CallMethod(object, number, m_execute);
    result = object.g_Value;
    if (!object.g_Event.empty()) env_.host().ExternalEvent(ExtensionName(), object.g_Event, object.g_Event_Data);
  } catch (const std::exception& e) {
    ReportError(TextOf(e));
  }
  return Code::Ok;
}

void AddInRules::ReportError(const std::u16string& message) {
  const std::u16string text = common::Trim(message);
  if (text.empty()) return;
  env_.host().ReportError(ExtensionName(), text);
}

}  // namespace terminals
