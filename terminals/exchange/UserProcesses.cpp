#include "terminals/exchange/UserProcesses.h"

namespace terminals {

std::optional<std::u16string> ExecutableOfUsersProcess(const ProcessFacts& process,
                                                       std::optional<std::uint32_t> caller_session) {
  if (caller_session && process.session && *process.session != *caller_session) return std::nullopt;
  if (!process.opened || process.owner == ProcessFacts::Owner::Other) return std::nullopt;
  return process.full_path.empty() ? process.file_name : process.full_path;
}

}  // namespace terminals
