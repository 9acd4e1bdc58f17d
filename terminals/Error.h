#pragma once
// A failure raised inside the component: the text reaches the host's error log.
#include <exception>
#include <string>

namespace terminals {

class Error : public std::exception {
 public:
  explicit Error(std::u16string text) : text_(std::move(text)) {}
  const std::u16string& Text() const noexcept { return text_; }
  const char* what() const noexcept override { return "terminals::Error"; }

 private:
  std::u16string text_;
};

}  // namespace terminals
