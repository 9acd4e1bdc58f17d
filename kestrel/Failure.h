#pragma once
// A failure with a text for the operator. Operations throw it for what they do not handle
// themselves; the caller shows the text in an error box.
#include <stdexcept>
#include <string>

namespace kestrel {

class Failure : public std::runtime_error {
 public:
  explicit Failure(std::u16string text);
  const std::u16string& text() const noexcept { return text_; }

 private:
  std::u16string text_;
};

// The text of the exception being handled now; call only inside a catch block.
std::u16string CurrentExceptionText();

}  // namespace kestrel
