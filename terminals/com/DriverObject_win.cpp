/*
 * Puts the driver's method table behind the host interfaces, with HostObject supplying whatever is
 * not overridden here. StartRules makes the TerminalsDriver and StopRules drops it; while there is
 * none, FindMethod, GetNParams and CallAsFunc answer as if no method existed. A call goes from a
 * name to a number, then with that number and the host's array to CallDriverMethod, whose Value
 * returns as a VARIANT.
 */
#include "terminals/com/DriverObject_win.h"

#include <memory>
#include <new>
#include <optional>

#include "common/win32/com_bstr.h"
#include "terminals/com/HostValues_win.h"
#include "terminals/ClassNames.h"
#include "terminals/driver/DriverMethods.h"
#include "terminals/driver/TerminalsDriver.h"

namespace terminals {
namespace {

using common::win32::Bstr;
using common::win32::FromBstr;

class DriverObject final : public HostObject {
 public:
  using HostObject::HostObject;

  // ILanguageExtender
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override {
    return Guard(name, [&] { *name = Bstr(DriverNameFor(component_.Env().ComponentName())).Detach(); });
  }
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override {
    return Guard(count, [&] { *count = 0; });
  }
  HRESULT STDMETHODCALLTYPE FindProp(BSTR, long* number) override {
    // Every name gets -1 with Code::False, in step with the count of 0 from GetNProps.
    return Guard(number, [&] {
      *number = -1;
      return Code::False;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropVal(long, VARIANT* value) override {
    return Guard(value, [&] {
      ToVariant(Value(), value);
      return Code::False;
    });
  }
  HRESULT STDMETHODCALLTYPE SetPropVal(long, VARIANT* value) override {
    return Guard(value, [] { return Code::False; });
  }
  HRESULT STDMETHODCALLTYPE IsPropReadable(long, BOOL* readable) override {
    return Guard(readable, [&] { *readable = FALSE; });
  }
  HRESULT STDMETHODCALLTYPE IsPropWritable(long, BOOL* writable) override {
    return Guard(writable, [&] { *writable = FALSE; });
  }
  HRESULT STDMETHODCALLTYPE GetNMethods(long* count) override {
    // Counted from the method table and not through driver_, so the count does not depend on
    // StartRules, unlike the answers of FindMethod.
    return Guard(count, [&] { *count = static_cast<long>(driver::DriverMethodTable().size()); });
  }
  HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) override {
    return Guard(number, [&] {
      *number = driver_ ? driver::FindDriverMethod(FromBstr(name)) : -1;
      // Numbers start at 0, so 0 is a found method; only a negative number turns into Code::False.
      return *number >= 0 ? Code::Ok : Code::False;
    });
  }
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override {
    return Guard(count, [&] { *count = driver_ ? driver::DriverMethodParams(number) : 0; });
  }
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) override {
    return Guard(result, [&] {
      if (!driver_) return Code::False;
      // The wrapper only borrows the host's array and must not outlive this call. Without an array
      // the driver receives a null pointer, not an empty wrapper.
      SafeArrayParams host_params(params ? *params : nullptr);
      Value v;
      const bool known = driver::CallDriverMethod(*driver_, number, params && *params ? &host_params : nullptr, v);
      // Stored even for an unknown number, so the result then holds whatever is in v, which is
      // Empty if the call left it alone.
      ToVariant(v, result);
      return known ? Code::Ok : Code::False;
    });
  }

 private:
  void StartRules() override {
    // A repeated start replaces the earlier driver, which is destroyed once the new one is made.
    driver_ = std::make_unique<driver::TerminalsDriver>(component_.DriverWork(), component_.DriverFacts(),
                                                        component_.Env().Load().codec);
  }
  void StopRules() override { driver_.reset(); }
  void TellLoadFailure(const std::u16string& text) override {
    // Uses the same name that RegisterExtensionAs gives, so the host sees the failure under the
    // driver and not the component.
    component_.Env().host().ReportError(DriverNameFor(component_.Env().ComponentName()), text);
  }

  std::unique_ptr<driver::TerminalsDriver> driver_;
};

}  // namespace

HostObject* NewDriverObject(LoadedComponent& component, std::atomic<long>& objects) {
  // Gives null when the allocation fails, so the caller must test the pointer.
  return new (std::nothrow) DriverObject(component, objects);
}

}  // namespace terminals
