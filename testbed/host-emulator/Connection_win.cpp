#include "testbed/host-emulator/Connection_win.h"

#include <cstdio>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "testbed/host-emulator/ScriptValue.h"

namespace host_emulator {

HRESULT Connection::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
    *out = static_cast<IDispatch*>(this);
  else if (offers_.error_log && IsEqualIID(iid, terminals::IID_IErrorLogStd))
    *out = static_cast<IErrorLog*>(this);
  else if (offers_.status_line && IsEqualIID(iid, terminals::IID_IStatusLine))
    *out = static_cast<terminals::IStatusLine*>(this);
  else if (offers_.async_event && IsEqualIID(iid, terminals::IID_IAsyncEvent))
    *out = static_cast<terminals::IAsyncEvent*>(this);
  else if (offers_.ext_windows && IsEqualIID(iid, terminals::IID_IExtWndsSupport))
    *out = static_cast<terminals::IExtWndsSupport*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT Connection::AddError(LPCOLESTR property, EXCEPINFO* info) {
  ++errors_;
  if (quiet_) return S_OK;
  if (!info) {
    print_("error-log: (no record)");
    return S_OK;
  }
  char head[160];
  std::snprintf(head, sizeof head, "error-log: wCode=%u scode=0x%08lX", static_cast<unsigned>(info->wCode),
                static_cast<unsigned long>(info->scode));
  std::string line = head;
  if (property) line += " property=" + Quote(common::win32::FromWide(property));
  line += " source=" + Quote(common::win32::FromBstr(info->bstrSource));
  line += " description=" + Quote(common::win32::FromBstr(info->bstrDescription));
  if (info->bstrHelpFile || info->dwHelpContext || info->wReserved || info->pvReserved || info->pfnDeferredFillIn)
    line += " (other members set)";
  print_(line);
  return S_OK;
}

HRESULT Connection::ExternalEvent(BSTR source, BSTR message, BSTR data) {
  if (!quiet_)
    print_("event: source=" + Quote(common::win32::FromBstr(source)) + " message=" +
           Quote(common::win32::FromBstr(message)) + " data=" + Quote(common::win32::FromBstr(data)));
  return S_OK;
}

}  // namespace host_emulator
