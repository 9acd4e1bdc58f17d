#include "kestrel/conversion/ConnectionString.h"

#include "common/text.h"

namespace kestrel::conversion {
namespace {

std::u16string Value(std::u16string_view value) {
  const bool plain = value.find_first_of(u";\"'") == std::u16string_view::npos &&
                     (value.empty() || (value.front() > u' ' && value.back() > u' '));
  if (plain) return std::u16string(value);
  std::u16string quoted(1, u'"');
  for (char16_t c : value) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

}  // namespace

std::u16string BuildConnectionString(std::u16string_view data_source, std::u16string_view password) {
  std::u16string s;
  s.append(u"Provider=").append(kProvider).append(u";");
  s.append(u"Data Source=").append(Value(data_source)).append(u";");
  s.append(u"Mode=ReadWrite;");
  s.append(u"SSCE:Max Buffer Size=4096;");
  s.append(u"SSCE:Database Password=").append(Value(password)).append(u";");
  s.append(u"SSCE:Encrypt Database=False;");
  s.append(u"SSCE:Default Lock Escalation=100;");
  s.append(u"SSCE:Temp File Directory=\"\";");
  s.append(u"SSCE:Default Lock Timeout=5000;");
  s.append(u"SSCE:AutoShrink Threshold=60;");
  s.append(u"SSCE:Flush Interval=10;");
  s.append(u"SSCE:Test Callback Pointer=0;");
  s.append(u"SSCE:Max Database Size=256;");
  s.append(u"SSCE:Temp File Max Size=128;");
  s.append(u"SSCE:Encryption Mode=0;");
  return s;
}

std::u16string MaskPassword(std::u16string text, std::u16string_view password) {
  if (!password.empty()) common::ReplaceAll(text, password, u"***");
  return text;
}

}  // namespace kestrel::conversion
