#include "kestrel/conversion/AdoDatabase_win.h"

#include <cstdint>
#include <variant>
#include <vector>

#include "common/files.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"
#include "kestrel/conversion/AdoRules.h"
#include "kestrel/conversion/ConnectionString.h"
#include "kestrel/conversion/Dispatch_win.h"

namespace kestrel::conversion {
namespace {

using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::FromWide;
using common::win32::Variant;

// COM for the life of the connection; a thread that already has it keeps its own.
class ComApartment {
 public:
  ComApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    owned_ = hr == S_OK || hr == S_FALSE;
  }
  ~ComApartment() {
    if (owned_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool owned_ = false;
};

Variant Long(long value) { return Variant::Int(value); }

Variant DecimalValue(const Decimal& number) {
  const Decimal96 d = number.ToDecimal96();
  Variant v;
  DECIMAL& dec = V_DECIMAL(v.Get());
  dec = DECIMAL{};
  dec.scale = d.scale;
  dec.sign = d.negative ? DECIMAL_NEG : 0;
  dec.Hi32 = d.hi;
  dec.Lo64 = d.lo;
  V_VT(v.Get()) = VT_DECIMAL;  // after the value: the type shares the DECIMAL's first bytes
  return v;
}

Variant DateValue(double ole_date) {
  Variant v;
  V_VT(v.Get()) = VT_DATE;
  V_DATE(v.Get()) = ole_date;
  return v;
}

std::u16string ValueAsText(const Variant& value) {
  if (V_VT(value.Get()) == VT_NULL || V_VT(value.Get()) == VT_EMPTY) return {};
  Variant text;
  if (FAILED(VariantChangeTypeEx(text.Put(), const_cast<VARIANT*>(value.Get()), MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT),
                                 0, VT_BSTR)))
    throw DatabaseError(u"Значение не приводится к тексту");
  return FromBstr(V_BSTR(text.Get()));
}

// A statement prepared once on the connection, with its parameters kept for every later row.
class PreparedCommand {
 public:
  PreparedCommand(const AutomationFactory& create, DispObject& connection, std::u16string_view sql,
                  const std::vector<Column>& columns)
      : sql_(sql), command_(create(L"ADODB.Command")) {
    if (!command_) throw DatabaseError(u"Не удалось создать объект ADODB.Command");
    command_.PutRefProperty(L"ActiveConnection", connection.Get());
    command_.PutProperty(L"CommandText", *Variant::Text(sql).Get());
    command_.PutProperty(L"CommandType", *Long(kAdCmdText).Get());
    DispObject parameters = DispObject::From(command_.GetProperty(L"Parameters"), L"Parameters");
    for (const Column& column : columns) {
      const AdoParameterType type = AdoParameterTypeOf(column.kind);
      const Variant name = Variant::Text(column.name), kind = Long(type.type), direction = Long(kAdParamInput);
      const Variant size = Long(type.size);
      DispObject parameter = DispObject::From(
          command_.Call(L"CreateParameter", {name.Get(), kind.Get(), direction.Get(), size.Get()}), L"Parameter");
      const Variant as_argument = DispatchVariant(parameter.Get());
      parameters.Call(L"Append", {as_argument.Get()});
      parameters_.push_back({column, std::move(parameter)});
    }
    command_.PutProperty(L"Prepared", *Variant::Boolean(true).Get());
  }

  const std::u16string& sql() const { return sql_; }

  void Bind(std::span<const std::u16string_view> values) {
    if (values.size() != parameters_.size()) throw DatabaseError(u"Число значений не совпадает с числом столбцов");
    for (std::size_t i = 0; i < values.size(); ++i) {
      auto& [column, parameter] = parameters_[i];
      const AdoValue value = AdoValueOf(column, values[i]);
      if (const auto* text = std::get_if<AdoText>(&value)) {
        if (text->widened_size) parameter.PutProperty(L"Size", *Long(*text->widened_size).Get());
        parameter.PutProperty(L"Value", *Variant::Text(text->text).Get());
      } else if (const auto* number = std::get_if<AdoNumber>(&value)) {
        Variant scale;
        V_VT(scale.Get()) = VT_UI1;
        V_UI1(scale.Get()) = number->scale;
        parameter.PutProperty(L"Precision", *Long(number->precision).Get());
        parameter.PutProperty(L"NumericScale", *scale.Get());
        parameter.PutProperty(L"Value", *DecimalValue(number->number).Get());
      } else {
        parameter.PutProperty(L"Value", *DateValue(std::get<AdoDate>(value).ole_date).Get());
      }
    }
  }

  void ExecuteNoRecords() {
    const VARIANT missing = MissingArgument();
    const Variant options = Long(kAdCmdText | kAdExecuteNoRecords);
    command_.Call(L"Execute", {&missing, &missing, options.Get()});
  }

  DispObject ExecuteQuery() { return DispObject::From(command_.Call(L"Execute"), L"Recordset"); }

 private:
  static Variant DispatchVariant(IDispatch* object) {
    Variant v;
    object->AddRef();
    V_VT(v.Get()) = VT_DISPATCH;
    V_DISPATCH(v.Get()) = object;
    return v;
  }

  std::u16string sql_;
  DispObject command_;
  std::vector<std::pair<Column, DispObject>> parameters_;
};

class AdoDatabase final : public Database {
 public:
  AdoDatabase(const std::filesystem::path& file, const std::u16string& password, AutomationFactory create)
      : create_(std::move(create)), password_(password) {
    connection_ = DispObject(create_(L"ADODB.Connection"));
    if (!connection_) throw DatabaseError(u"Не удалось создать объект ADODB.Connection");
    // The string holds the password: it goes to the provider and nowhere else.
    const Variant text = Variant::Text(BuildConnectionString(common::FromPath(file), password));
    Guard([&] {
      connection_.PutProperty(L"ConnectionString", *text.Get());
      connection_.Call(L"Open");
    });
    open_ = true;
  }

  ~AdoDatabase() override {
    try {
      Close();
    } catch (...) {
    }
  }

  void Execute(std::u16string_view sql) override {
    Guard([&] {
      const Variant text = Variant::Text(sql);
      const VARIANT missing = MissingArgument();
      const Variant options = Long(kAdCmdText | kAdExecuteNoRecords);
      connection_.Call(L"Execute", {text.Get(), &missing, options.Get()});
    });
  }

  void Insert(const InsertStatement& statement, std::span<const std::u16string_view> values) override {
    Write(statement, values);
  }

  void Update(const UpdateStatement& statement, std::span<const std::u16string_view> values) override {
    Write(statement, values);
  }

  std::optional<std::u16string> LookUp(const Lookup& lookup, std::span<const std::u16string_view> keys) override {
    std::vector<std::u16string> rows = Query(lookup, keys, 1);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

  std::vector<std::u16string> LookUpAll(const Lookup& lookup, std::span<const std::u16string_view> keys) override {
    return Query(lookup, keys, SIZE_MAX);
  }

  std::optional<DocumentRef> FindDocument(std::u16string_view idout) override {
    std::optional<DocumentRef> found;
    Guard([&] {
      static const std::vector<Column> kKey{kFindDocumentKey};
      PreparedCommand& command = Prepared(kFindDocumentSql, kKey);
      const std::u16string_view values[] = {idout};
      command.Bind(values);
      DispObject rows = command.ExecuteQuery();
      const Variant eof = rows.GetProperty(L"EOF");
      if (V_VT(eof.Get()) == VT_BOOL && V_BOOL(eof.Get()) == VARIANT_FALSE)
        found = DocumentRef{FieldText(rows, 0), FieldText(rows, 1)};
      rows.Call(L"Close");
    });
    return found;
  }

  // Statements take effect one by one: the provider's transactions are not used. A run gets a copy
  // of the file, which a failed run throws away, whenever there is a file to copy; in the file
  // itself (only where there is none to copy) it goes statement by statement.
  void HoldRun(RunFile) override {}

  void Abandon() noexcept override {
    try {
      Close();
    } catch (...) {
      // the copy is thrown away whatever the provider says
    }
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    commands_.clear();
    Guard([&] { connection_.Call(L"Close"); });
  }

 private:
  // The first column of at most `limit` rows.
  std::vector<std::u16string> Query(const Lookup& lookup, std::span<const std::u16string_view> keys,
                                    std::size_t limit) {
    std::vector<std::u16string> found;
    Guard([&] {
      PreparedCommand& command = Prepared(lookup.sql, lookup.keys);
      command.Bind(keys);
      DispObject rows = command.ExecuteQuery();
      while (found.size() < limit && !AtEnd(rows)) {
        found.push_back(FieldText(rows, 0));
        if (found.size() < limit) rows.Call(L"MoveNext");
      }
      rows.Call(L"Close");
    });
    return found;
  }

  static bool AtEnd(DispObject& rows) {
    const Variant eof = rows.GetProperty(L"EOF");
    return !(V_VT(eof.Get()) == VT_BOOL && V_BOOL(eof.Get()) == VARIANT_FALSE);
  }

  void Write(const Statement& statement, std::span<const std::u16string_view> values) {
    Guard([&] {
      PreparedCommand& command = Prepared(statement.sql(), statement.columns());
      command.Bind(values);
      command.ExecuteNoRecords();
    });
  }

  // The value of the current row's field `index` as text.
  static std::u16string FieldText(DispObject& rows, long index) {
    DispObject fields = DispObject::From(rows.GetProperty(L"Fields"), L"Fields");
    const Variant i = Long(index);
    DispObject field = DispObject::From(fields.GetProperty(L"Item", {i.Get()}), L"Field");
    return ValueAsText(field.GetProperty(L"Value"));
  }

  // Every failure leaves here with the provider's text, never with the password in it, and with
  // its kind from the provider's own numbers.
  template <typename F>
  void Guard(F&& work) {
    try {
      work();
    } catch (const DispatchError& e) {
      Rethrow(e, e.code());
    } catch (const DatabaseError& e) {
      Rethrow(e, 0);
    }
  }

  [[noreturn]] void Rethrow(const DatabaseError& e, FailureCode code) {
    throw DatabaseError(MaskPassword(e.message(), password_), KindOfAdoFailure(code, ProviderNativeNumbers()));
  }

  // The provider's native numbers of the last failure, from the connection's Errors collection.
  std::vector<std::int32_t> ProviderNativeNumbers() {
    std::vector<std::int32_t> numbers;
    try {
      if (!connection_) return numbers;
      DispObject errors = DispObject::From(connection_.GetProperty(L"Errors"), L"Errors");
      const Variant count = errors.GetProperty(L"Count");
      if (V_VT(count.Get()) != VT_I4) return numbers;
      for (long i = 0; i < V_I4(count.Get()); ++i) {
        const Variant index = Long(i);
        DispObject error = DispObject::From(errors.GetProperty(L"Item", {index.Get()}), L"Error");
        const Variant native = error.GetProperty(L"NativeError");
        if (V_VT(native.Get()) == VT_I4) numbers.push_back(V_I4(native.Get()));
      }
    } catch (const DatabaseError&) {
      // a provider without the collection tells its kinds through the error code alone
    }
    return numbers;
  }

  PreparedCommand& Prepared(std::u16string_view sql, const std::vector<Column>& columns) {
    if (!open_) throw DatabaseError(u"Соединение с базой данных закрыто");
    for (auto& command : commands_)
      if (command->sql() == sql) return *command;
    commands_.push_back(std::make_unique<PreparedCommand>(create_, connection_, sql, columns));
    return *commands_.back();
  }

  ComApartment apartment_;
  AutomationFactory create_;
  std::u16string password_;
  DispObject connection_;
  bool open_ = false;
  std::vector<std::unique_ptr<PreparedCommand>> commands_;
};

}  // namespace

ComPtr<IDispatch> CreateRegisteredObject(const wchar_t* prog_id) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(prog_id, &clsid)))
    throw DatabaseError(u"Не зарегистрирован класс " + FromWide(prog_id) + u" (не установлен ADO)");
  ComPtr<IDispatch> object;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                      object.PutVoid());
  if (FAILED(hr)) throw DatabaseError(u"Не удалось создать объект " + FromWide(prog_id));
  return object;
}

std::unique_ptr<Database> OpenAdoDatabase(const std::filesystem::path& file, const std::u16string& password,
                                          const AutomationFactory& create) {
  return std::make_unique<AdoDatabase>(file, password, create);
}

}  // namespace kestrel::conversion
