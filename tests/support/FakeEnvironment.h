#pragma once
// A test double of the exchange server's surroundings: records every dialog and progress call,
// answers questions from a script, and keeps the main window's controls as plain fields.
#include <deque>
#include <string>
#include <vector>

#include "kestrel/Environment.h"

namespace kestrel::testing {

struct Dialog {
  enum Kind { Message, Error, Question, ErrorQuestion } kind;
  std::u16string text;
};

struct ProgressRecord {
  std::vector<std::int64_t> bar1, bar2;  // every position set
  std::int64_t bar1_max = 100, bar2_max = 100;
  bool shown = false;
  bool destroyed = false;
};

class FakeProgressWindow : public ProgressWindow {
 public:
  explicit FakeProgressWindow(ProgressRecord& record) : r_(record) {}
  ~FakeProgressWindow() override { r_.destroyed = true; }
  void SetBar1Max(std::int64_t max) override { r_.bar1_max = max; }
  void SetBar1(std::int64_t p) override { r_.bar1.push_back(p); }
  void SetBar2Max(std::int64_t max) override { r_.bar2_max = max; }
  void SetBar2(std::int64_t p) override { r_.bar2.push_back(p); }
  void Show() override { r_.shown = true; }

 private:
  ProgressRecord& r_;
};

class FakeUi : public Ui {
 public:
  std::vector<Dialog> dialogs;
  std::deque<bool> answers;  // for Question and ErrorQuestion, in order; No when it runs out
  std::deque<ProgressRecord> progress;  // one per window created (deque: stable addresses)

  void Message(const std::u16string& t) override { dialogs.push_back({Dialog::Message, t}); }
  void Error(const std::u16string& t) override { dialogs.push_back({Dialog::Error, t}); }
  bool Question(const std::u16string& t) override { return Ask(Dialog::Question, t); }
  bool ErrorQuestion(const std::u16string& t) override { return Ask(Dialog::ErrorQuestion, t); }
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override {
    progress.emplace_back();
    return std::make_unique<FakeProgressWindow>(progress.back());
  }

 private:
  bool Ask(Dialog::Kind kind, const std::u16string& t) {
    dialogs.push_back({kind, t});
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
};

class FakeEnvironment : public Environment {
 public:
  LaunchParameters params;
  CheckBoxes boxes;
  std::u16string edit2;
  std::vector<std::u16string> memo2;
  std::u16string password = kDefaultDatabasePassword;
  common::LocalDateTime now{2026, 12, 3, 14, 5, 9};
  // The steady clock moves on by this much at every reading.
  std::chrono::milliseconds tick_step{1000};
  mutable std::chrono::milliseconds ticks{0};
  FakeUi fake_ui;
  int end_requests = 0;

  const LaunchParameters& Params() const override { return params; }
  CheckBoxes Boxes() const override { return boxes; }
  std::u16string DeviceFolderText() const override { return edit2; }
  void AppendMemo2(const std::u16string& line) override { memo2.push_back(line); }
  std::u16string DatabasePassword() const override { return password; }
  common::LocalDateTime Now() const override { return now; }
  std::chrono::milliseconds Ticks() const override { return ticks += tick_step; }
  Ui& ui() override { return fake_ui; }
  void RequestEnd() override { ++end_requests; }
};

}  // namespace kestrel::testing
