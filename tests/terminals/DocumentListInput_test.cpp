#include "terminals/exchange/DocumentListInput.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

TEST(DocumentListInput, EachActionClosesWithTheRightChoice) {
  using A = DocumentListAction;
  const DocumentListDecision stays{false, std::nullopt}, nothing{true, std::nullopt}, second{true, 1};
  const struct {
    A action;
    std::optional<std::size_t> selected;
    DocumentListDecision expected;
  } cases[] = {
      {A::DoubleClick, 1, second},       {A::DoubleClick, std::nullopt, stays},
      {A::Enter, 1, second},             {A::Enter, std::nullopt, stays},
      {A::Escape, 1, nothing},           {A::Escape, std::nullopt, nothing},
      {A::SystemClose, 1, second},       {A::SystemClose, std::nullopt, nothing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideDocumentList(c.action, c.selected), c.expected)
        << static_cast<int>(c.action) << " with " << (c.selected ? "a" : "no") << " selection";
}

}  // namespace
}  // namespace terminals
