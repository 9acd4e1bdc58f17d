#pragma once
// The environment's database port: how a run opens the terminal database. The database itself is
// the conversion's (kestrel/conversion/Database.h); it is only named here, so that the environment
// does not depend on the conversion that it is handed to.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kestrel::conversion {

class Database;

using DatabaseOpener =
    std::function<std::unique_ptr<Database>(const std::filesystem::path& file, const std::u16string& password)>;

}  // namespace kestrel::conversion
