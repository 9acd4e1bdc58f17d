#pragma once
// The terminal database over ADO and the SQL Server Compact 3.5 provider, bound late through
// IDispatch on "ADODB.Connection" and "ADODB.Command".
#include <windows.h>
#include <oaidl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/win32/com_ptr.h"
#include "kestrel/conversion/AdoRules.h"
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {

// Makes a new automation object by its programmatic name; tests hand in their own objects.
using AutomationFactory = std::function<common::win32::ComPtr<IDispatch>(const wchar_t* prog_id)>;

// The registered class of that name, in process or out of it.
common::win32::ComPtr<IDispatch> CreateRegisteredObject(const wchar_t* prog_id);

std::unique_ptr<Database> OpenAdoDatabase(const std::filesystem::path& file, const std::u16string& password,
                                          const AutomationFactory& create = CreateRegisteredObject);

}  // namespace kestrel::conversion
