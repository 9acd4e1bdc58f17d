#pragma once
#include <stdexcept>
#include <string>

namespace kestrel::conversion {

// A failure of the conversion or of its database; the message is what the operator sees.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::u16string message);
  const std::u16string& message() const { return message_; }

 private:
  std::u16string message_;
};

}  // namespace kestrel::conversion
