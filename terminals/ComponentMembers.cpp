#include "terminals/ComponentMembers.h"

#include <utility>

#include "terminals/ClassNames.h"

namespace terminals {
namespace {

TMode NameMode(Alias alias) { return alias == Alias::English ? m_eng_name : m_rus_name; }

}  // namespace

// The host knows the class by this word whatever the file it unpacked the library into is called.
ComponentMembers::ComponentMembers(Environment& env) : rules_(env, kDefaultComponentName) {}
ComponentMembers::ComponentMembers(Environment& env, std::u16string extension_name)
    : rules_(env, std::move(extension_name)) {}

std::int32_t ComponentMembers::FindProperty(const std::u16string& name) {
  std::int32_t number = -1;
  rules_.FindProp(name, number);
  return number;
}

std::int32_t ComponentMembers::FindMethod(const std::u16string& name) {
  std::int32_t number = -1;
  rules_.FindMethod(name, number);
  return number;
}

std::optional<std::u16string> ComponentMembers::PropertyName(std::int32_t number, Alias alias) {
  if (!rules_.Object() || !T_vk_object::Property(number)) return std::nullopt;
  return CallProperty(*rules_.Object(), number, NameMode(alias));
}

std::optional<std::u16string> ComponentMembers::MethodName(std::int32_t number, Alias alias) {
  if (!rules_.Object() || !T_vk_object::Method(number)) return std::nullopt;
  return CallMethod(*rules_.Object(), number, NameMode(alias));
}

bool ComponentMembers::GetProperty(std::int32_t number, Value& out) {
  return rules_.GetPropVal(number, out) == Code::Ok;
}

bool ComponentMembers::SetProperty(std::int32_t number, const Value& value) {
  return rules_.SetPropVal(number, value) == Code::Ok;
}

// No parameter has a default of its own: a missing one reads as empty.
bool ComponentMembers::ParamDefault(std::int32_t method, std::int32_t param, Value& out) {
  if (!T_vk_object::Method(method) || param < 0 || param >= rules_.GetNParams(method)) return false;
  out = Value();
  return true;
}

// Every method is a function.
bool ComponentMembers::HasResult(std::int32_t method) { return rules_.Started() && T_vk_object::Method(method); }

// An error inside the method reaches the error log and the call still succeeds.
bool ComponentMembers::Call(std::int32_t method, ParamArray* params, Value& result) {
  return rules_.CallAsFunc(method, params, result) == Code::Ok;
}

}  // namespace terminals
