#pragma once
// A dialog double for benchmarks: keeps the texts of the dialogs shown (there are few), answers
// every question No, and has progress windows that record nothing, so that measuring a run of a
// hundred thousand lines measures the run and not the double.
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "kestrel/Ui.h"

namespace kestrel::testing {

class QuietProgress : public ProgressWindow {
 public:
  void SetBar1Max(std::int64_t) override {}
  void SetBar1(std::int64_t) override {}
  void SetBar2Max(std::int64_t) override {}
  void SetBar2(std::int64_t) override {}
  void Show() override {}
};

class QuietUi : public Ui {
 public:
  std::vector<std::u16string> shown;

  void Message(const std::u16string& t) override { shown.push_back(t); }
  void Error(const std::u16string& t) override {
    shown.push_back(t);
    std::fprintf(stderr, "error: %s\n", common::ToUtf8(t).c_str());
  }
  bool Question(const std::u16string& t) override { return shown.push_back(t), false; }
  bool ErrorQuestion(const std::u16string& t) override { return shown.push_back(t), false; }
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override { return std::make_unique<QuietProgress>(); }
};

}  // namespace kestrel::testing
