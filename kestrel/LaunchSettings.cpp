#include "kestrel/LaunchSettings.h"

#include <cstdint>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "kestrel/Failure.h"

namespace kestrel {
namespace {

// Keys whose value is an unsigned byte: the number read is taken modulo 256.
std::uint8_t ReadByte(const common::IniFile& ini, std::u16string_view section, std::u16string_view key,
                      std::int32_t fallback) {
  return static_cast<std::uint8_t>(ini.ReadInteger(section, key, fallback));
}

bool ReadByteFlag(const common::IniFile& ini, std::u16string_view section, std::u16string_view key,
                  std::int32_t fallback) {
  return ReadByte(ini, section, key, fallback) == 1;
}

// Keys compared as whole numbers: 257 is not 1 here.
bool ReadWholeFlag(const common::IniFile& ini, std::u16string_view section, std::u16string_view key) {
  return ini.ReadInteger(section, key, 0) == 1;
}

std::u16string ReadPassword(const common::IniFile& ini) {
  auto value = ini.Find(u"database", u"password");
  if (!value || value->empty()) return kDefaultDatabasePassword;
  return *value;
}

}  // namespace

LaunchSettings ReadLaunchSettings(Files& files, const std::filesystem::path& executable, Log& log) {
  LaunchSettings settings;
  const auto folder = executable.parent_path();
  const auto config_path = folder / u"config.ini";
  const FileContents config = files.ReadAll(config_path);
  if (config.status == ReadStatus::kMissing) {
    log.WriteLog(u"Не найден файл config.ini");
    return settings;
  }
  // A file that is there but cannot be read runs nothing: defaults in its place could start a
  // job that nobody asked for.
  if (config.status == ReadStatus::kUnreadable) {
    const std::u16string text = u"Не удалось прочитать файл " + common::FromPath(config_path);
    log.WriteLog(text);
    throw Failure(text);
  }
  settings.config_found = true;
  LaunchParameters& p = settings.params;
  p.program_folder = common::FromPath(folder) + static_cast<char16_t>(std::filesystem::path::preferred_separator);
  log.WriteLog(u"Чтение параметров запуска");

  const common::IniFile ini(config_path, config.bytes);
  p.operation_code = ReadByte(ini, u"operation", u"value", 1);
  p.norapi = false;
  p.noconvert = false;
  p.nordp = ReadWholeFlag(ini, u"additional", u"nordp");
  log.WriteLog(common::FromPath(executable));
  // A copy under another name (a test build, a renamed file) never skips the device or the conversion.
  if (common::FromPath(executable.filename()) == kExecutableFileName) {
    p.norapi = ReadWholeFlag(ini, u"additional", u"norapi");
    p.noconvert = ReadWholeFlag(ini, u"additional", u"noconvert");
  }
  // An empty value counts as missing, as for every other key.
  const auto device_folder = ini.Find(u"paths", u"tsd");
  p.device_folder = device_folder && !device_folder->empty() ? *device_folder : kDefaultDeviceFolder;

  CheckBoxes& b = settings.boxes;
  b.clear = ReadByteFlag(ini, u"exportparams", u"clear", 1);
  b.nom = ReadByteFlag(ini, u"exportparams", u"nomenklatura", 1);
  b.kontr = ReadByteFlag(ini, u"exportparams", u"kontragent", 1);
  b.wh = ReadByteFlag(ini, u"exportparams", u"sklad", 1);
  b.user = ReadByteFlag(ini, u"exportparams", u"user", 1);
  b.docs = ReadByteFlag(ini, u"exportparams", u"documenty", 1);

  p.specprice = ReadByteFlag(ini, u"exportparams", u"specprice", 0);
  p.update_goods = ReadByteFlag(ini, u"exportparams", u"update", 0);
  p.showmsg = ReadByteFlag(ini, u"additional", u"showmsg", 1);
  p.formatout = ReadByteFlag(ini, u"additional", u"formatout", 1);
  settings.database_password = ReadPassword(ini);
  return settings;
}

}  // namespace kestrel
