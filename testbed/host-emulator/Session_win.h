#pragma once
// A 1C session played on a created component object, through whichever technology made it: hand a goods table over, read
// a document as a report, and the operator's choice in the document list, made from a thread of
// the emulator while the component shows the list modally.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testbed/host-emulator/HostedObject.h"

namespace host_emulator {

// "upload FILE": the file holds one goods row per line (UTF-8), the four values separated by
// tabs; BeginDownLoadTable, AddInTable four times per row, DownLoadTable.
bool UploadTable(HostedObject& ext, const std::string& file, const Printer& print);

// "packets": the equipment library's goods upload. ROWS generated goods rows as the library's XML,
// cut into packets of SIZE; one packet goes as "last", more as "first", "regular"..., "last",
// through `method` (UploadTable) for `device`. The first false stops it, and the driver's
// GetLastError text is printed, as the library makes it the command's error; a failed call stops
// it without. With `send_last` false every packet after the first goes as "regular": the table
// stays open and nothing is sent, so that only the host's calls are timed.
bool UploadPackets(HostedObject& ext, long method, const ScriptValue& device, long rows,
                   long size, bool full_load, bool send_last, const Printer& print);

// "report": BeginReport, GetCountRecord, GetRecord until it answers 1 with each record's
// GetField 1..3 and Field1..Field3, EndReport.
bool ReadReport(HostedObject& ext, const Printer& print);

// "table N" / "floor N": 4 N calls of AddInTable with the values of N generated goods rows, or of
// a method that does nothing with a value of the same kind; prints the time they took.
bool TimeCalls(HostedObject& ext, bool table, long rows, const Printer& print);

// "choose ENTRY | close ENTRY | cancel": waits (up to a minute) for the document list of this
// process, saves its picture as documents.bmp, selects the entry (from 0) and double-clicks it,
// or closes the list by the system's close command. What it saw is printed by Report().
class DocumentChooser {
 public:
  enum class Action { DoubleClick, Close, Cancel };
  DocumentChooser(Action action, long entry);
  ~DocumentChooser();
  // Waits for the thread and gives what it saw: the entries and what it did.
  std::vector<std::string> Report();

 private:
  void Run();
  Action action_;
  long entry_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

}  // namespace host_emulator
