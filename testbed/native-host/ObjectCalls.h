#pragma once
// A host's calls of one add-in object, each through the object's own tables as the host makes
// it: the interface pointer at its place in the object, the entry at its slot. Texts the object
// hands back are read and given back to the host's memory manager at once.
#include <optional>
#include <string>

#include "testbed/native-host/CountingMemory.h"
#include "terminals/native/NativeAbi.h"

namespace native_host {

class ObjectCalls {
 private:
  using Init_ = terminals::native::InitDoneTable;
  using Ext = terminals::native::LanguageExtenderTable;

  // Entry `entry` of the table behind `self`, called with `self` first, as the host calls it.
  template <class Interface, class Table, class Fn, class... Args>
  auto Call(Interface* self, Fn Table::*entry, Args... args) {
    return (self->table->*entry)(self, args...);
  }

 public:
  using Char = terminals::native::Char;
  using tVariant = terminals::native::tVariant;

  ObjectCalls(terminals::native::ComponentObject* object, CountingMemory& memory) : o_(object), memory_(memory) {}

  bool Init(terminals::native::Connection* connection) { return Call(&o_->init_done, &Init_::Init, connection); }
  bool SetMemManager() { return Call(&o_->init_done, &Init_::setMemManager, memory_.Manager()); }
  long GetInfo() { return Call(&o_->init_done, &Init_::GetInfo); }
  void Done() { Call(&o_->init_done, &Init_::Done); }

  std::optional<std::u16string> RegisterExtensionAs() {
    Char* name = nullptr;
    if (!Call(&o_->language_extender, &Ext::RegisterExtensionAs, &name)) return std::nullopt;
    return Take(name);
  }
  long GetNProps() { return Call(&o_->language_extender, &Ext::GetNProps); }
  long FindProp(const std::u16string& name) { return Call(&o_->language_extender, &Ext::FindProp, name.c_str()); }
  std::optional<std::u16string> GetPropName(long n, long alias) {
    return Take(Call(&o_->language_extender, &Ext::GetPropName, n, alias));
  }
  bool GetPropVal(long n, tVariant& v) { return Call(&o_->language_extender, &Ext::GetPropVal, n, &v); }
  bool SetPropVal(long n, tVariant& v) { return Call(&o_->language_extender, &Ext::SetPropVal, n, &v); }
  bool IsPropReadable(long n) { return Call(&o_->language_extender, &Ext::IsPropReadable, n); }
  bool IsPropWritable(long n) { return Call(&o_->language_extender, &Ext::IsPropWritable, n); }
  long GetNMethods() { return Call(&o_->language_extender, &Ext::GetNMethods); }
  long FindMethod(const std::u16string& name) { return Call(&o_->language_extender, &Ext::FindMethod, name.c_str()); }
  std::optional<std::u16string> GetMethodName(long n, long alias) {
    return Take(Call(&o_->language_extender, &Ext::GetMethodName, n, alias));
  }
  long GetNParams(long n) { return Call(&o_->language_extender, &Ext::GetNParams, n); }
  bool GetParamDefValue(long n, long p, tVariant& v) {
    return Call(&o_->language_extender, &Ext::GetParamDefValue, n, p, &v);
  }
  bool HasRetVal(long n) { return Call(&o_->language_extender, &Ext::HasRetVal, n); }
  bool CallAsProc(long n, tVariant* params, long count) {
    return Call(&o_->language_extender, &Ext::CallAsProc, n, params, count);
  }
  bool CallAsFunc(long n, tVariant& result, tVariant* params, long count) {
    return Call(&o_->language_extender, &Ext::CallAsFunc, n, &result, params, count);
  }
  void SetLocale(const std::u16string& locale) {
    Call(&o_->locale, &terminals::native::LocaleTable::SetLocale, locale.c_str());
  }
  void SetUserInterfaceLanguageCode(const std::u16string& code) {
    Call(&o_->user_language, &terminals::native::UserLanguageTable::SetUserInterfaceLanguageCode, code.c_str());
  }

  // A text the object handed back, read and freed; nothing for a null one.
  std::optional<std::u16string> Take(const Char* text) {
    if (!text) return std::nullopt;
    std::u16string copy(text);
    memory_.Free(text);
    return copy;
  }
  // The text or value in a variant the object filled, read and its text freed.
  template <class Read>
  auto TakeVariant(tVariant& v, Read read) {
    auto got = read(v);
    if (v.vt == terminals::native::VtPwstr) memory_.Free(v.pwstrVal);
    v = tVariant{};
    return got;
  }

 private:
  terminals::native::ComponentObject* o_;
  CountingMemory& memory_;
};

}  // namespace native_host
