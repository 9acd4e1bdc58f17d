#include "testbed/host-emulator/ScriptValue.h"

#include <charconv>

#include "common/text.h"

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

bool ParseValue(const std::string& word, ScriptValue& out) {
  out = ScriptValue{};
  if (word == "empty") return true;
  if (word == "null") {
    out.kind = ScriptValue::Kind::Null;
    return true;
  }
  if (word.size() < 2 || word[1] != ':') return false;
  const std::string body = word.substr(2);
  switch (word[0]) {
    case 'i': {
      std::int32_t value = 0;
      const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
      if (ec != std::errc() || end != body.data() + body.size()) return false;
      out = ScriptValue::Int(value);
      return true;
    }
    case 'r': {
      double value = 0;
      const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
      if (ec != std::errc() || end != body.data() + body.size()) return false;
      out = ScriptValue::Real(value);
      return true;
    }
    case 'b':
      if (body != "true" && body != "false") return false;
      out = ScriptValue::Bool(body == "true");
      return true;
    case 's': out = ScriptValue::Text(common::FromUtf8(body)); return true;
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

std::string Describe(const ScriptValue& v) {
  switch (v.kind) {
    case ScriptValue::Kind::Empty: return "EMPTY";
    case ScriptValue::Kind::Null: return "NULL";
    case ScriptValue::Kind::Int: return "I4 " + std::to_string(v.integer);
    case ScriptValue::Kind::Real: {
      char buf[64];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.real);
      return "R8 " + std::string(buf, ec == std::errc() ? end : buf);
    }
    case ScriptValue::Kind::Bool: return v.boolean_odd ? "BOOL other" : v.boolean ? "BOOL true" : "BOOL false";
    case ScriptValue::Kind::Text: return "BSTR " + Quote(v.text);
    case ScriptValue::Kind::Other: return v.other;
  }
  return v.other;
}

}  // namespace host_emulator
