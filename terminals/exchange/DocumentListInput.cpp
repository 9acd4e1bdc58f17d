#include "terminals/exchange/DocumentListInput.h"

namespace terminals {

DocumentListDecision DecideDocumentList(DocumentListAction action, std::optional<std::size_t> selected) {
  switch (action) {
    case DocumentListAction::DoubleClick:
    case DocumentListAction::Enter:
      if (!selected) return {};
      return {true, selected};
    case DocumentListAction::Escape: return {true, std::nullopt};
    case DocumentListAction::SystemClose: return {true, selected};
  }
  return {};
}

}  // namespace terminals
