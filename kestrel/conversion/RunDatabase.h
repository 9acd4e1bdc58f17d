#pragma once
// The terminal database as one run of the conversion writes it: whole or not at all. A load that
// clears goes into a copy beside the database, which replaces it only once the run is over; the
// engine holds the run in one transaction and need not protect the copy on the way, since a failed
// run throws it away. A load that keeps what is there runs in the database itself as one
// transaction where the engine can hold one (SQLite), since copying the whole file would cost more
// than the load; otherwise (ADO) it takes the copy too.
#include <filesystem>
#include <memory>
#include <string>

#include "kestrel/Environment.h"
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {

// A run killed while its engine folded the journal back into the file leaves the file with the
// journal beside it, and the file alone may lack what the journal holds: the engine makes it whole
// (only SQLite leaves such files). Throws ConversionError when it cannot.
void MakeDatabaseWhole(Environment& env, const std::filesystem::path& database);

class RunDatabase {
 public:
  // Opens the run's file; throws ConversionError with the operator's text when it cannot.
  RunDatabase(Environment& env, std::filesystem::path database, const std::u16string& password, bool clearing);
  // Unless Finish succeeded: drops what the run wrote and removes the copy.
  ~RunDatabase();
  RunDatabase(const RunDatabase&) = delete;
  RunDatabase& operator=(const RunDatabase&) = delete;

  Database& db() { return *db_; }
  // Makes the run take effect: commits, and puts the copy in the database's place.
  void Finish();

  // The name of the copy beside `database`.
  static std::filesystem::path CopyNameOf(const std::filesystem::path& database);

 private:
  [[noreturn]] void FailWith(FileFault fault, const std::u16string& what) const;
  void RemoveCopy() noexcept;

  Environment& env_;
  const std::filesystem::path database_;
  std::filesystem::path copy_;  // empty when the run writes the database itself
  std::unique_ptr<Database> db_;
  bool finished_ = false;
};

}  // namespace kestrel::conversion
