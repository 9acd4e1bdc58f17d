#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/text.h"
#include "terminals/driver/Base64.h"
#include "terminals/driver/DownloadTable.h"

namespace terminals::driver {
namespace {

TEST(DownloadTableXml, WritesRecordsWithADeclarationAndEncodesWhatAttributesCannotCarry) {
  const std::u16string xml = DownloadTableXml(
      {{u"4601234567893", u"3"}, {u"0104601234\x1D" u"21", u"1.5"}, {u" 12", u"2"}, {u"<&\">", u"1"}});
  EXPECT_EQ(xml.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Table><Record BarCode=\"4601234567893\" Quantity=\"3\"/>", 0),
            0u)
      << common::ToUtf8(xml);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(common::ToUtf8(xml).c_str()));
  const auto records = doc.child("Table").children("Record");
  std::vector<pugi::xml_node> r(records.begin(), records.end());
  ASSERT_EQ(r.size(), 4u);
  EXPECT_FALSE(r[1].attribute("BarCode"));
  EXPECT_EQ(DecodeBase64(r[1].attribute("BarCodeBase64").value()), "0104601234\x1D" "21");
  EXPECT_STREQ(r[1].attribute("Quantity").value(), "1.5");
  EXPECT_EQ(DecodeBase64(r[2].attribute("BarCodeBase64").value()), " 12");
  EXPECT_STREQ(r[3].attribute("BarCode").value(), "<&\">");
}

TEST(DownloadTableXml, AnEmptyListIsAnEmptyTable) {
  EXPECT_EQ(DownloadTableXml({}), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Table/>");
}

const char kDocuments[] =
    "|1;1;Приход 1;\r\n?1;1;10.5;4;3;111;\r\n?1;2;2;1;5,5;222;\r\n"
    "|2;1;Приход 2;\r\n?2;1;1;1;7;333;\r\n";

common::DocumentsFile Documents() { return common::DocumentsFile::FromBytes(common::EncodeAnsi(common::FromUtf8(kDocuments))); }

std::vector<std::u16string> Barcodes(const std::vector<CountedRecord>& records) {
  std::vector<std::u16string> out;
  for (const CountedRecord& r : records) out.push_back(r.barcode + u"=" + r.quantity);
  return out;
}

TEST(RecordsOfDocuments, ChoosesAsSet) {
  std::vector<std::vector<std::u16string>> offered;
  std::optional<std::size_t> answer = 1;
  const ChooseFromList choose = [&](const std::vector<std::u16string>& names) {
    offered.push_back(names);
    return answer;
  };
  EXPECT_EQ(Barcodes(RecordsOfDocuments(Documents(), DocumentChoice::Newest, choose)), (std::vector<std::u16string>{u"333=7"}));
  EXPECT_EQ(Barcodes(RecordsOfDocuments(Documents(), DocumentChoice::AllMerged, choose)),
            (std::vector<std::u16string>{u"111=3", u"222=5.5", u"333=7"}));
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(Barcodes(RecordsOfDocuments(Documents(), DocumentChoice::Operator, choose)), (std::vector<std::u16string>{u"333=7"}));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], (std::vector<std::u16string>{u"|1;1;Приход 1;", u"|2;1;Приход 2;"}));
  answer.reset();
  EXPECT_TRUE(RecordsOfDocuments(Documents(), DocumentChoice::Operator, choose).empty());
  answer = 7;  // past the list
  EXPECT_TRUE(RecordsOfDocuments(Documents(), DocumentChoice::Operator, choose).empty());
  EXPECT_TRUE(RecordsOfDocuments(common::DocumentsFile::FromBytes(""), DocumentChoice::Newest, choose).empty());
}

TEST(RecordsOfReport, TakesTheNumberedFieldsOfEveryLine) {
  const std::u16string report = u"4601234567893;3;x\r\n;5;\r\n\r\n12;2,5\r\n77";
  EXPECT_EQ(Barcodes(RecordsOfReport(report, 1, 2)), (std::vector<std::u16string>{u"4601234567893=3", u"12=2.5", u"77="}));
  EXPECT_EQ(Barcodes(RecordsOfReport(u"3;4601234567893", 2, 1)), (std::vector<std::u16string>{u"4601234567893=3"}));
  EXPECT_TRUE(RecordsOfReport(report, 0, 2).empty());
}

}  // namespace
}  // namespace terminals::driver
