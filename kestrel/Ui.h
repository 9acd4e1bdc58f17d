#pragma once
// What the exchange server's operations show to the operator. The Windows shell implements it
// with real windows; tests use a double that records texts and answers from a script.
#include <cstdint>
#include <memory>
#include <string>

namespace kestrel {

// The progress window TFHelp: bar 1 "Конвертация данных", bar 2 "Передача данных".
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void SetBar1Max(std::int64_t max) = 0;
  virtual void SetBar1(std::int64_t position) = 0;
  virtual void SetBar2Max(std::int64_t max) = 0;
  virtual void SetBar2(std::int64_t position) = 0;
  virtual void Show() = 0;  // shows the window and paints it at once
};

class Ui {
 public:
  virtual ~Ui() = default;
  // A plain message box with OK.
  virtual void Message(const std::u16string& text) = 0;
  // An error box with OK.
  virtual void Error(const std::u16string& text) = 0;
  // A question box with Yes and No; true for Yes.
  virtual bool Question(const std::u16string& text) = 0;
  // An error dialog with Yes and No; true for Yes, false for No or closing it.
  virtual bool ErrorQuestion(const std::u16string& text) = 0;
  // A new progress window owned by the main window, not yet shown.
  virtual std::unique_ptr<ProgressWindow> CreateProgressWindow() = 0;
};

}  // namespace kestrel
