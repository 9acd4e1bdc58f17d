#pragma once
// What every object class of the library does alike for the host: the reference count and the
// interfaces it offers, the host's interfaces held from Init to Done, the host's error log, and
// the answers that depend on no object model. A class adds its own members: its rules start at
// Init and stop at Done.
#include <windows.h>

#include <atomic>
#include <string>

#include "common/win32/com_ptr.h"
#include "terminals/HostCallGuard.h"
#include "terminals/com/HostInterfaces_win.h"
#include "terminals/LoadedComponent_win.h"

namespace terminals {

HRESULT ToHresult(HostAnswer answer);
HRESULT ToHresult(Code code);

class HostObject : public ILanguageExtender, public IInitDone, public IDispatch, public ISupportErrorInfo,
                   protected HostSink {
 public:
  // `objects` counts the library's live objects for DllCanUnloadNow.
  HostObject(LoadedComponent& component, std::atomic<long>& objects);
  virtual ~HostObject();
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IInitDone
  HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override;
  HRESULT STDMETHODCALLTYPE Done() override;
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override;

  // ILanguageExtender: the members that answer alike for every class.
  HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long number, long param, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* has_result) override;
  HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) override;

  // IDispatch: the host talks through ILanguageExtender only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // The class's rules, made at Init and gone at Done.
  virtual void StartRules() = 0;
  virtual void StopRules() = 0;
  // The log line the load could not write, told by the first object the host initialises.
  virtual void TellLoadFailure(const std::u16string& text) = 0;

  // Runs one host call with reports routed to this object's host.
  template <class P, class F>
  HRESULT Guard(P* out, F body) {
    HostRouter::CallScope reports_to_this_host(component_.Host(), *this);
    return ToHresult(GuardHostCall(out != nullptr, body));
  }

  LoadedComponent& component_;

  // HostSink
  void ReportError(const std::u16string& source, const std::u16string& description) override;
  void ExternalEvent(const std::u16string& source, const std::u16string& message,
                     const std::u16string& data) override;

 private:
  HRESULT FixedName(FixedCall call, BSTR* name);
  void ReleaseHostInterfaces();

  std::atomic<long> refs_{1};
  std::atomic<long>& objects_;
  common::win32::ComPtr<IDispatch> i1cv7_;
  common::win32::ComPtr<IStatusLine> iStatus_;
  common::win32::ComPtr<IExtWndsSupport> iExtWindows_;
  common::win32::ComPtr<IErrorLog> iError_;
  common::win32::ComPtr<IAsyncEvent> iEvent_;
};

}  // namespace terminals
