#pragma once
// The host's connection object handed to Init: an IDispatch that also offers the error log,
// status line, event sink and window support, each on request. It counts the references the
// component holds and prints every error-log entry and event it receives.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

#include "terminals/com/HostInterfaces_win.h"

namespace host_emulator {

struct Offers {
  bool error_log = true, status_line = true, async_event = true, ext_windows = true;
};

class Connection final : public IDispatch,
                         public IErrorLog,
                         public terminals::IStatusLine,
                         public terminals::IAsyncEvent,
                         public terminals::IExtWndsSupport {
 public:
  using Printer = std::function<void(const std::string&)>;
  Connection(Offers offers, Printer print) : offers_(offers), print_(std::move(print)) {}

  // References beyond the emulator's own one.
  long HeldByComponent() const { return refs_ - 1; }
  long ErrorCount() const { return errors_; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }  // lives on the stack

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR property, EXCEPINFO* info) override;
  HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) override;

 private:
  Offers offers_;
  Printer print_;
  long refs_ = 1;
  long errors_ = 0;
  bool quiet_ = false;
};

}  // namespace host_emulator
