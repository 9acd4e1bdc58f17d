#include "FakeAdo.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>

namespace fakeado {
namespace {

using common::win32::ComPtr;
using Args = std::vector<VARIANT*>;  // in their natural order

std::wstring Text(const VARIANT* v) {
  return V_VT(v) == VT_BSTR && V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : std::wstring();
}

long Number(const VARIANT* v) {
  VARIANT out;
  VariantInit(&out);
  if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_I4))) return -1;
  return V_I4(&out);
}

bool Missing(const VARIANT* v) { return V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND; }

std::wstring DecimalText(const DECIMAL& d) {
  if (d.Hi32 != 0) return L"<wide>";
  std::wstring digits = std::to_wstring(d.Lo64);
  if (d.scale > 0) {
    if (digits.size() <= d.scale) digits.insert(0, d.scale - digits.size() + 1, L'0');
    digits.insert(digits.size() - d.scale, 1, L'.');
  }
  return (d.sign & DECIMAL_NEG ? L"-" : L"") + digits;
}

void ReturnObject(VARIANT* result, IDispatch* object) {
  if (!result) return;
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = object;  // the reference made for the caller
}

// IDispatch with names looked up in a fixed table and calls handed to Handle.
class Base : public IDispatch {
 public:
  explicit Base(std::vector<std::wstring> names) : names_(std::move(names)) {}
  virtual ~Base() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (_wcsicmp(names_[i].c_str(), names[0]) == 0) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
    Args args;
    for (UINT i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (put != (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)) return E_INVALIDARG;
    if (result) VariantInit(result);
    std::wstring error;
    error_code_ = E_FAIL;
    const HRESULT hr = Handle(names_[static_cast<std::size_t>(id - 1)], flags, args, result, error);
    if (!error.empty()) {
      if (info) {
        *info = EXCEPINFO{};
        info->bstrSource = SysAllocString(L"Microsoft SQL Server Compact OLE DB Provider");
        info->bstrDescription = SysAllocString(error.c_str());
        info->scode = error_code_;
      }
      return DISP_E_EXCEPTION;
    }
    return hr;
  }

 protected:
  HRESULT error_code_ = E_FAIL;  // the code of the error that Handle reports
  virtual HRESULT Handle(const std::wstring& name, WORD flags, Args& args, VARIANT* result, std::wstring& error) = 0;

 private:
  std::vector<std::wstring> names_;
  ULONG refs_ = 1;
};

// A number field, or a text field when `text` is set.
class Field : public Base {
 public:
  explicit Field(long value) : Base({L"Value"}), value_(value) {}
  explicit Field(std::wstring text) : Base({L"Value"}), text_(std::move(text)) {}
  HRESULT Handle(const std::wstring&, WORD, Args&, VARIANT* result, std::wstring&) override {
    if (text_) {
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocStringLen(text_->data(), static_cast<UINT>(text_->size()));
      return S_OK;
    }
    V_VT(result) = VT_I4;
    V_I4(result) = value_;
    return S_OK;
  }

 private:
  long value_ = 0;
  std::optional<std::wstring> text_;
};

class Recordset : public Base {
 public:
  Recordset(Script& s, const std::pair<long, long>* row)
      : Base({L"EOF", L"Fields", L"Item", L"Close", L"MoveNext"}), s_(s) {
    if (row) row_ = *row, has_row_ = true;
    ++s_.recordsets_open;
  }
  Recordset(Script& s, std::vector<std::wstring> texts) : Recordset(s, nullptr) {
    texts_ = std::move(texts);
    has_texts_ = true;
    has_row_ = !texts_.empty();
  }
  HRESULT Handle(const std::wstring& name, WORD, Args& args, VARIANT* result, std::wstring&) override {
    if (name == L"EOF") {
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = has_row_ ? VARIANT_FALSE : VARIANT_TRUE;
    } else if (name == L"Fields") {
      AddRef();
      ReturnObject(result, this);  // the recordset serves as its own Fields collection
    } else if (name == L"Item") {
      if (!has_row_ || args.size() != 1) return DISP_E_BADPARAMCOUNT;
      if (has_texts_)
        ReturnObject(result, new Field(texts_.at(at_)));
      else
        ReturnObject(result, new Field(Number(args[0]) == 0 ? row_.first : row_.second));
    } else if (name == L"Close") {
      if (!closed_) --s_.recordsets_open;
      closed_ = true;
    } else if (name == L"MoveNext") {
      has_row_ = has_texts_ && ++at_ < texts_.size();
    }
    return S_OK;
  }

 private:
  Script& s_;
  std::pair<long, long> row_{};
  std::vector<std::wstring> texts_;  // a query's rows of one text field
  bool has_texts_ = false;
  std::size_t at_ = 0;
  bool has_row_ = false;
  bool closed_ = false;
};

class Parameter : public Base {
 public:
  Parameter(long type, long size) : Base({L"Value", L"Size", L"Precision", L"NumericScale", L"Type"}) {
    bound_.type = type;
    size_ = size;
  }
  const BoundValue& bound() const { return bound_; }
  long size() const { return size_; }

  HRESULT Handle(const std::wstring& name, WORD flags, Args& args, VARIANT*, std::wstring& error) override {
    if (!(flags & DISPATCH_PROPERTYPUT) || args.size() != 1) return DISP_E_MEMBERNOTFOUND;
    const VARIANT* v = args[0];
    if (name == L"Size") {
      size_ = Number(v);
    } else if (name == L"Precision") {
      bound_.precision = Number(v);
    } else if (name == L"NumericScale") {
      bound_.scale = static_cast<int>(Number(v));
    } else if (name == L"Value") {
      bound_.vt = V_VT(v);
      if (V_VT(v) == VT_BSTR) {
        bound_.text = Text(v);
        if (static_cast<long>(bound_.text.size()) > size_) error = L"Значение длиннее параметра";
      } else if (V_VT(v) == VT_DECIMAL) {
        bound_.text = DecimalText(V_DECIMAL(v));
      } else if (V_VT(v) == VT_DATE) {
        wchar_t buf[64];
        std::swprintf(buf, 64, L"%.6f", V_DATE(v));
        bound_.text = buf;
      } else {
        bound_.text = L"<vt " + std::to_wstring(V_VT(v)) + L">";
      }
    }
    return S_OK;
  }

 private:
  BoundValue bound_;
  long size_ = 0;
};

class Parameters : public Base {
 public:
  Parameters() : Base({L"Append", L"Count"}) {}
  ~Parameters() override {
    for (auto* p : items_) p->Release();
  }
  const std::vector<Parameter*>& items() const { return items_; }
  HRESULT Handle(const std::wstring& name, WORD, Args& args, VARIANT* result, std::wstring&) override {
    if (name == L"Count") {
      V_VT(result) = VT_I4;
      V_I4(result) = static_cast<LONG>(items_.size());
      return S_OK;
    }
    if (args.size() != 1 || V_VT(args[0]) != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    auto* p = static_cast<Parameter*>(V_DISPATCH(args[0]));  // only our own parameters come here
    p->AddRef();
    items_.push_back(p);
    return S_OK;
  }

 private:
  std::vector<Parameter*> items_;
};

// The connection's Errors collection with the last failure's native number, serving as its own item.
class Errors : public Base {
 public:
  explicit Errors(long native) : Base({L"Count", L"Item", L"NativeError"}), native_(native) {}
  HRESULT Handle(const std::wstring& name, WORD, Args&, VARIANT* result, std::wstring&) override {
    if (name == L"Item") {
      AddRef();
      ReturnObject(result, this);
      return S_OK;
    }
    V_VT(result) = VT_I4;
    V_I4(result) = name == L"Count" ? (native_ ? 1 : 0) : native_;
    return S_OK;
  }

 private:
  long native_;
};

class Connection : public Base {
 public:
  explicit Connection(Script& s) : Base({L"ConnectionString", L"Open", L"Execute", L"Close", L"Errors"}), s_(s) {}
  bool open() const { return open_; }
  long last_native = 0;
  HRESULT Handle(const std::wstring& name, WORD, Args& args, VARIANT* result, std::wstring& error) override {
    if (name == L"Errors") {
      ReturnObject(result, new Errors(last_native));
    } else if (name == L"ConnectionString") {
      s_.connection_string = Text(args.at(0));
    } else if (name == L"Open") {
      ++s_.opens;
      if (!s_.open_error.empty()) error = s_.open_error;
      else open_ = true;
    } else if (name == L"Execute") {
      if (!open_) return E_FAIL;
      s_.connection_executes.emplace_back(Text(args.at(0)), args.size() > 2 ? Number(args[2]) : -1);
    } else if (name == L"Close") {
      ++s_.closes;
      open_ = false;
    }
    return S_OK;
  }

 private:
  Script& s_;
  bool open_ = false;
};

class Command : public Base {
 public:
  explicit Command(Script& s)
      : Base({L"ActiveConnection", L"CommandText", L"CommandType", L"Prepared", L"Parameters", L"CreateParameter",
              L"Execute"}),
        s_(s) {
    ++s_.commands_created;
  }
  ~Command() override {
    if (params_) params_->Release();
    if (connection_) connection_->Release();
  }
  HRESULT Handle(const std::wstring& name, WORD flags, Args& args, VARIANT* result, std::wstring& error) override {
    if (name == L"ActiveConnection") {
      if (!(flags & DISPATCH_PROPERTYPUTREF) || V_VT(args.at(0)) != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      connection_ = static_cast<Connection*>(V_DISPATCH(args[0]));
      connection_->AddRef();
    } else if (name == L"CommandText") {
      sql_ = Text(args.at(0));
    } else if (name == L"CommandType") {
      if (Number(args.at(0)) != 1) s_.every_command_is_text = false;
    } else if (name == L"Prepared") {
      prepared_ = V_VT(args.at(0)) == VT_BOOL && V_BOOL(args[0]) == VARIANT_TRUE;
    } else if (name == L"Parameters") {
      if (!params_) params_ = new Parameters();
      params_->AddRef();
      ReturnObject(result, params_);
    } else if (name == L"CreateParameter") {
      if (args.size() < 4 || Number(args[2]) != 1) return DISP_E_BADPARAMCOUNT;
      ReturnObject(result, new Parameter(Number(args[1]), Number(args[3])));
    } else if (name == L"Execute") {
      return Execute(args, result, error);
    }
    return S_OK;
  }

 private:
  HRESULT Execute(Args& args, VARIANT* result, std::wstring& error) {
    if (!prepared_) s_.every_command_prepared = false;
    if (!connection_ || !connection_->open()) {
      s_.every_command_on_the_connection = false;
      return E_FAIL;
    }
    CommandRun run{sql_, args.size() > 2 && !Missing(args[2]) ? Number(args[2]) : 0, {}};
    if (params_)
      for (auto* p : params_->items()) run.values.push_back(p->bound());
    if (sql_.rfind(L"SELECT", 0) == 0 && sql_.find(L"FROM tbdocums") == std::wstring::npos) {
      s_.queries.push_back(run);
      ReturnObject(result, new Recordset(s_, s_.lookup ? s_.lookup(run) : std::vector<std::wstring>()));
      return S_OK;
    }
    if (sql_.rfind(L"SELECT", 0) == 0) {
      const auto found = run.values.empty() ? s_.documents.end() : s_.documents.find(run.values[0].text);
      ReturnObject(result, new Recordset(s_, found == s_.documents.end() ? nullptr : &found->second));
      return S_OK;
    }
    const ProviderError failure = s_.run_error ? s_.run_error(run) : ProviderError();
    error = failure.text;
    error_code_ = failure.code;
    connection_->last_native = failure.native;
    if (error.empty()) s_.runs.push_back(run);
    return S_OK;
  }

  Script& s_;
  Connection* connection_ = nullptr;
  Parameters* params_ = nullptr;
  std::wstring sql_;
  bool prepared_ = false;
};

}  // namespace

ComPtr<IDispatch> Create(Script& script, const wchar_t* prog_id) {
  IDispatch* object = nullptr;
  if (std::wstring(prog_id) == L"ADODB.Connection") object = new Connection(script);
  if (std::wstring(prog_id) == L"ADODB.Command") object = new Command(script);
  return ComPtr<IDispatch>::Adopt(object);
}

}  // namespace fakeado
