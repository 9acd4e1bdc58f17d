// Kestrel.exe opens files that are not SQLite databases (the SQL Server Compact files of Windows
// terminals) through ADO. This file is linked into the program itself, so its registration runs
// before the program starts.
#include "kestrel/conversion/AdoDatabase_win.h"

namespace kestrel::conversion {
namespace {

const bool registered = [] {
  SetForeignDatabaseEngine([](const std::filesystem::path& file, const std::u16string& password) {
    return OpenAdoDatabase(file, password);
  });
  return true;
}();

}  // namespace
}  // namespace kestrel::conversion
