#include "terminals/driver/DriverMethods.h"

#include <charconv>
#include <optional>
#include <string>

#include "common/text.h"

namespace terminals::driver {
namespace {

// The host's values as the driver reads them: every in-parameter is text except SetParameter's
// value. A parameter the host left out reads as empty.
class HostArguments {
 public:
  HostArguments(TerminalsDriver& driver, ParamArray* params) : driver_(driver), params_(params) {}

  Value At(std::int32_t index) const {
    Value v;
    if (!params_ || !params_->Get(index, v)) return Value();
    return v;
  }

  // Text of parameter `index`; nothing (and the driver's error set) for a value that is no text,
  // number or boolean.
  std::optional<std::u16string> Text(std::int32_t index) {
    const Value v = At(index);
    switch (v.Kind()) {
      case ValueKind::Text: return v.AsText();
      case ValueKind::Empty:
      case ValueKind::Null: return std::u16string();
      case ValueKind::Integer: return common::ToU16(static_cast<long long>(v.AsInteger()));
      case ValueKind::Double: return FormatDouble(v.AsDouble());
      case ValueKind::Boolean: return std::u16string(v.AsBoolean() ? u"true" : u"false");
      case ValueKind::Other: break;
    }
    Refuse(index, v);
    return std::nullopt;
  }

  std::optional<ParameterValue> Setting(std::int32_t index) {
    const Value v = At(index);
    switch (v.Kind()) {
      case ValueKind::Text: return ParameterValue(v.AsText());
      case ValueKind::Empty:
      case ValueKind::Null: return ParameterValue(std::u16string());
      case ValueKind::Integer: return ParameterValue(static_cast<double>(v.AsInteger()));
      case ValueKind::Double: return ParameterValue(v.AsDouble());
      case ValueKind::Boolean: return ParameterValue(v.AsBoolean());
      case ValueKind::Other: break;
    }
    Refuse(index, v);
    return std::nullopt;
  }

  // A written-back value the host's array does not take is lost to the host, not to the call.
  void Put(std::int32_t index, std::u16string text) {
    if (params_) params_->Put(index, Value::Text(std::move(text)));
  }

 private:
  // The shortest text that reads back as the same number, with a decimal point.
  static std::u16string FormatDouble(double d) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return common::ToU16(std::string_view(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0));
  }

  void Refuse(std::int32_t index, const Value& v) {
    driver_.RefuseArgument(u"Параметр " + common::ToU16(static_cast<long long>(index + 1)) +
                           u" вызова драйвера не может быть значением типа " + KindName(v) + u".");
  }

  TerminalsDriver& driver_;
  ParamArray* params_;
};

bool Run(TerminalsDriver& d, DriverMethod method, HostArguments& a, Value& result) {
  std::u16string out1, out2;
  bool ok = false;
  switch (method) {
    case DriverMethod::GetInterfaceRevision:
      result = Value::Integer(static_cast<std::int32_t>(d.GetInterfaceRevision()));
      return true;
    case DriverMethod::GetVersion: result = Value::Text(d.GetVersion()); return true;
    case DriverMethod::GetLastError:
      result = Value::Integer(static_cast<std::int32_t>(d.GetLastError(out1)));
      a.Put(0, std::move(out1));
      return true;
    case DriverMethod::GetDescription:
      ok = d.GetDescription(out1);
      a.Put(0, std::move(out1));
      break;
    case DriverMethod::SetParameter: {
      const auto name = a.Text(0);
      const auto value = name ? a.Setting(1) : std::nullopt;
      ok = value && d.SetParameter(*name, *value);
      break;
    }
    case DriverMethod::GetParameters:
      ok = d.GetParameters(out1);
      a.Put(0, std::move(out1));
      break;
    case DriverMethod::Open:
      ok = d.Open(out1);
      a.Put(0, std::move(out1));
      break;
    case DriverMethod::Close: {
      const auto id = a.Text(0);
      ok = id && d.Close(*id);
      break;
    }
    case DriverMethod::DeviceTest:
      ok = d.DeviceTest(out1, out2);
      a.Put(0, std::move(out1));
      a.Put(1, std::move(out2));
      break;
    case DriverMethod::EquipmentParameters: {
      const auto type = a.Text(0);
      ok = type && d.EquipmentParameters(*type, out1);
      a.Put(1, std::move(out1));
      break;
    }
    case DriverMethod::ConnectEquipment: {
      const auto type = a.Text(1);
      const auto connection = type ? a.Text(2) : std::nullopt;
      ok = connection && d.ConnectEquipment(out1, *type, *connection);
      a.Put(0, std::move(out1));
      break;
    }
    case DriverMethod::DisconnectEquipment: {
      const auto id = a.Text(0);
      ok = id && d.DisconnectEquipment(*id);
      break;
    }
    case DriverMethod::EquipmentTest: {
      const auto type = a.Text(0);
      const auto connection = type ? a.Text(1) : std::nullopt;
      ok = connection && d.EquipmentTest(*type, *connection, out1, out2);
      a.Put(2, std::move(out1));
      a.Put(3, std::move(out2));
      break;
    }
    case DriverMethod::GetAdditionalActions:
      ok = d.GetAdditionalActions(out1);
      a.Put(0, std::move(out1));
      break;
    case DriverMethod::DoAdditionalAction: {
      const auto name = a.Text(0);
      ok = name && d.DoAdditionalAction(*name);
      break;
    }
    case DriverMethod::UploadTable: {
      const auto id = a.Text(0);
      const auto table = id ? a.Text(1) : std::nullopt;
      const auto status = table ? a.Text(2) : std::nullopt;
      ok = status && d.UploadTable(*id, *table, *status);
      break;
    }
    case DriverMethod::DownloadTable: {
      const auto id = a.Text(0);
      ok = id && d.DownloadTable(*id, out1);
      a.Put(1, std::move(out1));
      break;
    }
    case DriverMethod::ClearTable: {
      const auto id = a.Text(0);
      ok = id && d.ClearTable(*id);
      break;
    }
  }
  result = Value::Boolean(ok);
  return true;
}

}  // namespace

const std::vector<DriverMethodInfo>& DriverMethodTable() {
  using M = DriverMethod;
  static const std::vector<DriverMethodInfo> table = {
      {M::GetInterfaceRevision, u"ПолучитьРевизиюИнтерфейса", u"GetInterfaceRevision", 0},
      {M::GetDescription, u"ПолучитьОписание", u"GetDescription", 1},
      {M::GetLastError, u"ПолучитьОшибку", u"GetLastError", 1},
      {M::GetVersion, u"ПолучитьНомерВерсии", u"GetVersion", 0},
      {M::SetParameter, u"УстановитьПараметр", u"SetParameter", 2},
      {M::GetParameters, u"ПолучитьПараметры", u"GetParameters", 1},
      {M::Open, u"Подключить", u"Open", 1},
      {M::Close, u"Отключить", u"Close", 1},
      {M::DeviceTest, u"ТестУстройства", u"DeviceTest", 2},
      {M::EquipmentParameters, u"ПараметрыОборудования", u"EquipmentParameters", 2},
      {M::ConnectEquipment, u"ПодключитьОборудование", u"ConnectEquipment", 3},
      {M::DisconnectEquipment, u"ОтключитьОборудование", u"DisconnectEquipment", 1},
      {M::EquipmentTest, u"ТестированиеОборудования", u"EquipmentTest", 4},
      {M::GetAdditionalActions, u"ПолучитьДополнительныеДействия", u"GetAdditionalActions", 1},
      {M::DoAdditionalAction, u"ВыполнитьДополнительноеДействие", u"DoAdditionalAction", 1},
      {M::UploadTable, u"ВыгрузитьТаблицу", u"UploadTable", 3},
      {M::DownloadTable, u"ЗагрузитьТаблицу", u"DownloadTable", 2},
      {M::ClearTable, u"ОчиститьТаблицу", u"ClearTable", 1},
  };
  return table;
}

std::int32_t FindDriverMethod(std::u16string_view name) {
  const auto& table = DriverMethodTable();
  for (std::size_t k = 0; k < table.size(); ++k)
    if (common::EqualsNoCase(name, table[k].russian) || common::EqualsNoCase(name, table[k].english))
      return static_cast<std::int32_t>(k);
  return -1;
}

std::int32_t DriverMethodParams(std::int32_t number) {
  const auto& table = DriverMethodTable();
  return number >= 0 && static_cast<std::size_t>(number) < table.size() ? table[static_cast<std::size_t>(number)].params
                                                                         : 0;
}

bool CallDriverMethod(TerminalsDriver& driver, std::int32_t number, ParamArray* params, Value& result) {
  const auto& table = DriverMethodTable();
  if (number < 0 || static_cast<std::size_t>(number) >= table.size()) return false;
  HostArguments arguments(driver, params);
  return Run(driver, table[static_cast<std::size_t>(number)].method, arguments, result);
}

}  // namespace terminals::driver
