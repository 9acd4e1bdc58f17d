#pragma once
// One exchange at a time per exchange folder. A job of either program holds the folder's lock
// from its first file to its end; a second job, from any process, is refused at once and touches
// no file. The system frees a lock whose holders have all ended, so a killed host or server never
// leaves the folder closed. The programs reach the lock through this port; the Windows shell
// implements it with a file in the folder that only one handle may have open.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace common {

// The lock's file in the exchange folder; it is there only while someone holds the lock.
inline constexpr char16_t kExchangeLockFileName[] = u"exchange.lock";

// The text a refused job ends with, naming the folder.
std::u16string ExchangeBusyText(std::u16string_view folder);

// `folder` with one trailing backslash, the lock's file in it.
std::u16string ExchangeLockPath(std::u16string_view folder);

class ExchangeLock {
 public:
  virtual ~ExchangeLock() = default;  // releases this holder's share of the lock
  // Lets the process hold the lock as well until it ends, so that a server outliving its starter
  // still keeps the folder; false when the system refused (the starter's hold stays).
  virtual bool ShareWith(std::uint32_t process_id) = 0;
};

struct LockAttempt {
  // Unwritable: the user may not create files in the folder (a read-only folder or disk), so no
  // job could run there anyway.
  enum class Result { Taken, Busy, Unwritable, Failed } result = Result::Failed;
  std::unique_ptr<ExchangeLock> lock;  // with Taken
  std::u16string problem;              // with Unwritable and Failed: the system's reason
};

class ExchangeLocks {
 public:
  virtual ~ExchangeLocks() = default;
  // Never waits: Busy when another holder has the folder.
  virtual LockAttempt TryLock(const std::u16string& folder) = 0;
};

// The text of a job that cannot start because the folder refuses new files.
std::u16string ExchangeFolderUnwritableText(std::u16string_view folder, std::u16string_view problem);

// Takes the lock of `folder` or gives the Russian text of why not (busy, a folder that refuses
// files, or the system's reason).
struct FolderLockOrText {
  std::unique_ptr<ExchangeLock> lock;
  bool busy = false;
  bool unwritable = false;  // the folder refuses new files
  std::u16string text;      // when there is no lock
};
FolderLockOrText LockExchangeFolder(ExchangeLocks& locks, const std::u16string& folder);

}  // namespace common
