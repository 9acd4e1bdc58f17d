#include <gtest/gtest.h>

#include "common/text.h"
#include "terminals/driver/GoodsPacket.h"

namespace terminals::driver {
namespace {

TEST(GoodsPacket, ReadsTheLibrarysRecordWithEveryAttribute) {
  const GoodsPacketRead read = ReadGoodsPacket(
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table FullLoad=\"true\">\n"
      u"<Record BarCode=\"4601234567893\" Name=\"Молоко 1 л\" UnitOfMeasurement=\"шт\" "
      u"CharacteristicOfNomenclature=\"2,5%\" SeriesOfNomenclature=\"\" Quality=\"\" Price=\"79.9\" Quantity=\"0\" "
      u"Article=\"M-1\" Alcohol=\"false\"/>\n</Table>");
  ASSERT_TRUE(read.packet) << common::ToUtf8(read.error);
  EXPECT_TRUE(read.packet->full_load);
  ASSERT_EQ(read.packet->records.size(), 1u);
  const GoodsRecord& r = read.packet->records[0];
  EXPECT_EQ(r.barcode, u"4601234567893");
  EXPECT_EQ(r.name, u"Молоко 1 л");
  EXPECT_EQ(r.unit, u"шт");
  EXPECT_EQ(r.characteristic, u"2,5%");
  EXPECT_EQ(r.article, u"M-1");
  EXPECT_EQ(r.price, u"79.9");
  EXPECT_EQ(r.quantity, u"0");
}

TEST(GoodsPacket, TakesEitherBarcodeFormTheEncodedOneWinning) {
  const GoodsPacketRead read = ReadGoodsPacket(
      u"<Table FullLoad=\"false\"><Record BarCode=\"1\"/><Record BarCodeBase64=\"NDYwMTIzNDU2Nzg5Mw==\"/>"
      u"<Record BarCode=\"ignored\" BarCodeBase64=\"MDEwNDYwMTIzNB0yMQ==\"/><record barcode=\"lower\"/></Table>");
  ASSERT_TRUE(read.packet) << common::ToUtf8(read.error);
  EXPECT_FALSE(read.packet->full_load);
  ASSERT_EQ(read.packet->records.size(), 4u);
  EXPECT_EQ(read.packet->records[0].barcode, u"1");
  EXPECT_EQ(read.packet->records[1].barcode, u"4601234567893");
  EXPECT_EQ(read.packet->records[2].barcode, u"0104601234\x1D" u"21");  // a GS1 separator survives
  EXPECT_EQ(read.packet->records[3].barcode, u"lower");
}

TEST(GoodsPacket, ReadsFullLoadAndNumbersInTheirUsualForms) {
  const struct {
    std::u16string full_load;
    bool expected;
  } flags[] = {{u"true", true}, {u"TRUE", true}, {u"1", true}, {u"false", false}, {u"", false}};
  for (const auto& f : flags) {
    const auto read = ReadGoodsPacket(u"<Table FullLoad=\"" + f.full_load + u"\"/>");
    ASSERT_TRUE(read.packet) << common::ToUtf8(f.full_load);
    EXPECT_EQ(read.packet->full_load, f.expected) << common::ToUtf8(f.full_load);
  }
  EXPECT_FALSE(ReadGoodsPacket(u"<Table/>").packet->full_load);  // the oldest library sends none
  const auto read = ReadGoodsPacket(
      u"<Table><Record BarCode=\"1\" Price=\"1 234,50\" Quantity=\"2,5\"/><Record BarCode=\"2\" Price=\"\"/></Table>");
  ASSERT_TRUE(read.packet);
  EXPECT_EQ(read.packet->records[0].price, u"1234.50");
  EXPECT_EQ(read.packet->records[0].quantity, u"2.5");
  EXPECT_EQ(read.packet->records[1].price, u"0");
  EXPECT_EQ(read.packet->records[1].quantity, u"0");
}

TEST(GoodsPacket, RefusesTheWholePacketForOneBadRecord) {
  const struct {
    std::u16string xml, says;
  } cases[] = {
      {u"<Table><Record BarCode=\"1\"/><Record Name=\"no barcode\"/></Table>", u"запись номер 2: нет атрибута BarCode"},
      {u"<Table><Record BarCode=\"  \"/></Table>", u"штрихкод пуст"},
      {u"<Table><Record BarCodeBase64=\"***\"/></Table>", u"Base64"},
      {u"<Table><Record BarCode=\"1\" Price=\"дорого\"/></Table>", u"Price"},
      {u"<Table><Record BarCode=\"1\" Quantity=\"1.2.3\"/></Table>", u"Quantity"},
      {u"<Table FullLoad=\"maybe\"/>", u"FullLoad"},
      {u"<Goods/>", u"Table"},
      {u"<Table><Record BarCode=\"1\"></Table>", u"XML"},
  };
  for (const auto& c : cases) {
    const GoodsPacketRead read = ReadGoodsPacket(c.xml);
    EXPECT_FALSE(read.packet.has_value()) << common::ToUtf8(c.xml);
    EXPECT_NE(read.error.find(c.says), std::u16string::npos) << common::ToUtf8(read.error);
  }
}

}  // namespace
}  // namespace terminals::driver
