#include "terminals/exchange/UserProcesses.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

using Owner = ProcessFacts::Owner;

TEST(UserProcesses, OnlyTheCallersProcessesCountAndNameTheirExecutable) {
  const std::u16string full = u"C:\\Обмен\\Kestrel.exe", bare = u"Kestrel.exe";
  struct Case {
    const char* what;
    ProcessFacts process;
    std::optional<std::uint32_t> caller_session;
    std::optional<std::u16string> counted_as;
  };
  const Case cases[] = {
      {"the caller's own", {1, true, Owner::Caller, full, bare}, 1, full},
      {"no full path: the bare name", {1, true, Owner::Caller, u"", bare}, 1, bare},
      {"another session", {2, true, Owner::Caller, full, bare}, 1, std::nullopt},
      {"another owner", {1, true, Owner::Other, full, bare}, 1, std::nullopt},
      {"cannot be opened", {1, false, Owner::Unknown, u"", bare}, 1, std::nullopt},
      {"owner not told", {1, true, Owner::Unknown, full, bare}, 1, full},
      {"its session not told", {std::nullopt, true, Owner::Caller, full, bare}, 1, full},
      {"the caller's session not told", {2, true, Owner::Caller, full, bare}, std::nullopt, full},
  };
  for (const Case& c : cases) EXPECT_EQ(ExecutableOfUsersProcess(c.process, c.caller_session), c.counted_as) << c.what;
}

}  // namespace
}  // namespace terminals
