#include "terminals/driver/UploadSession.h"

#include "common/text.h"

namespace terminals::driver {

std::optional<PackageStatus> ReadPackageStatus(std::u16string_view text) {
  const std::u16string_view t = common::TrimView(text);
  if (common::EqualsNoCase(t, u"first")) return PackageStatus::First;
  if (common::EqualsNoCase(t, u"regular")) return PackageStatus::Regular;
  if (common::EqualsNoCase(t, u"last")) return PackageStatus::Last;
  return std::nullopt;
}

UploadSession::Outcome UploadSession::Take(std::u16string_view xml, std::u16string_view status_text) {
  Outcome outcome;
  const auto refuse = [&](std::u16string text, bool out_of_order = false) {
    open_.reset();
    outcome.out_of_order = out_of_order;
    outcome.kind = Outcome::Refused;
    outcome.error = std::move(text);
    return outcome;
  };
  const auto status = ReadPackageStatus(status_text);
  if (!status) {
    return refuse(u"Выгрузка: неизвестное состояние пакета \"" + std::u16string(status_text) +
                  u"\" (ожидается first, regular или last); выгрузка прервана.",
                  true);
  }
  if (*status == PackageStatus::First && open_) {
    open_.reset();
    outcome.dropped_open_table = true;
  }
  if (*status == PackageStatus::Regular && !open_) {
    return refuse(u"Выгрузка: пакет regular пришёл без начального пакета first; выгрузку нужно начать заново.", true);
  }
  GoodsPacketRead read = ReadGoodsPacket(xml);
  if (!read.packet) return refuse(read.error + u" Выгрузка прервана, на терминал ничего не передано.");
  if (open_ && open_->full_load != read.packet->full_load) {
    return refuse(u"Выгрузка: значение FullLoad изменилось между пакетами одной таблицы; выгрузка прервана.");
  }
  if (!open_) {
    open_ = OpenTable{read.packet->full_load, 0, {}};
  }
  if (open_->records + read.packet->records.size() > max_records_) {
    return refuse(u"Выгрузка: в таблице больше " + common::ToU16(static_cast<long long>(max_records_)) +
                  u" записей; выгрузка прервана.");
  }
  open_->records += read.packet->records.size();
  open_->packets.push_back(std::move(read.packet->records));
  if (*status == PackageStatus::Last) {
    GoodsPacket table{open_->full_load, {}};
    table.records.reserve(open_->records);
    for (std::vector<GoodsRecord>& packet : open_->packets)
      for (GoodsRecord& r : packet) table.records.push_back(std::move(r));
    open_.reset();
    outcome.kind = Outcome::Complete;
    outcome.table = std::move(table);
  }
  return outcome;
}

}  // namespace terminals::driver
