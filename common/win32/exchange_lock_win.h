#pragma once
// The exchange folder's lock on Windows: the folder's lock file opened with no sharing at all, so
// that one handle of one file object holds it. The system closes a dead process's handles, so the
// lock of a killed holder is free again at once; the file goes with the last handle. A file in the
// folder, rather than a named kernel object, is the same lock however the folder is spelled (short
// names, letter case, a mapped drive) and for every session that reaches it.
#include "common/exchange_lock.h"

namespace common::win32 {

class WindowsExchangeLocks final : public common::ExchangeLocks {
 public:
  common::LockAttempt TryLock(const std::u16string& folder) override;
};

// The system's text for an error code, without its line break; empty when it has none.
std::u16string SystemErrorText(unsigned long code);

}  // namespace common::win32
