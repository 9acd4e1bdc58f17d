#include "testbed/host-emulator/ComObject_win.h"

#include <cstdio>

#include "common/win32/com_bstr.h"
#include "common/win32/com_safearray.h"
#include "common/win32/com_variant.h"

namespace host_emulator {

using common::win32::Bstr;
using common::win32::SafeArray;
using common::win32::Variant;

std::string Hr(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_NOTIMPL: return "E_NOTIMPL";
    case E_POINTER: return "E_POINTER";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_FAIL: return "E_FAIL";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case REGDB_E_CLASSNOTREG: return "REGDB_E_CLASSNOTREG";
    case CO_E_CLASSSTRING: return "CO_E_CLASSSTRING";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

namespace {

Said From(HRESULT hr) { return Said{SUCCEEDED(hr), Hr(hr)}; }

// A host that offers no ILanguageExtender gets no answers.
const Said kNoExtender{false, Hr(E_NOINTERFACE)};

}  // namespace

void ToVariant(const ScriptValue& value, VARIANT* out) {
  VariantInit(out);
  switch (value.kind) {
    case ScriptValue::Kind::Null: V_VT(out) = VT_NULL; break;
    case ScriptValue::Kind::Int:
      V_VT(out) = VT_I4;
      V_I4(out) = value.integer;
      break;
    case ScriptValue::Kind::Real:
      V_VT(out) = VT_R8;
      V_R8(out) = value.real;
      break;
    case ScriptValue::Kind::Bool:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case ScriptValue::Kind::Text:
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = Bstr(value.text).Detach();
      break;
    case ScriptValue::Kind::Empty:
    case ScriptValue::Kind::Other: break;
  }
}

ScriptValue FromVariant(const VARIANT& v) {
  ScriptValue s;
  switch (V_VT(&v)) {
    case VT_EMPTY: break;
    case VT_NULL: s.kind = ScriptValue::Kind::Null; break;
    case VT_I4: s = ScriptValue::Int(V_I4(&v)); break;
    case VT_R8: s = ScriptValue::Real(V_R8(&v)); break;
    case VT_BOOL:
      s = ScriptValue::Bool(V_BOOL(&v) == VARIANT_TRUE);
      s.boolean_odd = V_BOOL(&v) != VARIANT_TRUE && V_BOOL(&v) != VARIANT_FALSE;
      break;
    case VT_BSTR: s = ScriptValue::Text(common::win32::FromBstr(V_BSTR(&v))); break;
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "VT %u", static_cast<unsigned>(V_VT(&v)));
      s.kind = ScriptValue::Kind::Other;
      s.other = buf;
    }
  }
  return s;
}

std::unique_ptr<ComObject> ComObject::Create(const std::wstring& prog_id, bool full, Offers offers, bool quiet,
                                             Printer print, CLSID& clsid) {
  const HRESULT found = CLSIDFromProgID(prog_id.c_str(), &clsid);
  if (FAILED(found)) {
    print("CLSIDFromProgID: " + Hr(found));
    return nullptr;
  }
  std::unique_ptr<ComObject> object(new ComObject(offers, quiet, print));
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, terminals::IID_IInitDone,
                                      object->init_done_.PutVoid());
  print("CoCreateInstance: " + Hr(hr));
  if (FAILED(hr)) return nullptr;
  object->ext_ = object->init_done_.As<terminals::ILanguageExtender>(terminals::IID_ILanguageExtender);
  if (!object->ext_) print("ILanguageExtender: not offered");
  if (!full) return object;
  object->Init();
  SafeArray info = SafeArray::OfVariants(1);
  SAFEARRAY* raw = info.Get();
  const HRESULT got = object->init_done_->GetInfo(&raw);
  Variant element;
  LONG zero = 0;
  SafeArrayGetElement(info.Get(), &zero, element.Put());
  print("GetInfo: " + Hr(got) + " " + Describe(FromVariant(*element.Get())));
  if (object->ext_) {
    Bstr name;
    const HRESULT named = object->ext_->RegisterExtensionAs(name.Put());
    print("RegisterExtensionAs: " + Hr(named) + " " + Quote(name.Text()));
  }
  return object;
}

Answer<long> ComObject::CountProps() {
  if (!ext_) return {kNoExtender, -7};
  long count = -7;
  const HRESULT hr = ext_->GetNProps(&count);
  return {From(hr), count};
}

Answer<long> ComObject::CountMethods() {
  if (!ext_) return {kNoExtender, -7};
  long count = -7;
  const HRESULT hr = ext_->GetNMethods(&count);
  return {From(hr), count};
}

Answer<long> ComObject::FindProp(const std::u16string& name) {
  if (!ext_) return {kNoExtender, -7};
  Bstr b(name);
  long number = -7;
  const HRESULT hr = ext_->FindProp(b.Get(), &number);
  return {From(hr), number};
}

Answer<long> ComObject::FindMethod(const std::u16string& name) {
  if (!ext_) return {kNoExtender, -7};
  Bstr b(name);
  long number = -7;
  const HRESULT hr = ext_->FindMethod(b.Get(), &number);
  return {From(hr), number};
}

Answer<std::u16string> ComObject::PropName(long number, long alias) {
  if (!ext_) return {kNoExtender, {}};
  Bstr name;
  const HRESULT hr = ext_->GetPropName(number, alias, name.Put());
  return {From(hr), name.Text()};
}

Answer<std::u16string> ComObject::MethodName(long number, long alias) {
  if (!ext_) return {kNoExtender, {}};
  Bstr name;
  const HRESULT hr = ext_->GetMethodName(number, alias, name.Put());
  return {From(hr), name.Text()};
}

Answer<ScriptValue> ComObject::GetProp(long number) {
  if (!ext_) return {kNoExtender, {}};
  Variant v;
  const HRESULT hr = ext_->GetPropVal(number, v.Get());
  return {From(hr), FromVariant(*v.Get())};
}

Said ComObject::SetProp(long number, const ScriptValue& value) {
  if (!ext_) return kNoExtender;
  Variant v;
  ToVariant(value, v.Get());
  return From(ext_->SetPropVal(number, v.Get()));
}

Answer<long> ComObject::IsReadable(long number) {
  if (!ext_) return {kNoExtender, 7};
  BOOL flag = 7;
  const HRESULT hr = ext_->IsPropReadable(number, &flag);
  return {From(hr), flag};
}

Answer<long> ComObject::IsWritable(long number) {
  if (!ext_) return {kNoExtender, 7};
  BOOL flag = 7;
  const HRESULT hr = ext_->IsPropWritable(number, &flag);
  return {From(hr), flag};
}

Answer<long> ComObject::CountParams(long method) {
  if (!ext_) return {kNoExtender, -7};
  long count = -7;
  const HRESULT hr = ext_->GetNParams(method, &count);
  return {From(hr), count};
}

Answer<long> ComObject::HasResult(long method) {
  if (!ext_) return {kNoExtender, 7};
  BOOL flag = 7;
  const HRESULT hr = ext_->HasRetVal(method, &flag);
  return {From(hr), flag};
}

Answer<ScriptValue> ComObject::DefaultValue(long method, long param) {
  if (!ext_) return {kNoExtender, {}};
  Variant v = Variant::Int(7);
  const HRESULT hr = ext_->GetParamDefValue(method, param, v.Get());
  return {From(hr), FromVariant(*v.Get())};
}

namespace {

// The host's parameter array: a fresh one for every call, none for a call without parameters.
SafeArray ParamsArray(const std::vector<ScriptValue>& params) {
  SafeArray array;
  if (params.empty()) return array;
  array = SafeArray::OfVariants(static_cast<ULONG>(params.size()));
  for (std::size_t k = 0; k < params.size(); ++k) {
    Variant v;
    ToVariant(params[k], v.Get());
    LONG at = static_cast<LONG>(k);
    SafeArrayPutElement(array.Get(), &at, v.Get());
  }
  return array;
}

void ReadBack(SafeArray& array, std::vector<ScriptValue>& params) {
  for (std::size_t k = 0; k < params.size(); ++k) {
    Variant now;
    LONG at = static_cast<LONG>(k);
    SafeArrayGetElement(array.Get(), &at, now.Put());
    params[k] = FromVariant(*now.Get());
  }
}

}  // namespace

Answer<ScriptValue> ComObject::CallAsFunction(long method, std::vector<ScriptValue>& params,
                                              const ScriptValue& before) {
  if (!ext_) return {kNoExtender, {}};
  SafeArray array = ParamsArray(params);
  SAFEARRAY* raw = array.Get();
  Variant result;
  ToVariant(before, result.Get());
  const HRESULT hr = ext_->CallAsFunc(method, result.Get(), &raw);
  ReadBack(array, params);
  return {From(hr), FromVariant(*result.Get())};
}

Said ComObject::CallAsProcedure(long method, std::vector<ScriptValue>& params) {
  if (!ext_) return kNoExtender;
  SafeArray array = ParamsArray(params);
  SAFEARRAY* raw = array.Get();
  const HRESULT hr = ext_->CallAsProc(method, &raw);
  ReadBack(array, params);
  return From(hr);
}

void ComObject::Init() {
  // A fresh connection for each Init, as a host does for each component object.
  if (connection_) retired_.push_back(std::move(connection_));
  connection_ = std::make_unique<Connection>(offers_, print_);
  connection_->SetQuiet(quiet_);
  const HRESULT hr = init_done_->Init(connection_.get());
  print_("Init: " + Hr(hr) + " refs " + std::to_string(connection_->HeldByComponent()));
}

void ComObject::Done() { print_("Done: " + Hr(init_done_->Done())); }

void ComObject::Release() {
  ext_.Reset();
  const ULONG left = init_done_.Detach()->Release();
  print_("release: " + std::to_string(left) + " refs " + std::to_string(ReferencesHeld()));
}

void ComObject::SetQuiet(bool quiet) {
  quiet_ = quiet;
  if (connection_) connection_->SetQuiet(quiet);
}

}  // namespace host_emulator
