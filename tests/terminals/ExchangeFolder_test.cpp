#include "terminals/exchange/ExchangeFolder.h"

#include <gtest/gtest.h>

#include <set>

#include "common/text.h"
#include "terminals/exchange/Error.h"
#include "tests/terminals/FakeExchange.h"

namespace terminals {
namespace {

using Source = ExchangeFolder::Source;

bool Mentions(const std::u16string& text, std::u16string_view what) { return text.find(what) != std::u16string::npos; }

TEST(AbsoluteFolderPath, TakesDriveAndSharePathsWithOneTrailingBackslash) {
  const struct {
    std::u16string text, folder;
  } taken[] = {
      {u"C:\\Program Files (x86)\\TerminalExchange\\", u"C:\\Program Files (x86)\\TerminalExchange\\"},
      {u"C:\\Program Files (x86)\\TerminalExchange", u"C:\\Program Files (x86)\\TerminalExchange\\"},
      {u"d:\\Обмен с ТСД\\\\\\", u"d:\\Обмен с ТСД\\"},
      {u"  C:/Обмен/ТСД  ", u"C:\\Обмен\\ТСД\\"},
      {u"C:\\", u"C:\\"},
      {u"\\\\server\\share", u"\\\\server\\share\\"},
      {u"\\\\server\\share\\tsd\\", u"\\\\server\\share\\tsd\\"},
      {std::u16string(u"C:\\Обмен\0мусор", 14), u"C:\\Обмен\\"},  // cut at the first NUL
      {u"C:\\a.b\\c d", u"C:\\a.b\\c d\\"},
  };
  for (const auto& c : taken) {
    const auto folder = AbsoluteFolderPath(c.text);
    ASSERT_TRUE(folder.has_value()) << common::ToUtf8(c.text);
    EXPECT_EQ(*folder, c.folder) << common::ToUtf8(c.text);
  }
}

TEST(AbsoluteFolderPath, RefusesWhatIsNoWholeFolderPath) {
  const std::u16string refused[] = {
      u"",
      u"   ",
      u"TerminalExchange",          // relative
      u"TerminalExchange\\",
      u"\\TerminalExchange\\",      // no drive
      u"C:TerminalExchange",        // relative to the drive's current folder
      u"C:",
      u"1:\\x\\",
      u"C:\\Обмен\\..\\Windows\\",  // leads out of the folder named
      u"C:\\Обмен\\.\\",
      u"C:\\Обмен\\. .\\",
      u"C:\\a\\\\b\\",              // an empty part
      u"C:\\a?\\",
      u"C:\\a*b\\",
      u"C:\\a\"b\\",
      u"C:\\a<b>\\",
      u"C:\\a|b\\",
      u"C:\\a:b\\",
      u"C:\\a\tb\\",
      u"\\\\",
      u"\\\\server",                // a share needs its name
      u"\\\\server\\",
      u"\\\\?\\C:\\Обмен\\",        // device paths
      u"\\\\.\\COM1",
      u"%ProgramFiles%\\TerminalExchange",
      u"C:\\" + std::u16string(250, u'a'),  // its files would not fit a path
  };
  for (const auto& text : refused) EXPECT_EQ(AbsoluteFolderPath(text), std::nullopt) << common::ToUtf8(text);
  EXPECT_TRUE(AbsoluteFolderPath(u"C:\\" + std::u16string(244, u'a')).has_value()) << "248 with its backslash";
}

// What lies where: folders and the files in them.
struct Disk {
  std::set<std::u16string> folders, files;
  FileFacts operator()(const std::u16string& path) const {
    if (folders.contains(path)) return {FileFacts::Folder, 0};
    if (files.contains(path)) return {FileFacts::File, 1};
    return {};
  }
};

constexpr char16_t kModule[] = u"C:\\Users\\кладовщик\\AppData\\Roaming\\1C\\ExtCompT\\";
constexpr char16_t kInstalled[] = u"C:\\Program Files (x86)\\TerminalExchange\\";

// The installer's record (written by an administrator) wins over a Kestrel.exe beside the
// component, whose folder users may write (the installed folder's x64); the component's own folder
// serves a copy set up by hand, where nothing usable was recorded.
TEST(ChooseExchangeFolder, TheInstallersFolderThenBesideTheModuleThenTheModuleFolder) {
  const std::u16string module = kModule, installed = kInstalled;
  const Disk installed_only{{installed}, {installed + u"Kestrel.exe"}};
  const Disk both{{installed}, {installed + u"Kestrel.exe", module + u"Kestrel.exe"}};
  const Disk beside_only{{}, {module + u"Kestrel.exe"}};
  const Disk nothing{};
  const struct {
    const char* what;
    Disk disk;
    std::optional<std::u16string> recorded;
    std::u16string folder;
    Source source;
    std::optional<ExchangeFolder::Refusal::Why> refused;
    std::u16string log_says;
  } cases[] = {
      {"the installer's folder over a Kestrel.exe beside the module", both, installed, installed, Source::Installer,
       {}, u"(записана установщиком)"},
      {"the installer's folder over a Kestrel.exe beside the module, also without a Kestrel.exe there",
       Disk{{installed}, {module + u"Kestrel.exe"}}, installed, installed, Source::Installer, {},
       u"(записана установщиком)"},
      {"beside the module, nothing recorded", both, std::nullopt, module, Source::BesideModule, {},
       u"(Kestrel.exe рядом с компонентой, установщик папку не записал)"},
      {"beside the module, the record refused", beside_only, installed, module, Source::BesideModule,
       ExchangeFolder::Refusal::NoSuchFolder,
       u"(Kestrel.exe рядом с компонентой, записанной установщиком папки \"" + installed + u"\" нет)"},
      {"the installer's folder", installed_only, installed, installed, Source::Installer, {}, u"(записана установщиком)"},
      {"the installer's folder without its backslash, in forward slashes", installed_only,
       u"C:/Program Files (x86)/TerminalExchange", installed, Source::Installer, {}, u"записана установщиком"},
      {"the installer's folder even without Kestrel.exe", Disk{{installed}, {}}, installed, installed,
       Source::Installer, {}, u"записана установщиком"},
      {"a relative record", installed_only, u"TerminalExchange", module, Source::ModuleFolder,
       ExchangeFolder::Refusal::NotAbsoluteFolder, u"записанное установщиком \"TerminalExchange\" не полный путь папки"},
      {"a record that climbs out", installed_only, installed + u"..\\Windows", module, Source::ModuleFolder,
       ExchangeFolder::Refusal::NotAbsoluteFolder, u"не полный путь папки"},
      {"an empty record", installed_only, u"", module, Source::ModuleFolder, ExchangeFolder::Refusal::NotAbsoluteFolder,
       u"записанное установщиком \"\" не полный путь папки"},
      {"a recorded folder that is gone", nothing, installed, module, Source::ModuleFolder,
       ExchangeFolder::Refusal::NoSuchFolder, u"записанной установщиком папки \"" + installed + u"\" нет"},
      {"a recorded path that is a file", Disk{{}, {u"C:\\Program Files (x86)\\TerminalExchange\\"}}, installed,
       module, Source::ModuleFolder, ExchangeFolder::Refusal::NoSuchFolder, u"нет)"},
      {"nothing found", nothing, std::nullopt, module, Source::ModuleFolder, {},
       u"(папка компоненты: рядом нет Kestrel.exe, установщик папку не записал)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ExchangeFolder exchange = ChooseExchangeFolder(module, c.recorded, c.disk);
    EXPECT_EQ(exchange.folder, c.folder);
    EXPECT_EQ(exchange.source, c.source);
    EXPECT_EQ(exchange.Server(), c.folder + u"Kestrel.exe");
    ASSERT_EQ(exchange.looked_in.size(), 1u) << "the one folder taken";
    EXPECT_EQ(exchange.looked_in[0].folder, c.folder);
    EXPECT_EQ(exchange.refused_record.has_value(), c.refused.has_value());
    if (c.refused && exchange.refused_record) {
      EXPECT_EQ(exchange.refused_record->why, *c.refused);
    }
    const std::u16string line = ExchangeFolderLogLine(exchange);
    EXPECT_TRUE(line.starts_with(u"Папка обмена - " + c.folder + u" (")) << common::ToUtf8(line);
    EXPECT_TRUE(Mentions(line, c.log_says)) << common::ToUtf8(line);
  }
}

TEST(ChooseExchangeFolder, TheDriversParameterIsTheOnlyPlace) {
  const ExchangeFolder exchange = DriverParameterFolder(u"D:\\Обмен\\");
  EXPECT_EQ(exchange.source, Source::DriverParameter);
  EXPECT_EQ(exchange.Server(), u"D:\\Обмен\\Kestrel.exe");
  EXPECT_EQ(ExchangeFolderLogLine(exchange), u"Папка обмена - D:\\Обмен\\ (параметр драйвера ExchangeFolder)");
  EXPECT_EQ(PlacesLookedIn(exchange), u"в папке D:\\Обмен\\ из параметра драйвера ExchangeFolder");
}

// The text names every folder looked in, and the record that was refused, so an administrator
// sees what to put right.
TEST(MissingServer, IsTypedAndNamesWhereKestrelWasLookedFor) {
  const std::u16string module = kModule, installed = kInstalled;
  const struct {
    const char* what;
    ExchangeFolder exchange;
    std::vector<std::u16string> names;
  } cases[] = {
      {"the module folder", ChooseExchangeFolder(module, std::nullopt, Disk{}),
       {u"Не удалось запустить сервер обмена " + module + u"Kestrel.exe: Kestrel.exe нет в папке компоненты " + module +
        u"."}},
      {"the installer's folder", ChooseExchangeFolder(module, installed, Disk{{installed}, {}}),
       {u"Не удалось запустить сервер обмена " + installed + u"Kestrel.exe: Kestrel.exe нет в папке " + installed +
        u", записанной установщиком."}},
      {"a refused record", ChooseExchangeFolder(module, u"Обмен", Disk{}),
       {u"нет в папке компоненты " + module + u".", u"не принята", u"\"Обмен\" не полный путь папки"}},
      {"the driver's parameter", DriverParameterFolder(u"D:\\Обмен\\"),
       {u"Kestrel.exe нет в папке D:\\Обмен\\ из параметра драйвера ExchangeFolder."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeExchange files;
    files.server_everywhere = false;
    try {
      RequireExchangeServer(files, c.exchange);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::ServerMissing);
      EXPECT_EQ(e.Text(), MissingServerText(c.exchange));
      for (const auto& name : c.names) EXPECT_TRUE(Mentions(e.Text(), name)) << common::ToUtf8(e.Text());
      EXPECT_TRUE(Mentions(e.Text(), u"Установите сервер обмена"));
    }
    files.files[c.exchange.Server()] = "MZ";
    EXPECT_NO_THROW(RequireExchangeServer(files, c.exchange));
  }
}

}  // namespace
}  // namespace terminals
