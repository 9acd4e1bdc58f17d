#pragma once
// What an operation of the exchange server reads and changes around it: the launch parameters,
// the main window's controls, the operator dialogs and the program's end request.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/datetime.h"
#include "kestrel/Ui.h"

namespace kestrel {

struct LaunchParameters {
  std::u16string program_folder;  // with trailing backslash; empty in manual mode
  std::u16string device_folder;   // [paths] tsd
  std::uint8_t operation_code = 1;
  bool norapi = false;
  bool noconvert = false;
  bool nordp = false;
  bool specprice = false;
  bool showmsg = true;
  bool formatout = true;
};

struct CheckBoxes {
  bool clear = false;  // clearChB
  bool nom = false;    // nomChB
  bool kontr = false;  // kontrChB
  bool wh = false;     // whChB
  bool user = false;   // userchb
  bool docs = false;   // docsChB
};

inline constexpr char16_t kDefaultDatabasePassword[] = u"mxqlbrwz";

class Environment {
 public:
  virtual ~Environment() = default;
  virtual const LaunchParameters& Params() const = 0;
  virtual CheckBoxes Boxes() const = 0;                // the check boxes as they are now
  virtual std::u16string DeviceFolderText() const = 0;  // the text of Edit2 now
  virtual void AppendMemo2(const std::u16string& line) = 0;
  virtual std::u16string DatabasePassword() const = 0;
  virtual common::LocalDateTime Now() const = 0;
  // A steady count of milliseconds, for pacing progress; only differences matter.
  virtual std::chrono::milliseconds Ticks() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  virtual Ui& ui() = 0;
  // Asks the message loop to stop; made before the loop runs, it ends the program at once.
  virtual void RequestEnd() = 0;
};

}  // namespace kestrel
