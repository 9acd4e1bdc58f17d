#pragma once
// Which running processes count as the user's, and the executable each one stands for. The exchange
// server's wait lasts as long as one of these carries its file name.
#include <cstdint>
#include <optional>
#include <string>

namespace terminals {

// What the system told about one process.
struct ProcessFacts {
  std::optional<std::uint32_t> session;  // none when the system does not say
  bool opened = false;                   // it could be opened for querying
  enum class Owner { Unknown, Caller, Other } owner = Owner::Unknown;
  std::u16string full_path;  // empty when the system does not give it
  std::u16string file_name;  // the bare file name from the process list
};

// The executable of a process that counts as the caller's, or nothing. Another session (another
// user of a terminal server) or another owner leaves it out, and so does a process that cannot be
// opened; an owner or session the system does not tell does not. The full path where the system
// gives it, the bare file name otherwise.
std::optional<std::u16string> ExecutableOfUsersProcess(const ProcessFacts& process,
                                                       std::optional<std::uint32_t> caller_session);

}  // namespace terminals
