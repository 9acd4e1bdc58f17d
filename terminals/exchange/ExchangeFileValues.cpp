#include "terminals/exchange/ExchangeFileValues.h"

#include "common/text.h"

namespace terminals {

bool ExchangeFileValues::Carried(char16_t c) {
  // Asked once a character: a round trip through the codec costs more than the rest of the rule.
  if (carried_.empty()) carried_.assign(0x10000, 0);
  std::uint8_t& known = carried_[c];
  if (known == 0) {
    const char16_t one[] = {c};
    const std::u16string_view text(one, 1);
    known = codec_.decode(codec_.encode(text)) == text ? 1 : 2;
  }
  return known == 1;
}

std::u16string ExchangeFileValues::Safe(std::u16string_view value, std::u16string& changes) {
  std::u16string safe(value);
  bool separator = false, control = false, outside = false;
  for (std::size_t i = 0; i < safe.size(); ++i) {
    char16_t& c = safe[i];
    if (c == u';') {
      c = u',';
      separator = true;
    } else if (c < 0x20 || c == 0x7F) {
      c = u' ';
      control = true;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate pair is one character outside the code page: one "?" for the pair.
      const bool pair = c <= 0xDBFF && i + 1 < safe.size() && safe[i + 1] >= 0xDC00 && safe[i + 1] <= 0xDFFF;
      c = u'?';
      if (pair) safe.erase(i + 1, 1);
      outside = true;
    } else if (c >= 0x80 && !Carried(c)) {
      c = u'?';
      outside = true;
    }
  }
  if (separator) changes += u" \";\" заменена на \",\";";
  if (control) changes += u" перевод строки или управляющий символ заменён пробелом;";
  if (outside) changes += u" символ вне кодовой страницы заменён на \"?\";";
  return safe;
}

void ExchangeFileValues::MakeRowSafe(std::array<std::u16string, 4>& row, std::size_t number,
                                     std::vector<std::u16string>& log) {
  static constexpr std::u16string_view kNames[] = {u"штрихкод", u"наименование", u"цена", u"инф. поле 2"};
  const std::array<std::u16string, 4> given = row;
  for (std::size_t v = 0; v < row.size(); ++v) {
    std::u16string changes;
    row[v] = Safe(given[v], changes);
    if (changes.empty()) continue;
    std::u16string ignored;
    const std::u16string barcode = Safe(given[0], ignored);
    changes.pop_back();  // the last ";"
    log.push_back(u"Выгрузка: запись " + common::ToU16(static_cast<long long>(number)) + u" (штрихкод \"" + barcode +
                  u"\"), " + std::u16string(kNames[v]) + u":" + changes);
  }
}

}  // namespace terminals
