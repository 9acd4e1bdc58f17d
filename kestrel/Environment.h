#pragma once
// One environment per run of the exchange server: the ports through which its operations reach
// the outside world (dialogs, clock, log, local files, device link, database, main window),
// handed explicitly to the dispatch, the conversion and the transfers. The program builds it from
// the real things; tests build it from doubles, and a fault-injecting double can fail any call on
// demand. What the main window's controls hold reaches the operations as plain values (JobInputs).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "common/datetime.h"
#include "common/exchange_lock.h"
#include "kestrel/Clock.h"
#include "kestrel/DatabaseOpener.h"
#include "kestrel/Files.h"
#include "kestrel/Log.h"
#include "kestrel/RemoteApi.h"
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
  bool update_goods = false;  // [exportparams] update: goods records add to and update the goods there
  bool showmsg = true;
  bool formatout = true;
  bool lock_held = false;  // the component that started this run holds the exchange folder's lock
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

// What an operation takes from the main window when it starts: the launch parameters as read,
// the check boxes and the device folder field Edit2 as they are now, and the database password.
struct JobInputs {
  LaunchParameters params;
  CheckBoxes boxes;
  std::u16string device_folder;
  std::u16string database_password = kDefaultDatabasePassword;
};

// The main window as the operations change it.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void AppendMemo2(const std::u16string& line) = 0;
  // Asks the message loop to stop; made before the loop runs, it ends the program at once.
  virtual void RequestEnd() = 0;
};

class Environment {
 public:
  struct Ports {
    Ui* ui = nullptr;
    const Clock* clock = nullptr;
    Log* log = nullptr;
    Files* files = nullptr;
    RemoteApi* remote_api = nullptr;
    LinkWaits* link_waits = nullptr;
    conversion::DatabaseOpener open_database;
    MainWindow* window = nullptr;
    common::ExchangeLocks* locks = nullptr;  // one exchange per exchange folder
  };

  explicit Environment(Ports ports) : ports_(std::move(ports)) {}
  virtual ~Environment() = default;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  Ui& ui() const { return *ports_.ui; }
  const Clock& clock() const { return *ports_.clock; }
  DeviceLink link() const { return {*ports_.remote_api, *ports_.link_waits}; }
  // The waits alone, for a wait on an outside party that needs no link to the terminal.
  LinkWaits& waits() const { return *ports_.link_waits; }
  MainWindow& window() const { return *ports_.window; }
  Log& log() const { return *ports_.log; }
  Files& files() const { return *ports_.files; }
  common::ExchangeLocks& locks() const { return *ports_.locks; }

  void WriteLog(const std::u16string& message) const { ports_.log->WriteLog(message); }
  common::LocalDateTime Now() const { return ports_.clock->Now(); }
  // Called as a function: (file, password) opens the terminal database.
  const conversion::DatabaseOpener& database_opener() const { return ports_.open_database; }

  // An operation that fails notes why, in the words its box used; the job that ran it logs the
  // reason when it closes, for the program that started the run. The latest note counts.
  void NoteFailure(std::u16string reason) { failure_note_ = std::move(reason); }
  std::u16string TakeFailureNote() { return std::exchange(failure_note_, std::u16string()); }

 protected:
  Ports& ports() { return ports_; }  // for doubles that change a port

 private:
  Ports ports_;
  std::u16string failure_note_;
};

}  // namespace kestrel
