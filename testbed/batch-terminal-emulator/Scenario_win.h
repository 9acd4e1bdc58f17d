#pragma once
// The scenario of the emulated terminal, a small text file named by the environment variable
// BATCH_TERMINAL_SCENARIO (UTF-8, one instruction a line, "#" starts a comment):
//
//   terminal-folder PATH       the terminal's files: a queued receive takes PATH\<terminal file>
//   calls PATH                 every call the control receives is appended there, one line each
//   time-date N                the answer of AddGetTerminalTimeDate (default 1)
//   fail METHOD TEXT           METHOD raises an error with this description
//   after MS progress P        MS milliseconds after StartProtocol: OnProgress(P)
//   after MS status S TEXT     ... OnStatusInformation(S, TEXT)
//   after MS deliver           ... the queued files the terminal holds are copied to the PC
//   after MS deliver-half      ... only the first half of each such file is written, as when a
//                              transfer breaks off
//   after MS crash             ... the process that hosts the control ends at once
//   after MS hang              ... the thread that hosts the control stops answering for 2 minutes
//   every MS until MS progress P   OnProgress(P) at each multiple of the first MS up to the second
#include <windows.h>

#include <string>
#include <vector>

namespace batch_terminal_emulator {

struct Step {
  DWORD at_ms = 0;
  enum Kind { Progress, Status, Deliver, DeliverHalf, Crash, Hang } kind = Progress;
  int value = 0;
  std::wstring text;
};

struct Scenario {
  std::wstring terminal_folder;
  std::wstring calls_file;
  int time_date = 1;
  std::vector<std::pair<std::wstring, std::wstring>> failures;  // method, text
  std::vector<Step> steps;  // in time order
};

// The scenario of BATCH_TERMINAL_SCENARIO; an empty one when the variable or the file is missing.
Scenario LoadScenario();

}  // namespace batch_terminal_emulator
