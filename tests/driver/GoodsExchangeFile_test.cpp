#include <gtest/gtest.h>

#include "common/text.h"
#include "terminals/driver/GoodsExchangeFile.h"

namespace terminals::driver {
namespace {

GoodsRecord Goods(std::u16string barcode, std::u16string name, std::u16string price, std::u16string article = u"",
                  std::u16string unit = u"", std::u16string characteristic = u"") {
  return {std::move(barcode), std::move(name), std::move(unit), std::move(characteristic), std::move(article),
          std::move(price), u"0"};
}

std::string Lines(std::initializer_list<std::u16string> lines) {
  std::string bytes;
  for (const std::u16string& l : lines) bytes += common::EncodeAnsi(l) + "\r\n";
  return bytes;
}

TEST(GoodsExchangeFile, WritesTheTableUploadsSortedGoodsLines) {
  const GoodsExchangeFile file = BuildGoodsExchangeFile(
      {Goods(u"5000", u"Хлеб", u"25.50"), Goods(u"1234", u"Молоко", u"60", u"1 л"), Goods(u"10", u"Б", u"1"),
       Goods(u"10", u"А", u"2"), Goods(u"9", u"Соль", u"0")},
      InfoField2Source::Article);
  EXPECT_EQ(file.bytes, Lines({u"@0;10;0;2;А;;", u"@1;10;0;1;Б;;", u"@2;1234;0;60;Молоко;1 л;", u"@3;5000;0;25.50;Хлеб;;",
                               u"@4;9;0;0;Соль;;"}));
  EXPECT_TRUE(file.log.empty());
}

TEST(GoodsExchangeFile, TheFourthValueIsTheAttributeTheSettingsName) {
  const std::vector<GoodsRecord> goods = {Goods(u"1", u"Мука", u"50", u"A-7", u"кг", u"высший сорт")};
  const struct {
    InfoField2Source source;
    std::u16string line;
  } cases[] = {{InfoField2Source::Article, u"@0;1;0;50;Мука;A-7;"},
               {InfoField2Source::Unit, u"@0;1;0;50;Мука;кг;"},
               {InfoField2Source::Characteristic, u"@0;1;0;50;Мука;высший сорт;"}};
  for (const auto& c : cases) EXPECT_EQ(BuildGoodsExchangeFile(goods, c.source).bytes, Lines({c.line}));
}

TEST(GoodsExchangeFile, MakesUnsafeValuesSafeAndReportsEach) {
  const GoodsExchangeFile file = BuildGoodsExchangeFile(
      {Goods(u"2", u"Сок; яблочный", u"10", u"a\r\nb"), Goods(u"1", u"Tea \u2615 \U0001F375", u"5", u"x\ty")},
      InfoField2Source::Article);
  // Still two lines of six fields each: nothing shifted.
  EXPECT_EQ(file.bytes, Lines({u"@0;1;0;5;Tea ? ?;x y;", u"@1;2;0;10;Сок, яблочный;a  b;"}));
  ASSERT_EQ(file.log.size(), 4u);
  EXPECT_NE(file.log[0].find(u"наименование"), std::u16string::npos);
  EXPECT_NE(file.log[0].find(u"\";\" заменена"), std::u16string::npos);
  EXPECT_NE(file.log[1].find(u"инф. поле 2"), std::u16string::npos);
  EXPECT_NE(file.log[1].find(u"перевод строки"), std::u16string::npos);
  EXPECT_NE(file.log[2].find(u"вне кодовой страницы"), std::u16string::npos);
  EXPECT_NE(file.log[2].find(u"штрихкод \"1\""), std::u16string::npos);
}

TEST(GoodsExchangeFile, AnEmptyTableWritesAnEmptyFile) {
  const GoodsExchangeFile file = BuildGoodsExchangeFile({}, InfoField2Source::Article);
  EXPECT_TRUE(file.bytes.empty());
}

}  // namespace
}  // namespace terminals::driver
