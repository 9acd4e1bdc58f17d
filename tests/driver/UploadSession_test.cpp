#include <gtest/gtest.h>

#include "common/text.h"
#include "terminals/driver/UploadSession.h"

namespace terminals::driver {
namespace {

std::u16string Packet(std::u16string_view barcode, bool full_load = true) {
  return u"<Table FullLoad=\"" + std::u16string(full_load ? u"true" : u"false") + u"\"><Record BarCode=\"" +
         std::u16string(barcode) + u"\"/></Table>";
}

using Kind = UploadSession::Outcome::Kind;

struct Step {
  std::u16string status;
  std::u16string barcode;  // "!" sends a malformed packet
  Kind expected;
};

struct Order {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::u16string> completed;  // barcodes of the last completed table
  bool open_after;
};

std::vector<std::u16string> Barcodes(const GoodsPacket& p) {
  std::vector<std::u16string> out;
  for (const GoodsRecord& r : p.records) out.push_back(r.barcode);
  return out;
}

TEST(UploadSession, TakesThePacketsInEveryOrder) {
  const Order orders[] = {
      {"a single packet is last alone", {{u"last", u"1", Kind::Complete}}, {u"1"}, false},
      {"first then last", {{u"first", u"1", Kind::Gathering}, {u"last", u"2", Kind::Complete}}, {u"1", u"2"}, false},
      {"first, regulars, last",
       {{u"first", u"1", Kind::Gathering}, {u"regular", u"2", Kind::Gathering}, {u"regular", u"3", Kind::Gathering},
        {u"last", u"4", Kind::Complete}},
       {u"1", u"2", u"3", u"4"},
       false},
      {"statuses without ASCII case", {{u"First", u"1", Kind::Gathering}, {u" LAST ", u"2", Kind::Complete}}, {u"1", u"2"}, false},
      {"regular with none open is refused", {{u"regular", u"1", Kind::Refused}}, {}, false},
      {"a first while a table is open drops the open one",
       {{u"first", u"old", Kind::Gathering}, {u"regular", u"old2", Kind::Gathering}, {u"first", u"1", Kind::Gathering},
        {u"last", u"2", Kind::Complete}},
       {u"1", u"2"},
       false},
      {"a refused packet drops the table, a regular after it is refused",
       {{u"first", u"1", Kind::Gathering}, {u"regular", u"!", Kind::Refused}, {u"regular", u"3", Kind::Refused}},
       {},
       false},
      {"a refused packet drops the table, a last after it stands alone",
       {{u"first", u"1", Kind::Gathering}, {u"regular", u"!", Kind::Refused}, {u"last", u"3", Kind::Complete}},
       {u"3"},
       false},
      {"an unknown status is refused and drops the table",
       {{u"first", u"1", Kind::Gathering}, {u"middle", u"2", Kind::Refused}, {u"regular", u"3", Kind::Refused}},
       {},
       false},
      {"a first without its last stays open", {{u"first", u"1", Kind::Gathering}, {u"regular", u"2", Kind::Gathering}}, {}, true},
      {"a completed table leaves nothing open",
       {{u"last", u"1", Kind::Complete}, {u"regular", u"2", Kind::Refused}},
       {u"1"},
       false},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    UploadSession session;
    std::vector<std::u16string> completed;
    for (const Step& step : order.steps) {
      const std::u16string xml = step.barcode == u"!" ? u"<Table><Record" : Packet(step.barcode);
      UploadSession::Outcome outcome = session.Take(xml, step.status);
      EXPECT_EQ(outcome.kind, step.expected) << common::ToUtf8(step.status) << " " << common::ToUtf8(step.barcode);
      if (outcome.kind == Kind::Refused) {
        EXPECT_FALSE(outcome.error.empty());
      }
      if (outcome.kind == Kind::Complete) completed = Barcodes(*outcome.table);
    }
    EXPECT_EQ(completed, order.completed);
    EXPECT_EQ(session.Open(), order.open_after);
  }
}

TEST(UploadSession, TellsOutOfOrderFromAnUnreadablePacket) {
  UploadSession session;
  EXPECT_TRUE(session.Take(Packet(u"1"), u"regular").out_of_order);
  EXPECT_TRUE(session.Take(Packet(u"1"), u"next").out_of_order);
  const auto bad = session.Take(u"<Table><Record/></Table>", u"last");
  EXPECT_EQ(bad.kind, Kind::Refused);
  EXPECT_FALSE(bad.out_of_order);
}

TEST(UploadSession, ReportsTheDroppedTableAndRefusesAChangeOfFullLoad) {
  UploadSession session;
  EXPECT_FALSE(session.Take(Packet(u"1"), u"first").dropped_open_table);
  EXPECT_TRUE(session.Take(Packet(u"2"), u"first").dropped_open_table);
  const auto mixed = session.Take(Packet(u"3", false), u"last");
  EXPECT_EQ(mixed.kind, Kind::Refused);
  EXPECT_NE(mixed.error.find(u"FullLoad"), std::u16string::npos);
  EXPECT_FALSE(session.Open());
}

// Memory stays in bounds: a table that grows past its limit is refused and dropped whole, and the
// next table starts afresh.
TEST(UploadSession, RefusesATableBeyondItsLimitAndDropsIt) {
  const std::u16string two = u"<Table FullLoad=\"true\"><Record BarCode=\"1\"/><Record BarCode=\"2\"/></Table>";
  UploadSession session(3);
  EXPECT_EQ(session.Take(two, u"first").kind, Kind::Gathering);
  const auto over = session.Take(two, u"regular");
  EXPECT_EQ(over.kind, Kind::Refused);
  EXPECT_NE(over.error.find(u"больше 3 записей"), std::u16string::npos) << common::ToUtf8(over.error);
  EXPECT_FALSE(session.Open());
  EXPECT_EQ(session.Take(Packet(u"9"), u"regular").kind, Kind::Refused);  // nothing of it is left to add to
  const auto fresh = session.Take(two, u"last");
  ASSERT_EQ(fresh.kind, Kind::Complete);
  EXPECT_EQ(fresh.table->records.size(), 2u);
}

TEST(UploadSession, KeepsFullLoadOfTheTable) {
  UploadSession session;
  session.Take(Packet(u"1", false), u"first");
  const auto outcome = session.Take(Packet(u"2", false), u"last");
  ASSERT_EQ(outcome.kind, Kind::Complete);
  EXPECT_FALSE(outcome.table->full_load);
}

}  // namespace
}  // namespace terminals::driver
