#pragma once
// The host's AddIn interfaces, declared from their identifiers and method orders. Every method
// is stdcall and returns an HRESULT; numbers are 32-bit long, flags BOOL. IErrorLog is the
// standard OLE interface of <oaidl.h>.
#include <windows.h>
#include <oaidl.h>
#include <objbase.h>

namespace terminals {

inline constexpr IID IID_IInitDone = {0xAB634001, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr IID IID_ILanguageExtender = {
    0xAB634003, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr IID IID_IAsyncEvent = {0xAB634004, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr IID IID_IStatusLine = {0xAB634005, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr IID IID_IExtWndsSupport = {
    0xEFE19EA0, 0x09E4, 0x11D2, {0xA6, 0x01, 0x00, 0x80, 0x48, 0xDA, 0x00, 0xDE}};
inline constexpr IID IID_IErrorLogStd = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr CLSID CLSID_AddInObject = {
    0x7A0A761D, 0x5F2A, 0x45F6, {0x82, 0x34, 0x03, 0x72, 0xCF, 0x2D, 0x3B, 0x52}};
// The equipment driver class (kDriverClassId of the registration rules).
inline constexpr CLSID CLSID_DriverObject = {
    0x8F017F4F, 0xF836, 0x43B5, {0x8C, 0xD0, 0x0D, 0x0B, 0x70, 0x33, 0xBF, 0xAE}};

struct IInitDone : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Done() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) = 0;
};

struct ILanguageExtender : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* extension_name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNProps(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* readable) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* writable) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNMethods(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamDefValue(long number, long param, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* has_result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) = 0;
};

// The host's event sink. Only ExternalEvent is called; nothing in this component raises events
// yet, so no call is made through this declaration.
struct IAsyncEvent : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) = 0;
};

// Held for the host and never called.
struct IStatusLine : public IUnknown {};
struct IExtWndsSupport : public IUnknown {};

}  // namespace terminals
