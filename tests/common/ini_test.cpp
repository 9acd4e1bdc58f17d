#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"

using common::IniFile;
namespace fs = std::filesystem;

namespace {
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ini_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = dir_ / "config.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& bytes) { ASSERT_TRUE(common::WriteFileReplacing(path_, bytes)); }
  std::string Read() { return common::ReadFileBytes(path_).value_or("<missing>"); }
  fs::path dir_, path_;
};
}  // namespace

TEST_F(IniTest, TextValues) {
  Write(
      "; comment\r\n"
      "  [ Paths ]  \r\n"
      "  TSD  =  \\Program Files\\X\\  \r\n"
      "empty=\r\n"
      "quoted=\"  a b  \"\r\n"
      "tsd=second\r\n"
      "[paths]\r\n"
      "other=in repeated section\r\n"
      "[\xCF\xF3\xF2\xE8]\r\n"
      "\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5");  // no final break
  IniFile ini(path_);
  EXPECT_TRUE(ini.Exists());
  EXPECT_EQ(ini.ReadString(u"paths", u"tsd", u"-"), u"\\Program Files\\X\\");
  EXPECT_EQ(ini.ReadString(u"PATHS", u"Empty", u"-"), u"");
  EXPECT_EQ(ini.ReadString(u"paths", u"quoted", u"-"), u"  a b  ");
  EXPECT_EQ(ini.ReadString(u"paths", u"other", u"-"), u"-");  // only the first section counts
  EXPECT_EQ(ini.ReadString(u"пути", u"ключ", u"-"), u"Значение");
  EXPECT_EQ(ini.ReadString(u"paths", u"missing", u"dflt"), u"dflt");
  EXPECT_EQ(ini.ReadString(u"nosection", u"tsd", u"dflt"), u"dflt");
}

TEST_F(IniTest, Utf8MarkIsHonoured) {
  Write("\xEF\xBB\xBF[a]\r\nk=\xD0\xAF\r\n");
  EXPECT_EQ(IniFile(path_).ReadString(u"a", u"k", u""), u"Я");
}

// A file in UTF-16 stays UTF-16 when a key is written: a write in the ANSI code page would turn
// every other line's characters outside it into "?".
TEST_F(IniTest, Utf16FileKeepsItsEncodingWhenWritten) {
  for (const bool little : {true, false}) {
    const std::u16string text = u"[operation]\r\nvalue=\u3000\u0A00 Ωмега\r\n";
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
      const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      bytes += little ? low : high;
      bytes += little ? high : low;
    }
    Write(bytes);
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteString(u"paths", u"tsd", u"\\Папка\\"));
    IniFile again(path_);
    EXPECT_EQ(again.Find(u"operation", u"value"), u"\u3000\u0A00 Ωмега");
    EXPECT_EQ(again.Find(u"paths", u"tsd"), u"\\Папка\\");
    EXPECT_TRUE(Read().starts_with(little ? std::string("\xFF\xFE[\0", 4) : std::string("\xFE\xFF\0[", 4)))
        << little;
  }
}

TEST_F(IniTest, WholeNumbers) {
  Write("[n]\r\nzero=0\r\nneg= -1 \r\nbig=257\r\nempty=\r\nword=abc\r\nprefix=12abc\r\nhuge=99999999999\r\n"
        "plus=+5\r\nmin=-2147483648\r\nfloat=1.5\r\n");
  IniFile ini(path_);
  struct Case {
    const char16_t* key;
    std::int32_t expected;
  } cases[] = {{u"zero", 0},    {u"neg", -1},    {u"big", 257},  {u"empty", 7},  {u"word", 7},          {u"prefix", 7},
               {u"huge", 7},    {u"plus", 5},    {u"missing", 7}, {u"float", 7}, {u"min", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger(u"n", c.key, 7), c.expected) << common::ToUtf8(c.key);
}

TEST_F(IniTest, WriteChangesOnlyItsLine) {
  Write("; keep me\r\n[operation]\r\n  Value = 1 \r\n\r\n[Other]\r\nx=1\r\n");
  IniFile ini(path_);
  ASSERT_TRUE(ini.WriteInteger(u"OPERATION", u"value", 0));
  EXPECT_EQ(Read(), "; keep me\r\n[operation]\r\nvalue=0\r\n\r\n[Other]\r\nx=1\r\n");
  ASSERT_TRUE(ini.WriteString(u"other", u"y", u"Да"));
  EXPECT_EQ(Read(), "; keep me\r\n[operation]\r\nvalue=0\r\n\r\n[Other]\r\nx=1\r\ny=\xC4\xE0\r\n");
  ASSERT_TRUE(ini.WriteInteger(u"operation", u"extra", 5));  // added after the section's last line
  EXPECT_EQ(Read(), "; keep me\r\n[operation]\r\nvalue=0\r\nextra=5\r\n\r\n[Other]\r\nx=1\r\ny=\xC4\xE0\r\n");
  EXPECT_EQ(IniFile(path_).ReadInteger(u"operation", u"value", 9), 0);
}

TEST_F(IniTest, WriteCreatesFileAndSection) {
  IniFile ini(path_);
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.ReadInteger(u"operation", u"value", 1), 1);
  ASSERT_TRUE(ini.WriteInteger(u"operation", u"value", 0));
  EXPECT_EQ(Read(), "[operation]\r\nvalue=0\r\n");
}

TEST_F(IniTest, WriteSeesChangesMadeByAnotherWriter) {
  Write("[a]\r\nx=1\r\n");
  IniFile first(path_);
  IniFile second(path_);
  ASSERT_TRUE(second.WriteString(u"a", u"y", u"2"));
  ASSERT_TRUE(first.WriteString(u"a", u"z", u"3"));
  EXPECT_EQ(Read(), "[a]\r\nx=1\r\ny=2\r\nz=3\r\n");
}

TEST_F(IniTest, FailedWriteLeavesFileAsItWas) {
  IniFile ini(dir_ / "no-such-folder" / "config.ini");
  EXPECT_FALSE(ini.WriteString(u"a", u"b", u"c"));
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(IniTest, RemoveKeyTakesOnlyItsLineAndAnEmptiedSectionWhenAsked) {
  const std::string base = "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n";
  struct Case {
    const char16_t* section;
    const char16_t* key;
    bool drop_empty_section;
    std::string after;
  };
  const Case cases[] = {
      {u"a", u"x", true, "[a]\r\ny=2\r\n[b]\r\nz=3\r\n"},
      {u"A", u"Y", false, "[a]\r\nx=1\r\n[b]\r\nz=3\r\n"},
      {u"b", u"z", false, "[a]\r\nx=1\r\ny=2\r\n[b]\r\n"},
      {u"b", u"z", true, "[a]\r\nx=1\r\ny=2\r\n"},
      {u"b", u"missing", true, base},
      {u"missing", u"z", true, base},
  };
  for (const Case& c : cases) {
    Write(base);
    IniFile ini(path_);
    EXPECT_TRUE(ini.RemoveKey(c.section, c.key, c.drop_empty_section));
    EXPECT_EQ(Read(), c.after) << common::ToUtf8(c.section) << "/" << common::ToUtf8(c.key);
    EXPECT_EQ(ini.HasSection(u"b"), c.after.find("[b]") != std::string::npos);
  }
}

TEST_F(IniTest, AWriteAndTheRemovalOfANewKeyLeaveTheFileAsItWas) {
  const std::string base = "; kept\r\n[a]\r\nx=1\r\n";
  Write(base);
  IniFile ini(path_);
  ASSERT_TRUE(ini.WriteString(u"a", u"y", u"2"));
  ASSERT_TRUE(ini.WriteString(u"new", u"k", u"v"));
  ASSERT_TRUE(ini.RemoveKey(u"new", u"k", true));
  ASSERT_TRUE(ini.RemoveKey(u"a", u"y", false));
  EXPECT_EQ(Read(), base);
}
