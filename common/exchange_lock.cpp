#include "common/exchange_lock.h"

namespace common {
namespace {

std::u16string WithBackslash(std::u16string_view folder) {
  std::u16string f(folder);
  if (!f.empty() && f.back() != u'\\' && f.back() != u'/') f += u'\\';
  return f;
}

}  // namespace

std::u16string ExchangeBusyText(std::u16string_view folder) {
  return u"В папке обмена " + WithBackslash(folder) +
         u" уже выполняется обмен с ТСД. Дождитесь его окончания и повторите.";
}

std::u16string ExchangeFolderUnwritableText(std::u16string_view folder, std::u16string_view problem) {
  std::u16string text = u"Нет права на запись в папку обмена " + WithBackslash(folder);
  if (!problem.empty()) text += u" (" + std::u16string(problem) + u")";
  return text + u": обмен с ТСД не начат. Проверьте права на папку и место на диске.";
}

std::u16string ExchangeLockPath(std::u16string_view folder) { return WithBackslash(folder) + kExchangeLockFileName; }

FolderLockOrText LockExchangeFolder(ExchangeLocks& locks, const std::u16string& folder) {
  LockAttempt attempt = locks.TryLock(folder);
  switch (attempt.result) {
    case LockAttempt::Result::Taken:
      if (attempt.lock) return {std::move(attempt.lock), false, false, {}};
      break;
    case LockAttempt::Result::Busy: return {nullptr, true, false, ExchangeBusyText(folder)};
    case LockAttempt::Result::Unwritable: return {nullptr, false, true, ExchangeFolderUnwritableText(folder, attempt.problem)};
    case LockAttempt::Result::Failed: break;
  }
  std::u16string text = u"Не удалось занять папку обмена " + WithBackslash(folder) + u" для обмена с ТСД";
  if (!attempt.problem.empty()) text += u": " + attempt.problem;
  return {nullptr, false, false, text + u"."};
}

}  // namespace common
