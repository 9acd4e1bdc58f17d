#include "kestrel/LaunchSettings.h"

#include <cstdint>

#include "common/files.h"
#include "common/ini.h"
#include "common/job_file.h"
#include "common/text.h"
#include "kestrel/Failure.h"

namespace kestrel {
namespace {

// config.ini with the run's job file over it: a key the job names is the job's.
class LaunchSource {
 public:
  LaunchSource(const common::IniFile& config, std::vector<common::JobSetting> job)
      : config_(config), job_(std::move(job)) {}
  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const {
    for (const common::JobSetting& s : job_)
      if (common::EqualsNoCase(s.section, section) && common::EqualsNoCase(s.key, key)) return s.value;
    return config_.Find(section, key);
  }
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const {
    const auto value = Find(section, key);
    return value ? common::ParseWholeNumber(*value).value_or(fallback) : fallback;
  }

 private:
  const common::IniFile& config_;
  std::vector<common::JobSetting> job_;
};

// Keys whose value is an unsigned byte: the number read is taken modulo 256.
std::uint8_t ReadByte(const LaunchSource& ini, std::u16string_view section, std::u16string_view key,
                      std::int32_t fallback) {
  return static_cast<std::uint8_t>(ini.ReadInteger(section, key, fallback));
}

bool ReadByteFlag(const LaunchSource& ini, std::u16string_view section, std::u16string_view key,
                  std::int32_t fallback) {
  return ReadByte(ini, section, key, fallback) == 1;
}

// Keys compared as whole numbers: 257 is not 1 here.
bool ReadWholeFlag(const LaunchSource& ini, std::u16string_view section, std::u16string_view key) {
  return ini.ReadInteger(section, key, 0) == 1;
}

std::u16string ReadPassword(const common::IniFile& ini) {
  auto value = ini.Find(u"database", u"password");
  if (!value || value->empty()) return kDefaultDatabasePassword;
  return *value;
}

// The job file's settings; Failure when it is not a job file that can be trusted.
std::vector<common::JobSetting> ReadJobFile(Files& files, const std::u16string& job_file, Log& log) {
  const FileContents read = job_file.empty() ? FileContents{} : files.ReadAll(common::ToPath(job_file));
  std::u16string problem;
  if (read.status != ReadStatus::kRead) {
    problem = u"Не удалось прочитать файл задания " + (job_file.empty() ? u"(не указан)" : job_file);
  } else {
    common::JobFileRead job = common::ParseJobFile(read.bytes);
    if (job.settings) {
      log.WriteLog(u"Задание запуска из файла " + job_file);
      return std::move(*job.settings);
    }
    problem = u"Файл задания " + job_file + u" повреждён (" + job.problem + u")";
  }
  log.WriteLog(problem);
  throw Failure(problem);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& word = arguments[i];
    if (common::EqualsNoCase(word, common::kManualSwitch)) {
      line.manual = true;
    } else if (common::EqualsNoCase(word, common::kJobSwitch)) {
      line.job_file = i + 1 < arguments.size() ? arguments[++i] : std::u16string();
    } else {
      line.unknown.push_back(word);
    }
  }
  return line;
}

LaunchSettings ReadLaunchSettings(Files& files, const std::filesystem::path& executable, Log& log,
                                  const std::optional<std::u16string>& job_file) {
  LaunchSettings settings;
  const auto folder = executable.parent_path();
  const auto config_path = folder / u"config.ini";
  const FileContents config = files.ReadAll(config_path);
  if (config.status == ReadStatus::kMissing && !job_file) {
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
  std::vector<common::JobSetting> job;
  if (job_file) {
    job = ReadJobFile(files, *job_file, log);
    settings.params.lock_held = true;
  }
  settings.config_found = true;
  LaunchParameters& p = settings.params;
  p.program_folder = common::FromPath(folder) + static_cast<char16_t>(std::filesystem::path::preferred_separator);
  log.WriteLog(u"Чтение параметров запуска");

  const common::IniFile config_ini(config_path, config.bytes);
  const LaunchSource ini(config_ini, std::move(job));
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
  settings.database_password = ReadPassword(config_ini);
  return settings;
}

}  // namespace kestrel
