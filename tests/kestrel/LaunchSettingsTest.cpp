#include "kestrel/LaunchSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "kestrel/Failure.h"
#include "kestrel/LocalFiles.h"
#include "tests/support/FaultyFiles.h"

namespace kestrel {
namespace {

using testing::TestFolder;

LaunchSettings Read(const std::filesystem::path& executable, Log& log) {
  LocalFiles files;
  return ReadLaunchSettings(files, executable, log);
}

// What an empty config.ini gives.
LaunchSettings EmptyFileSettings(const TestFolder& folder) {
  LaunchSettings s;
  s.config_found = true;
  s.params.program_folder = folder.ProgramFolder();
  s.params.device_folder = kDefaultDeviceFolder;
  s.params.operation_code = 1;
  s.params.showmsg = s.params.formatout = true;
  s.boxes = {true, true, true, true, true, true};
  return s;
}

void ExpectSame(const LaunchSettings& want, const LaunchSettings& got) {
  EXPECT_EQ(want.config_found, got.config_found);
  const auto &w = want.params, &g = got.params;
  EXPECT_EQ(w.program_folder, g.program_folder);
  EXPECT_EQ(w.device_folder, g.device_folder);
  EXPECT_EQ(w.operation_code, g.operation_code);
  EXPECT_EQ(w.norapi, g.norapi);
  EXPECT_EQ(w.noconvert, g.noconvert);
  EXPECT_EQ(w.nordp, g.nordp);
  EXPECT_EQ(w.specprice, g.specprice);
  EXPECT_EQ(w.update_goods, g.update_goods);
  EXPECT_EQ(w.showmsg, g.showmsg);
  EXPECT_EQ(w.formatout, g.formatout);
  const auto &wb = want.boxes, &gb = got.boxes;
  EXPECT_EQ((std::array{wb.clear, wb.nom, wb.kontr, wb.wh, wb.user, wb.docs}),
            (std::array{gb.clear, gb.nom, gb.kontr, gb.wh, gb.user, gb.docs}));
  EXPECT_EQ(want.database_password, got.database_password);
}

struct Case {
  const char* name;
  const char* ini;  // UTF-8 here, written to the file in Windows-1251
  const char* exe = "Kestrel.exe";
  std::function<void(LaunchSettings&)> change = [](LaunchSettings&) {};
};

class ReadLaunchSettingsTable : public ::testing::TestWithParam<Case> {};

TEST_P(ReadLaunchSettingsTable, ReadsAsTheContractSays) {
  const Case& c = GetParam();
  TestFolder folder;
  folder.Write("config.ini", common::EncodeAnsi(common::FromUtf8(c.ini)));
  const auto exe = folder.path() / c.exe;

  auto want = EmptyFileSettings(folder);
  c.change(want);
  ExpectSame(want, Read(exe, folder.log()));
  EXPECT_EQ(folder.LogMessages(), (std::vector<std::u16string>{u"Чтение параметров запуска", exe.u16string()}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ReadLaunchSettingsTable, ::testing::Values(
  Case{"EmptyFile", ""},
  Case{"ValueZeroFetches", "[operation]\nvalue=0\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 0; }},
  Case{"ValueTwoFetches", "[operation]\nvalue=2\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 2; }},
  Case{"ValueMinusOneIs255", "[operation]\nvalue=-1\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 255; }},
  Case{"Value256IsZero", "[operation]\nvalue=256\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 0; }},
  Case{"Value257Sends", "[operation]\nvalue=257\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 1; }},
  Case{"ValueNotANumberSends", "[operation]\nvalue=0x0\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 1; }},
  Case{"ValueEmptySends", "[operation]\nvalue=\n", "Kestrel.exe", [](auto& s) { s.params.operation_code = 1; }},
  Case{"SwitchesOn", "[additional]\nnorapi=1\nnoconvert=1\nnordp=1\nshowmsg=1\nformatout=1\n[exportparams]\nspecprice=1\n"
       "update=1\n", "Kestrel.exe", [](auto& s) {
         s.params.norapi = s.params.noconvert = s.params.nordp = s.params.specprice = s.params.update_goods = true;
       }},
  // 257 is 1 only where the value is a byte: showmsg, formatout, specprice and the boxes.
  Case{"Flags257", "[additional]\nnorapi=257\nnoconvert=257\nnordp=257\nshowmsg=257\nformatout=257\n"
       "[exportparams]\nspecprice=257\nclear=257\nupdate=257\n", "Kestrel.exe",
       [](auto& s) { s.params.specprice = s.params.update_goods = true; }},
  Case{"FlagsTwoAreOff", "[additional]\nnorapi=2\nnoconvert=2\nnordp=2\nshowmsg=2\nformatout=2\n"
       "[exportparams]\nspecprice=2\nupdate=2\nclear=2\nnomenklatura=2\nkontragent=2\nsklad=2\nuser=2\ndocumenty=2\n",
       "Kestrel.exe", [](auto& s) {
         s.params.showmsg = s.params.formatout = false;
         s.boxes = {};
       }},
  Case{"FlagsZeroAreOff", "[additional]\nshowmsg=0\nformatout=0\n[exportparams]\nclear=0\nnomenklatura=0\n"
       "kontragent=0\nsklad=0\nuser=0\ndocumenty=0\n", "Kestrel.exe", [](auto& s) {
         s.params.showmsg = s.params.formatout = false;
         s.boxes = {};
       }},
  Case{"EachBoxOwnKey", "[exportparams]\nclear=0\nkontragent=0\nuser=0\n", "Kestrel.exe", [](auto& s) {
         s.boxes = {false, true, false, true, false, true};
       }},
  Case{"OtherNameIgnoresNorapiAndNoconvert", "[additional]\nnorapi=1\nnoconvert=1\nnordp=1\n", "Kestrel2.exe",
       [](auto& s) { s.params.nordp = true; }},
  Case{"NameCaseCounts", "[additional]\nnorapi=1\nnoconvert=1\n", "kestrel.exe", [](auto&) {}},
  Case{"ExtensionCaseCounts", "[additional]\nnorapi=1\nnoconvert=1\n", "Kestrel.EXE", [](auto&) {}},
  Case{"DeviceFolder", "[paths]\ntsd=\\Storage Card\\Папка\\\n", "Kestrel.exe",
       [](auto& s) { s.params.device_folder = u"\\Storage Card\\Папка\\"; }},
  Case{"EmptyDeviceFolderIsDefault", "[paths]\ntsd=\n"},
  Case{"NamesWithoutCase", "[OPERATION]\nVALUE=0\n[Additional]\nShowMsg=0\n", "Kestrel.exe", [](auto& s) {
         s.params.operation_code = 0;
         s.params.showmsg = false;
       }},
  Case{"Password", "[database]\npassword=s3cr3t\n", "Kestrel.exe", [](auto& s) { s.database_password = u"s3cr3t"; }},
  Case{"EmptyPasswordIsDefault", "[database]\npassword=\n"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReadLaunchSettings, NoConfigFileIsManualMode) {
  TestFolder folder;
  const auto got = Read(folder.path() / "Kestrel.exe", folder.log());
  ExpectSame(LaunchSettings{}, got);
  EXPECT_TRUE(got.params.program_folder.empty());
  EXPECT_TRUE(got.params.device_folder.empty());
  EXPECT_EQ(got.database_password, u"mxqlbrwz");
  EXPECT_EQ(folder.LogMessages(), std::vector<std::u16string>{u"Не найден файл config.ini"});
}

// A config.ini that is there but cannot be read (locked, or a folder of that name) starts no job
// with defaults in its place: the reader says why and the window stays in manual mode.
TEST(ReadLaunchSettings, UnreadableConfigFileRunsNothingAndSaysWhy) {
  TestFolder folder;
  folder.Write("config.ini", "[operation]\nvalue=1\n");
  testing::FaultyFiles files;
  files.fail_call = 1;
  try {
    ReadLaunchSettings(files, folder.path() / "Kestrel.exe", folder.log());
    FAIL() << "an unreadable config.ini was read as settings";
  } catch (const Failure& e) {
    EXPECT_EQ(e.text(), u"Не удалось прочитать файл " + (folder.path() / "config.ini").u16string());
  }
  EXPECT_EQ(files.calls, std::vector<std::string>{"ReadAll config.ini"});
  EXPECT_EQ(folder.LogMessages(),
            std::vector<std::u16string>{u"Не удалось прочитать файл " + (folder.path() / "config.ini").u16string()});
}

TEST(ReadLaunchSettings, PasswordNeverReachesTheLog) {
  TestFolder folder;
  folder.Write("config.ini", "[database]\npassword=Zq7secret\n");
  EXPECT_EQ(Read(folder.path() / "Kestrel.exe", folder.log()).database_password, u"Zq7secret");
  const auto log = common::ReadFileBytes(folder.path() / "exelog.txt");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->find("Zq7secret"), std::string::npos);
  EXPECT_EQ(log->find("mxqlbrwz"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
