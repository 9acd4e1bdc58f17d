#pragma once
// The SQLite engine of the terminal database: the engine of Android terminal applications and of
// every test and demo here.
#include <filesystem>
#include <memory>

#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {

// Opens an existing SQLite file for reading and writing; never creates one.
std::unique_ptr<Database> OpenSqliteDatabase(const std::filesystem::path& file);

}  // namespace kestrel::conversion
