#pragma once
// Values as scripts write them and as the emulator prints them, the same for every technology
// the emulator speaks:
//   empty | null | i:12 | r:1.5 | b:true | s:text | s:"text with blanks"
#include <cstdint>
#include <string>
#include <vector>

namespace host_emulator {

struct ScriptValue {
  enum class Kind { Empty, Null, Int, Real, Bool, Text, Other };
  Kind kind = Kind::Empty;
  std::int32_t integer = 0;
  double real = 0;
  bool boolean = false;
  bool boolean_odd = false;  // a boolean that is neither the technology's true nor its false
  std::u16string text;
  std::string other;  // Other: the technology's own name of a type scripts do not write

  static ScriptValue Int(std::int32_t v) {
    ScriptValue s;
    s.kind = Kind::Int;
    s.integer = v;
    return s;
  }
  static ScriptValue Text(std::u16string v) {
    ScriptValue s;
    s.kind = Kind::Text;
    s.text = std::move(v);
    return s;
  }
  static ScriptValue Real(double v) {
    ScriptValue s;
    s.kind = Kind::Real;
    s.real = v;
    return s;
  }
  static ScriptValue Bool(bool v) {
    ScriptValue s;
    s.kind = Kind::Bool;
    s.boolean = v;
    return s;
  }
};

// A script line cut into words; a word in double quotes keeps its blanks; inside, \" and \\ escape.
std::vector<std::string> SplitWords(const std::string& line);

// False when the word is no value.
bool ParseValue(const std::string& word, ScriptValue& out);

// "I4 12", "R8 1.5", "BSTR \"text\"", "BOOL true", "EMPTY", "NULL", or the other type's name.
std::string Describe(const ScriptValue& v);

std::string Quote(const std::u16string& text);

}  // namespace host_emulator
