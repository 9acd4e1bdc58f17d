#include <gtest/gtest.h>

#include "common/text.h"
#include "terminals/driver/Base64.h"
#include "terminals/driver/DecimalText.h"
#include "terminals/driver/DriverXml.h"

namespace terminals::driver {
namespace {

TEST(Base64, EncodesAndDecodesEveryTailLength) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"4601234567893", "NDYwMTIzNDU2Nzg5Mw=="},
               {std::string("\x1D\xFF\x00", 3), "Hf8A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, AcceptsMissingPaddingAndLineBreaksRefusesStrayCharacters) {
  EXPECT_EQ(DecodeBase64("Zm8"), "fo");
  EXPECT_EQ(DecodeBase64("Zm9v\r\nZm8="), "foofo");
  for (const char* bad : {"Zm9v!", "Z", "Zm=9", "Zg===", "Zh==" /* leftover bits */, "Zm8=Zm8="})
    EXPECT_FALSE(DecodeBase64(bad).has_value()) << bad;
}

TEST(CanonicalDecimal, AcceptsTheUsualFormsAndWritesADecimalPoint) {
  const struct {
    std::u16string in, out;
  } cases[] = {{u"79.9", u"79.9"}, {u"79,9", u"79.9"},         {u" 1 234,50 ", u"1234.50"}, {u"1\u00A0234", u"1234"},
               {u"+5", u"5"},      {u"-2.5", u"-2.5"},         {u".5", u"0.5"},             {u"5.", u"5"},
               {u"0", u"0"},       {u"007", u"007"}};
  for (const auto& c : cases) EXPECT_EQ(CanonicalDecimal(c.in), c.out) << common::ToUtf8(c.in);
  for (const std::u16string bad : {u"", u" ", u"abc", u"1.2.3", u"1,2.3", u"1e3", u"1 2.3 4", u"--1", u"1 ,5", u"."})
    EXPECT_FALSE(CanonicalDecimal(bad).has_value()) << common::ToUtf8(bad);
}

TEST(ParseXml, RefusesWhatIsNotAWellFormedDocument) {
  pugi::xml_document doc;
  for (const std::u16string bad : {u"", u"<Table>", u"<Table><Record></Table>", u"text"}) {
    const auto refusal = ParseXml(bad, doc);
    ASSERT_TRUE(refusal.has_value()) << common::ToUtf8(bad);
    EXPECT_NE(refusal->find(u"XML"), std::u16string::npos);
    EXPECT_FALSE(doc.document_element());
  }
}

TEST(ParseXml, RefusesDocumentTypeDeclarationsAndTheirEntities) {
  pugi::xml_document doc;
  const std::u16string laughs =
      u"<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
      u"<Table><Record BarCode=\"&b;\"/></Table>";
  const auto refusal = ParseXml(laughs, doc);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find(u"DOCTYPE"), std::u16string::npos);
  EXPECT_FALSE(doc.document_element());
}

TEST(ParseXml, DecodesThePredefinedAndNumericEntitiesAndSkipsAByteOrderMark) {
  pugi::xml_document doc;
  ASSERT_FALSE(ParseXml(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"&lt;&amp;&#1046;&#x416;&quot;\"/>", doc));
  EXPECT_EQ(Attribute(doc.document_element(), "v"), u"<&ЖЖ\"");
}

TEST(ParseXml, RefusesReferencesThatAreNotWellFormed) {
  pugi::xml_document doc;
  for (const std::u16string bad :
       {u"<Table><Record Name=\"a&nbsp;b\"/></Table>", u"<Table>a&nbsp;b</Table>", u"<a v=\"x & y\"/>",
        u"<a v=\"&amp\"/>", u"<a>&#0;</a>", u"<a v=\"&#xD800;\"/>", u"<a v=\"&#;\"/>", u"<a v=\"&#x110000;\"/>",
        u"<a><b/>tail &copy;</a>"}) {
    const auto refusal = ParseXml(bad, doc);
    ASSERT_TRUE(refusal.has_value()) << common::ToUtf8(bad);
    EXPECT_NE(refusal->find(u"ссылка на сущность"), std::u16string::npos) << common::ToUtf8(*refusal);
    EXPECT_FALSE(doc.document_element());
  }
  // Character data and comments are not references; an escaped ampersand stays one character.
  ASSERT_FALSE(ParseXml(u"<a v=\"&amp;nbsp;\"><!-- &nbsp; --><![CDATA[&nbsp;]]><b>x &#x1F600; &gt;</b></a>", doc));
  const pugi::xml_node a = doc.document_element();
  EXPECT_EQ(Attribute(a, "v"), u"&nbsp;");
  EXPECT_EQ(common::FromUtf8(a.child("b").text().get()), u"x \U0001F600 >");
  EXPECT_EQ(common::FromUtf8(a.text().get()), u"&nbsp;");
}

TEST(ParseXml, RefusesADocumentOverTheLimitBeforeReadingIt) {
  pugi::xml_document doc;
  // 50 MB of well-formed records
  std::u16string big = u"<Table>";
  const std::u16string record = u"<Record BarCode=\"4601234567893\" Quantity=\"1\"/>";
  while (big.size() < 50u * 1024 * 1024 / 2) big += record;
  big += u"</Table>";
  const auto refusal = ParseXml(big, doc);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find(u"слишком велик"), std::u16string::npos);
  std::u16string at_limit = u"<a>" + std::u16string(kMaxXmlChars - 7, u'x') + u"</a>";
  EXPECT_FALSE(ParseXml(at_limit, doc).has_value());
}

TEST(WriteXml, WritesTheUtf8DeclarationAndEscapesAttributes) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Table");
  SetAttribute(root, "Name", u"Молоко \"Д&М\" <1 л>");
  const std::u16string text = WriteXml(root);
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << common::ToUtf8(text);
  pugi::xml_document back;
  ASSERT_FALSE(ParseXml(text, back));
  EXPECT_EQ(Attribute(back.document_element(), "Name"), u"Молоко \"Д&М\" <1 л>");
}

}  // namespace
}  // namespace terminals::driver
