#include "terminals/exchange/ProcessList_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>

#include "common/win32/kernel_handle.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/UserProcesses.h"

namespace terminals {
namespace {

using common::win32::KernelHandle;

// The user a process runs as; empty when its token cannot be read.
std::unique_ptr<BYTE[]> TokenUserOf(HANDLE process) {
  KernelHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.Put())) return nullptr;
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<BYTE[]>(size);
  if (!GetTokenInformation(token.Get(), TokenUser, buffer.get(), size, &size)) return nullptr;
  return buffer;
}

PSID SidOf(const std::unique_ptr<BYTE[]>& token_user) {
  return token_user ? reinterpret_cast<TOKEN_USER*>(token_user.get())->User.Sid : nullptr;
}

std::optional<std::uint32_t> SessionOf(DWORD process_id) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(process_id, &session)) return std::nullopt;
  return session;
}

}  // namespace

std::vector<std::u16string> UserProcessExecutables() {
  std::vector<std::u16string> executables;
  // A snapshot holds every process; no fixed-size list of identifiers can overflow.
  KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return executables;
  const auto me = TokenUserOf(GetCurrentProcess());
  const auto my_session = SessionOf(GetCurrentProcessId());

  std::wstring path(32768, L'\0');  // the longest path the system knows
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    ProcessFacts facts;
    facts.session = SessionOf(entry.th32ProcessID);
    facts.file_name = common::win32::FromWide(entry.szExeFile);
    KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    facts.opened = static_cast<bool>(process);
    if (process) {
      const auto owner = TokenUserOf(process.Get());
      if (SidOf(me) && SidOf(owner))
        facts.owner = EqualSid(SidOf(me), SidOf(owner)) ? ProcessFacts::Owner::Caller : ProcessFacts::Owner::Other;
      DWORD length = static_cast<DWORD>(path.size());
      if (QueryFullProcessImageNameW(process.Get(), 0, path.data(), &length))
        facts.full_path = common::win32::FromWide(std::wstring_view(path.data(), length));
    }
    if (auto executable = ExecutableOfUsersProcess(facts, my_session)) executables.push_back(std::move(*executable));
  }
  return executables;
}

}  // namespace terminals
