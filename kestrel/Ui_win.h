#pragma once
// The operator dialogs as real windows: system message boxes and the progress window TFHelp.
#include <windows.h>

#include "kestrel/Ui.h"

namespace kestrel {

inline constexpr wchar_t kProgramTitle[] = L"Kestrel";

class WindowsUi final : public Ui {
 public:
  explicit WindowsUi(HWND owner) : owner_(owner) {}
  void Message(const std::u16string& text) override;
  void Error(const std::u16string& text) override;
  bool Question(const std::u16string& text) override;
  bool ErrorQuestion(const std::u16string& text) override;
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override;

 private:
  HWND owner_;
};

}  // namespace kestrel
