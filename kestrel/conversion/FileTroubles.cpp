#include "kestrel/conversion/FileTroubles.h"

namespace kestrel::conversion {

std::u16string FileTroubleText(Rejection kind, std::u16string_view file, std::u16string_view detail) {
  const std::u16string name(file);
  std::u16string text;
  switch (kind) {
    case Rejection::kNoSpace:
      text = u"Недостаточно места на диске для файла " + name + u". Освободите место на диске и повторите.";
      break;
    case Rejection::kReadOnly:
      text = u"Нет права на запись в файл " + name +
             u" или в его папку (файл или папка только для чтения). Проверьте права на папку обмена.";
      break;
    case Rejection::kBusy:
      text = u"Файл " + name + u" занят другой программой. Закройте её и повторите.";
      break;
    case Rejection::kDamaged:
      text = u"Файл " + name + u" повреждён или не является базой данных ТСД.";
      break;
    case Rejection::kRunLost:
      text = u"Загрузка в файл " + name + u" прервана базой данных.";
      break;
    case Rejection::kOther:
    case Rejection::kIntegrity:
      text = u"Ошибка в файле " + name + u".";
      break;
  }
  // The run changed nothing in the file, which the operator may rely on; a damaged one stays damaged.
  if (kind != Rejection::kDamaged) text += u" Прежняя база данных сохранена.";
  if (!detail.empty()) {
    text += u"\r\n";
    text += detail;
  }
  return text;
}

Rejection TroubleOf(FileFault fault) {
  switch (fault) {
    case FileFault::kNoSpace: return Rejection::kNoSpace;
    case FileFault::kDenied: return Rejection::kReadOnly;
    case FileFault::kInUse: return Rejection::kBusy;
    case FileFault::kNone:
    case FileFault::kMissing:
    case FileFault::kOther: break;
  }
  return Rejection::kOther;
}

}  // namespace kestrel::conversion
