#include "terminals/driver/GoodsExchangeFile.h"

#include "common/text.h"
#include "terminals/exchange/ComponentState.h"
#include "terminals/exchange/TableUpload.h"

namespace terminals::driver {
namespace {

bool CarriedByCodePage(char16_t c, const AnsiCodec& codec) {
  const char16_t one[] = {c};
  return codec.decode(codec.encode(std::u16string_view(one, 1))) == std::u16string_view(one, 1);
}

// The value as the exchange file can carry it; what was changed goes into `changes`.
std::u16string SafeValue(std::u16string_view value, const AnsiCodec& codec, std::u16string& changes) {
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
    } else if (c >= 0x80 && !CarriedByCodePage(c, codec)) {
      c = u'?';
      outside = true;
    }
  }
  if (separator) changes += u" \";\" заменена на \",\";";
  if (control) changes += u" перевод строки или управляющий символ заменён пробелом;";
  if (outside) changes += u" символ вне кодовой страницы заменён на \"?\";";
  return safe;
}

const std::u16string& InfoField2Of(const GoodsRecord& r, InfoField2Source source) {
  switch (source) {
    case InfoField2Source::Unit: return r.unit;
    case InfoField2Source::Characteristic: return r.characteristic;
    case InfoField2Source::Article: break;
  }
  return r.article;
}

}  // namespace

GoodsExchangeFile BuildGoodsExchangeFile(const std::vector<GoodsRecord>& records, InfoField2Source info_field2,
                                          const AnsiCodec& codec) {
  GoodsExchangeFile file;
  // A table of its own: the component's table of the host's AddInTable calls is left alone.
  ComponentState table;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const GoodsRecord& r = records[i];
    const std::u16string_view names[] = {u"штрихкод", u"наименование", u"цена", u"инф. поле 2"};
    const std::u16string* values[] = {&r.barcode, &r.name, &r.price, &InfoField2Of(r, info_field2)};
    for (int v = 0; v < 4; ++v) {
      std::u16string changes;
      const std::u16string safe = SafeValue(*values[v], codec, changes);
      if (!changes.empty()) {
        std::u16string ignored;
        const std::u16string barcode = SafeValue(r.barcode, codec, ignored);
        changes.pop_back();  // the last ";"
        file.log.push_back(u"Выгрузка: запись " + common::ToU16(static_cast<long long>(i + 1)) + u" (штрихкод \"" +
                           barcode + u"\"), " + std::u16string(names[v]) + u":" + changes);
      }
      AddValueToTable(table, safe);
    }
  }
  file.bytes = ExchangeFileBytes(table.Table, codec.encode);
  return file;
}

}  // namespace terminals::driver
