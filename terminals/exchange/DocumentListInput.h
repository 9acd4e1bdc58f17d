#pragma once
// What the operator's actions in the document list TFViewDocuments do: a double-click or Enter
// chooses the selected entry, Escape closes without a choice, the system's close command counts a
// selected entry as chosen.
#include <cstddef>
#include <optional>

namespace terminals {

enum class DocumentListAction { DoubleClick, Enter, Escape, SystemClose };

struct DocumentListDecision {
  bool close = false;
  std::optional<std::size_t> choice;  // only when it closes
  bool operator==(const DocumentListDecision&) const = default;
};

DocumentListDecision DecideDocumentList(DocumentListAction action, std::optional<std::size_t> selected);

}  // namespace terminals
