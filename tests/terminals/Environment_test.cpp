#include "terminals/exchange/Environment.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/files.h"
#include "common/text.h"
#include "terminals/exchange/ComponentPaths.h"
#include "terminals/exchange/DriverSettings.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;
using testing::FakeExchange;

// A component loaded from a fresh folder, with its real log file and settings file.
struct LoadedOnDisk {
  ComponentFolderFixture folder;
  FakeExchange outside;
  Environment env{outside.OnDisk(), folder.Load()};
};

TEST(ComponentEnvironment, FolderOfAModulePath) {
  EXPECT_EQ(FolderOfPath(u"C:\\Program Files\\1Cv77\\Terminals.dll"), u"C:\\Program Files\\1Cv77\\");
  EXPECT_EQ(FolderOfPath(std::u16string(u" C:\\a\\b.dll\0garbage", 19)), u"C:\\a\\");
  EXPECT_EQ(FolderOfPath(u"C:Terminals.dll"), u"C:");
  EXPECT_EQ(FolderOfPath(u"Terminals.dll"), u"");
  EXPECT_EQ(WithoutTrailingBackslash(u"C:\\Temp\\"), u"C:\\Temp");
  EXPECT_EQ(WithoutTrailingBackslash(u"C:\\Temp"), u"C:\\Temp");
}

TEST(ComponentEnvironment, ReportFileNames) {
  EXPECT_EQ(ReportFileName(u"C:\\Temp", 12), u"C:\\Temp\\12.txt");
  EXPECT_EQ(ClearFileName(u"C:\\Temp", 12), u"C:\\Temp\\_12_.txt");
}

TEST(ComponentEnvironment, LogLineUsesTheGeneralFormatAndDropsMidnight) {
  EXPECT_EQ(FormatDriverLogLine({2026, 3, 7, 9, 5, 1}, u"текст"), u"07.03.2026 9:05:01 - текст");
  EXPECT_EQ(FormatDriverLogLine({2026, 3, 7, 0, 0, 0}, u"x"), u"07.03.2026 - x");
  EXPECT_EQ(FormatDriverLogLine({2026, 3, 7, 0, 0, 1}, u"x"), u"07.03.2026 0:00:01 - x");
}

TEST(ComponentEnvironment, DriverLogAppendsAnsiLines) {
  LoadedOnDisk c;
  c.env.WriteDriverLog(u"config path - C:\\Компонент\\");
  c.env.WriteDriverLog(u"две\r\nстроки");
  const std::string bytes = common::ReadFileBytes(c.folder.Folder() / "log.txt").value();
  const auto lines = common::SplitLines(common::DecodeAnsi(bytes));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(u" - config path - C:\\Компонент\\"));
  EXPECT_TRUE(lines[1].ends_with(u" - две"));
  EXPECT_EQ(lines[2], u"строки");
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  EXPECT_NE(bytes.find(common::EncodeAnsi(u"Компонент")), std::string::npos);  // one byte a letter
}

TEST(ComponentEnvironment, DriverLogUsesTheInstalledAnsiCodec) {
  ComponentFolderFixture folder;
  FakeExchange outside;
  LoadState utf8 = folder.Load();
  utf8.codec.encode = [](std::u16string_view text) { return "<" + common::ToUtf8(text) + ">"; };
  Environment(outside.OnDisk(), utf8).WriteDriverLog(u"я");
  const Environment portable(outside.OnDisk(), folder.Load());
  portable.WriteDriverLog(u"я");
  const std::string bytes = common::ReadFileBytes(folder.Folder() / "log.txt").value();
  EXPECT_NE(bytes.find(" - \xD1\x8F>\r\n"), std::string::npos);  // the installed one, in UTF-8
  EXPECT_TRUE(bytes.ends_with(" - \xFF\r\n"));                   // the portable Windows-1251
  EXPECT_EQ(portable.DecodeAnsi("\xFF"), u"я");
}

// A line that cannot be written is lost, never an error of the work that logs it; the load tells
// the host once (WriteConfigPathLine), in this text.
TEST(ComponentEnvironment, ALogLineThatCannotBeWrittenIsLostQuietly) {
  ComponentFolderFixture folder;
  FakeExchange outside;
  LoadState nowhere = folder.Load();
  nowhere.component_folder = u"/nonexistent-folder-for-terminals/";
  nowhere.exchange = ModuleExchangeFolder(nowhere.component_folder);
  const Environment env(outside.OnDisk(), nowhere);
  bool written = true;
  EXPECT_NO_THROW(written = env.WriteDriverLog(u"x"));
  EXPECT_FALSE(written);
  EXPECT_EQ(env.LogUnwritableText(),
            u"Ошибка ввода-вывода: не удалось записать в файл /nonexistent-folder-for-terminals/log.txt");
  EXPECT_TRUE(Environment(outside.OnDisk(), folder.Load()).WriteDriverLog(u"x"));
}

// A settings file that is there but cannot be read is no empty one: its reader says so.
TEST(ComponentEnvironment, AnUnreadableSettingsFileIsAnError) {
  LoadedOnDisk c;
  std::filesystem::create_directories(c.folder.Folder() / "config.ini");  // a folder in its place
  try {
    c.env.ReadSettings(c.env.ConfigFile());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::FileUnreadable);
    EXPECT_EQ(e.Text(), u"Не удалось прочитать файл настроек " + c.env.ConfigFile());
  }
  std::filesystem::remove(c.folder.Folder() / "config.ini");
  EXPECT_EQ(ReadLinkSettings(c.env.ReadSettings(c.env.ConfigFile())).port_number, 3);  // missing: defaults
}

TEST(ComponentEnvironment, SettingsDefaultsDifferBetweenTheTwoReaders) {
  ComponentFolderFixture folder;
  const common::IniFile missing(folder.Folder() / "config.ini");
  const LinkSettings link = ReadLinkSettings(missing);
  EXPECT_EQ(link.port_number, 3);
  EXPECT_EQ(link.baud_rate, 115200);
  EXPECT_EQ(link.field_shtrih_size, 13);
  EXPECT_EQ(link.with_float, 0);
  EXPECT_EQ(link.in_form_number, 0);
  EXPECT_EQ(link.out_fields_count, 2);
  const DialogSettings dialog = ReadDialogSettings(missing, folder.Load().numbers);
  EXPECT_EQ(dialog.name, u"Terminals");
  EXPECT_EQ(dialog.port_number, 1);
  EXPECT_EQ(dialog.baud_rate, 115200);
  EXPECT_EQ(dialog.parity, 0);
  EXPECT_EQ(dialog.data_bits, 8);
  EXPECT_EQ(dialog.stop_bits, 1.0);
  EXPECT_EQ(dialog.time_out, 2000.0);
  EXPECT_EQ(dialog.device_enabled, 0);
  EXPECT_EQ(dialog.fields_count, 3);
  EXPECT_EQ(dialog.field[0], 1);
  EXPECT_EQ(dialog.field[2], 3);
  EXPECT_EQ(dialog.field_shtrih_size, 13);
  EXPECT_EQ(dialog.with_float, 0);
}

TEST(ComponentEnvironment, SettingsReadFromTheFile) {
  ComponentFolderFixture folder;
  std::ofstream(folder.Folder() / "config.ini")
      << "[PortParams]\r\nPortNumber=2\r\nBaudRate=9600\r\nStopBits=1,5\r\nTimeOut=bad\r\n"
      << "[FieldsParams]\r\nFieldsCount=260\r\nField1=3\r\nOutFieldsCount=4\r\n"
      << "[WithFloat]\r\nWithFloat=1\r\n[InFormNumber]\r\nInFormNumber=7\r\n";
  const common::IniFile ini(folder.Folder() / "config.ini");
  const LinkSettings link = ReadLinkSettings(ini);
  EXPECT_EQ(link.port_number, 2);
  EXPECT_EQ(link.baud_rate, 9600);
  EXPECT_EQ(link.with_float, 1);
  EXPECT_EQ(link.in_form_number, 7);
  EXPECT_EQ(link.out_fields_count, 4);
  const DialogSettings dialog = ReadDialogSettings(ini, NumberFormat{u',', u' '});
  EXPECT_EQ(dialog.stop_bits, 1.5);
  EXPECT_EQ(dialog.time_out, 2000.0);  // no number: the default
  EXPECT_EQ(dialog.fields_count, 4);    // one byte of 260
  EXPECT_EQ(dialog.field[0], 3);
  EXPECT_EQ(dialog.field[1], 2);
  EXPECT_EQ(ReadDialogSettings(ini, NumberFormat{u'.', u','}).stop_bits, 1.0);
}

}  // namespace
}  // namespace terminals
