#include "testbed/host-emulator/ScriptValues_win.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "common/win32/com_bstr.h"

namespace host_emulator {

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (quoted) {
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word += line[i + 1];
          i += 2;
          continue;
        }
        if (c == '"') quoted = false;
        else word += c;
      } else {
        if (c == ' ' || c == '\t' || c == '\r') break;
        if (c == '"') quoted = true;
        else word += c;
      }
      ++i;
    }
    words.push_back(word);
  }
  return words;
}

bool ParseValue(const std::string& word, VARIANT* out) {
  VariantInit(out);
  if (word == "empty") return true;
  if (word == "null") {
    V_VT(out) = VT_NULL;
    return true;
  }
  if (word.size() < 2 || word[1] != ':') return false;
  const std::string body = word.substr(2);
  switch (word[0]) {
    case 'i': {
      long value = 0;
      const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
      if (ec != std::errc() || end != body.data() + body.size()) return false;
      V_VT(out) = VT_I4;
      V_I4(out) = value;
      return true;
    }
    case 'r': {
      double value = 0;
      const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
      if (ec != std::errc() || end != body.data() + body.size()) return false;
      V_VT(out) = VT_R8;
      V_R8(out) = value;
      return true;
    }
    case 'b':
      if (body != "true" && body != "false") return false;
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = body == "true" ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case 's':
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = common::win32::Bstr(common::FromUtf8(body)).Detach();
      return true;
    default: return false;
  }
}

std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  for (char c : common::ToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

std::string DescribeVariant(const VARIANT& v) {
  char buf[64];
  switch (V_VT(&v)) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I4: return "I4 " + std::to_string(V_I4(&v));
    case VT_R8: {
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V_R8(&v));
      return "R8 " + std::string(buf, ec == std::errc() ? end : buf);
    }
    case VT_BOOL: return V_BOOL(&v) == VARIANT_TRUE ? "BOOL true" : V_BOOL(&v) == VARIANT_FALSE ? "BOOL false" : "BOOL other";
    case VT_BSTR: return "BSTR " + Quote(common::win32::FromBstr(V_BSTR(&v)));
    default: std::snprintf(buf, sizeof buf, "VT %u", static_cast<unsigned>(V_VT(&v))); return buf;
  }
}

}  // namespace host_emulator
