#pragma once
// The component's surroundings shared by every member: its folders, the driver settings in
// config.ini, the report file names and the component log log.txt.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/ini.h"
#include "terminals/Value.h"

namespace terminals {

// Fixed by the shell when the component is loaded; tests point them at their own folders.
// ComponentFolder and HostFolder end with a backslash, TempFolder does not.
void SetComponentFolder(std::u16string folder);
void SetHostFolder(std::u16string folder);
void SetTempFolder(std::u16string folder);
const std::u16string& ComponentFolder();
const std::u16string& HostFolder();
const std::u16string& TempFolder();

// The user's number format, read by the shell at load.
void SetUserNumberFormat(const NumberFormat& f);
const NumberFormat& UserNumberFormat();

// The system's ANSI code page, for every file the component writes or reads without a mark.
// The portable build uses Windows-1251; the shell installs the system's own conversion at load.
using AnsiEncoder = std::string (*)(std::u16string_view text);
using AnsiDecoder = std::u16string (*)(std::string_view bytes);
void SetAnsiCodec(AnsiEncoder encoder, AnsiDecoder decoder);
std::string EncodeSystemAnsi(std::u16string_view text);
std::u16string DecodeSystemAnsi(std::string_view bytes);

// The folder part of a module's path, with its trailing backslash: the path is cut at its first
// NUL, trimmed of blanks and control characters, and kept up to its last "\" (or ":").
std::u16string FolderOfPath(std::u16string_view path);
// A temporary folder as the system reports it, without its trailing backslash.
std::u16string WithoutTrailingBackslash(std::u16string_view folder);

// Report file of form n and the local file of Clear, both in TempFolder.
std::u16string ReportFileName(std::int32_t form_number);
std::u16string ClearFileName(std::int32_t form_number);

// "config.ini" in the given folder.
std::u16string ConfigFileIn(std::u16string_view folder);

// The general date and time of the system: short date, a blank, long time; the time is left
// out at midnight.
std::u16string FormatGeneralDateTime(const common::LocalDateTime& t);
std::u16string FormatDriverLogLine(const common::LocalDateTime& t, std::u16string_view message);

// Appends one line to ComponentFolder + "log.txt" (ANSI, CR LF); throws Error when the file can
// be neither appended to nor created.
void WriteDriverLog(std::u16string_view message);

// The driver settings as the settings dialog reads them.
struct DialogSettings {
  std::u16string name = u"Terminals";
  std::int32_t port_number = 1;
  std::int32_t baud_rate = 115200;
  std::int32_t parity = 0;
  std::int32_t data_bits = 8;
  double stop_bits = 1;
  double time_out = 2000;
  std::int32_t device_enabled = 0;  // 0: the box "Устройство включено" is ticked
  std::uint8_t fields_count = 3;
  std::int32_t field[4] = {1, 2, 3, 4};  // Field1 .. Field4
  std::int32_t field_shtrih_size = 13;
  std::int32_t with_float = 0;
};

// The driver settings as the link initialisation reads them.
struct LinkSettings {
  std::int32_t port_number = 3;
  std::int32_t baud_rate = 115200;
  std::int32_t field_shtrih_size = 13;
  std::int32_t with_float = 0;
  std::int32_t in_form_number = 0;
  std::uint8_t out_fields_count = 2;
};

DialogSettings ReadDialogSettings(const common::IniFile& ini, const NumberFormat& f);
LinkSettings ReadLinkSettings(const common::IniFile& ini);

// A floating-point setting written with the user's decimal separator; the default when it is
// missing or no number.
double ReadFloatSetting(const common::IniFile& ini, std::u16string_view section, std::u16string_view key,
                        double fallback, const NumberFormat& f);

}  // namespace terminals
