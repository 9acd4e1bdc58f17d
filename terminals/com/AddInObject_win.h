#pragma once
// The COM object of both classes (AddInObject): the reference count and the interfaces it offers,
// the host's interfaces held from Init to Done, the host's error log, and ILanguageExtender as a
// translation of the class's member table: BSTRs, VARIANTs and SAFEARRAYs in and out, HRESULTs
// back. Where COM's hosts are answered otherwise than the table, ComChoices says so.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/win32/com_ptr.h"
#include "terminals/ComponentServices.h"
#include "terminals/HostCallGuard.h"
#include "terminals/MemberTable.h"
#include "terminals/com/ComChoices.h"
#include "terminals/com/HostInterfaces_win.h"

namespace terminals {

HRESULT ToHresult(HostAnswer answer);
HRESULT ToHresult(Code code);

class AddInObject final : public ILanguageExtender, public IInitDone, public IDispatch, public ISupportErrorInfo,
                          private HostSink {
 public:
  // `objects` counts the library's live objects for DllCanUnloadNow. One reference, the caller's.
  AddInObject(ComponentServices& services, std::atomic<long>& objects, std::unique_ptr<MemberTable> members);
  ~AddInObject();
  AddInObject(const AddInObject&) = delete;
  AddInObject& operator=(const AddInObject&) = delete;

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

  // ILanguageExtender
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override;
  HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) override;
  HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* readable) override;
  HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* writable) override;
  HRESULT STDMETHODCALLTYPE GetNMethods(long* count) override;
  HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) override;
  HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override;
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long number, long param, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* has_result) override;
  HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) override;
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) override;

  // IDispatch: the host talks through ILanguageExtender only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  // Runs one host call with reports routed to this object's host.
  template <class P, class F>
  HRESULT Guard(P* out, F body) {
    HostRouter::CallScope reports_to_this_host(services_.Host(), *this);
    return ToHresult(GuardHostCall(out != nullptr, body));
  }
  HRESULT Find(std::int32_t (MemberTable::*find)(const std::u16string&), BSTR name, long* number);
  HRESULT FixedName(FixedCall call, BSTR* name);
  void ReleaseHostInterfaces();

  // HostSink
  void ReportError(const std::u16string& source, const std::u16string& description) override;
  void ExternalEvent(const std::u16string& source, const std::u16string& message,
                     const std::u16string& data) override;

  ComponentServices& services_;
  std::unique_ptr<MemberTable> members_;
  std::atomic<long> refs_{1};
  std::atomic<long>& objects_;
  common::win32::ComPtr<IDispatch> i1cv7_;
  common::win32::ComPtr<IStatusLine> iStatus_;
  common::win32::ComPtr<IExtWndsSupport> iExtWindows_;
  common::win32::ComPtr<IErrorLog> iError_;
  common::win32::ComPtr<IAsyncEvent> iEvent_;
};

}  // namespace terminals
