#pragma once
// TFHelp: the borderless, always-on-top progress window of the conversion and the transfers.
#include <windows.h>

#include "common/win32/window_form.h"
#include "kestrel/BarScale.h"
#include "kestrel/Ui.h"

namespace kestrel {

class HelpWindow final : public ProgressWindow {
 public:
  explicit HelpWindow(HWND owner);
  void SetBar1Max(std::int64_t max) override;
  void SetBar1(std::int64_t position) override;
  void SetBar2Max(std::int64_t max) override;
  void SetBar2(std::int64_t position) override;
  void Show() override;

 private:
  void SetMax(const wchar_t* bar, BarScale& scale, std::int64_t max);
  void SetPosition(const wchar_t* bar, const BarScale& scale, std::int64_t position);

  common::win32::Form form_;
  BarScale bar1_, bar2_;
};

}  // namespace kestrel
