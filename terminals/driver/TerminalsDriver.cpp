#include "terminals/driver/TerminalsDriver.h"

#include <new>
#include <utility>

#include "common/documents.h"
#include "common/text.h"
#include "terminals/driver/DownloadTable.h"
#include "terminals/driver/GoodsExchangeFile.h"
#include "terminals/exchange/Error.h"

namespace terminals::driver {
namespace {

const char16_t kNoBatchUpload[] =
    u"Пакетный терминал не принимает выгрузку товаров: у него нет загрузки справочника. Выберите вид "
    u"терминала Windows или загружайте с этого терминала только документы.";

}  // namespace

TerminalsDriver::TerminalsDriver(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec)
    : work_(work), facts_(std::move(facts)), codec_(codec) {}

bool TerminalsDriver::Fail(DriverErrorKind kind, std::u16string text) {
  error_kind_ = kind;
  error_text_ = std::move(text);
  try {
    work_.Log(u"Ошибка: " + error_text_);
  } catch (...) {
    // The answer to the library matters more than the log line.
  }
  return false;
}

bool TerminalsDriver::Succeed() {
  error_kind_ = DriverErrorKind::None;
  error_text_.clear();
  return true;
}

template <typename Body>
bool TerminalsDriver::Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(DriverErrorKind::Internal, u"Драйверу не хватило памяти для этой операции.");
  } catch (const Error& e) {
    return Fail(DriverErrorKind::Internal, e.Text());
  } catch (const std::exception& e) {
    return Fail(DriverErrorKind::Internal, u"Внутренняя ошибка драйвера: " + common::ToU16(e.what()));
  } catch (...) {
    return Fail(DriverErrorKind::Internal, u"Внутренняя ошибка драйвера.");
  }
}

long TerminalsDriver::GetLastError(std::u16string& description) const {
  description = error_text_;
  return static_cast<long>(error_kind_);
}

bool TerminalsDriver::GetDescription(std::u16string& xml) {
  return Guarded([&] {
    xml = DescriptionXml(facts_);
    return Succeed();
  });
}

bool TerminalsDriver::CheckEquipmentType(std::u16string_view equipment_type) {
  const std::u16string_view t = common::TrimView(equipment_type);
  if (t.empty() || t == kEquipmentType) return true;
  return Fail(DriverErrorKind::InvalidParameter, u"Драйвер обслуживает только оборудование типа " +
                                                     std::u16string(kEquipmentType) + u", а не " + std::u16string(t) +
                                                     u".");
}

bool TerminalsDriver::SetParameter(std::u16string_view name, const ParameterValue& value) {
  return Guarded([&] {
    if (common::EqualsNoCase(common::TrimView(name), u"EquipmentType")) {
      const auto* text = std::get_if<std::u16string>(&value);
      return text ? CheckEquipmentType(*text) && Succeed()
                  : Fail(DriverErrorKind::InvalidParameter, u"Тип оборудования должен быть строкой.");
    }
    if (auto refusal = driver::SetParameter(pending_, name, value)) {
      pending_refusal_ = *refusal;
      return Fail(DriverErrorKind::InvalidParameter, *refusal);
    }
    return Succeed();
  });
}

bool TerminalsDriver::GetParameters(std::u16string& xml) {
  return Guarded([&] {
    xml = SettingsXml();
    return Succeed();
  });
}

std::u16string TerminalsDriver::AddDevice(const DriverSettings& settings) {
  const std::u16string id = common::ToU16(static_cast<long long>(next_device_++));
  work_.Log(u"Подключено устройство " + id + (settings.kind == TerminalKind::Batch ? u" (пакетный терминал)" : u" (терминал с Windows)"));
  devices_[id] = Device{settings, {}};
  return id;
}

TerminalsDriver::Device* TerminalsDriver::FindDevice(std::u16string_view device_id) {
  const auto it = devices_.find(common::TrimView(device_id));
  if (it != devices_.end()) return &it->second;
  Fail(DriverErrorKind::UnknownDevice,
       u"Устройство с идентификатором \"" + std::u16string(device_id) + u"\" не подключено к драйверу.");
  return nullptr;
}

bool TerminalsDriver::RemoveDevice(std::u16string_view device_id) {
  if (!FindDevice(device_id)) return false;
  devices_.erase(devices_.find(common::TrimView(device_id)));
  work_.Log(u"Отключено устройство " + std::u16string(device_id));
  return Succeed();
}

bool TerminalsDriver::Open(std::u16string& device_id) {
  return Guarded([&] {
    const DriverSettings settings = std::exchange(pending_, DriverSettings{});
    if (const auto refusal = std::exchange(pending_refusal_, std::nullopt))
      return Fail(DriverErrorKind::InvalidParameter, *refusal);
    if (auto refusal = ValidateSettings(settings)) return Fail(DriverErrorKind::InvalidParameter, *refusal);
    device_id = AddDevice(settings);
    return Succeed();
  });
}

bool TerminalsDriver::Close(std::u16string_view device_id) {
  return Guarded([&] { return RemoveDevice(device_id); });
}

bool TerminalsDriver::DeviceTest(std::u16string& description, std::u16string& demo_mode) {
  return Guarded([&] {
    const DriverSettings settings = std::exchange(pending_, DriverSettings{});
    demo_mode.clear();
    if (const auto refusal = std::exchange(pending_refusal_, std::nullopt))
      return Fail(DriverErrorKind::InvalidParameter, *refusal);
    if (auto refusal = ValidateSettings(settings)) return Fail(DriverErrorKind::InvalidParameter, *refusal);
    WorkResult result = work_.Test(settings);
    description = result.text;
    return result.ok ? Succeed() : Fail(DriverErrorKind::DeviceFailed, result.text);
  });
}

bool TerminalsDriver::EquipmentParameters(std::u16string_view equipment_type, std::u16string& xml) {
  return Guarded([&] {
    if (!CheckEquipmentType(equipment_type)) return false;
    xml = SettingsXml();
    return Succeed();
  });
}

bool TerminalsDriver::ConnectEquipment(std::u16string& device_id, std::u16string_view equipment_type,
                                       std::u16string_view connection_parameters) {
  return Guarded([&] {
    if (!CheckEquipmentType(equipment_type)) return false;
    const SettingsRead read = ReadConnectionParameters(connection_parameters);
    if (!read.settings) return Fail(DriverErrorKind::InvalidParameter, read.error);
    device_id = AddDevice(*read.settings);
    return Succeed();
  });
}

bool TerminalsDriver::DisconnectEquipment(std::u16string_view device_id) {
  return Guarded([&] { return RemoveDevice(device_id); });
}

bool TerminalsDriver::EquipmentTest(std::u16string_view equipment_type, std::u16string_view connection_parameters,
                                    std::u16string& description, std::u16string& demo_mode) {
  return Guarded([&] {
    demo_mode.clear();
    if (!CheckEquipmentType(equipment_type)) return false;
    const SettingsRead read = ReadConnectionParameters(connection_parameters);
    if (!read.settings) return Fail(DriverErrorKind::InvalidParameter, read.error);
    WorkResult result = work_.Test(*read.settings);
    description = result.text;
    return result.ok ? Succeed() : Fail(DriverErrorKind::DeviceFailed, result.text);
  });
}

bool TerminalsDriver::GetAdditionalActions(std::u16string& xml) {
  return Guarded([&] {
    xml = AdditionalActionsXml();
    return Succeed();
  });
}

bool TerminalsDriver::DoAdditionalAction(std::u16string_view action_name) {
  return Guarded([&] {
    for (const ActionInfo& a : AdditionalActions()) {
      if (!common::EqualsNoCase(a.name, common::TrimView(action_name))) continue;
      const WorkResult result = work_.RunAction(a.action);
      return result.ok ? Succeed() : Fail(DriverErrorKind::DeviceFailed, result.text);
    }
    return Fail(DriverErrorKind::NotSupported,
                u"Драйвер не знает дополнительного действия \"" + std::u16string(action_name) + u"\".");
  });
}

bool TerminalsDriver::Send(Device& device, const GoodsPacket& table) {
  const GoodsExchangeFile file = BuildGoodsExchangeFile(table.records, device.settings.info_field2, codec_);
  for (const std::u16string& line : file.log) work_.Log(line);
  work_.Log(u"Выгрузка: " + common::ToU16(static_cast<long long>(table.records.size())) +
            (table.full_load ? u" товаров, полная выгрузка" : u" товаров, без очистки"));
  const WorkResult result = work_.SendGoods(device.settings, file.bytes, table.full_load);
  return result.ok ? Succeed() : Fail(DriverErrorKind::DeviceFailed, result.text);
}

bool TerminalsDriver::UploadTable(std::u16string_view device_id, std::u16string_view goods_table,
                                  std::u16string_view package_status) {
  return Guarded([&] {
    Device* device = FindDevice(device_id);
    if (!device) return false;
    if (device->settings.kind == TerminalKind::Batch) return Fail(DriverErrorKind::NotSupported, kNoBatchUpload);
    UploadSession::Outcome outcome = device->upload.Take(goods_table, package_status);
    if (outcome.dropped_open_table)
      work_.Log(u"Выгрузка: начата новая таблица, незаконченная прежняя отброшена");
    switch (outcome.kind) {
      case UploadSession::Outcome::Refused:
        return Fail(outcome.out_of_order ? DriverErrorKind::PacketOrder : DriverErrorKind::InvalidXml, outcome.error);
      case UploadSession::Outcome::Gathering: return Succeed();
      case UploadSession::Outcome::Complete: return Send(*device, *outcome.table);
    }
    return Succeed();
  });
}

bool TerminalsDriver::DownloadTable(std::u16string_view device_id, std::u16string& table) {
  return Guarded([&] {
    Device* device = FindDevice(device_id);
    if (!device) return false;
    const DriverSettings& s = device->settings;
    std::vector<CountedRecord> records;
    if (s.kind == TerminalKind::Batch) {
      const FileResult report = work_.ReceiveReport(s);
      if (!report.ok) return Fail(DriverErrorKind::DeviceFailed, report.error);
      records = RecordsOfReport(codec_.decode(report.bytes), s.barcode_field, s.quantity_field);
    } else {
      const FileResult fetched = work_.FetchDocuments(s);
      if (!fetched.ok) return Fail(DriverErrorKind::DeviceFailed, fetched.error);
      const common::DocumentsFile file = common::DocumentsFile::FromBytes(fetched.bytes, codec_.decode);
      records = RecordsOfDocuments(file, s.document_choice,
                                   [this](const std::vector<std::u16string>& names) { return work_.ChooseDocument(names); });
    }
    work_.Log(u"Загрузка: " + common::ToU16(static_cast<long long>(records.size())) + u" записей");
    table = DownloadTableXml(records);
    return Succeed();
  });
}

bool TerminalsDriver::ClearTable(std::u16string_view device_id) {
  return Guarded([&] {
    Device* device = FindDevice(device_id);
    if (!device) return false;
    device->upload.Drop();
    const WorkResult result =
        device->settings.kind == TerminalKind::Batch ? work_.DeleteReport(device->settings) : work_.ClearGoods(device->settings);
    return result.ok ? Succeed() : Fail(DriverErrorKind::DeviceFailed, result.text);
  });
}

}  // namespace terminals::driver
