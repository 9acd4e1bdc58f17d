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
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {

// Makes a new automation object by its programmatic name; tests hand in their own objects.
using AutomationFactory = std::function<common::win32::ComPtr<IDispatch>(const wchar_t* prog_id)>;

// The registered class of that name, in process or out of it.
common::win32::ComPtr<IDispatch> CreateRegisteredObject(const wchar_t* prog_id);

// ADO's numbers for the kinds of values and the way of running a statement.
inline constexpr long kAdVarWChar = 202, kAdNumeric = 131, kAdDBTimeStamp = 135;
inline constexpr long kAdParamInput = 1, kAdCmdText = 1, kAdExecuteNoRecords = 0x80;

// The provider's native number of an integrity rejection: a duplicate value in a unique index
// (SSCE_M_KEYDUPLICATE in its table of engine errors). Other rejections are known by the error's
// code DB_E_INTEGRITYVIOLATION.
inline bool IsIntegrityNativeError(long native) { return native == 25016; }

std::unique_ptr<Database> OpenAdoDatabase(const std::filesystem::path& file, const std::u16string& password,
                                          const AutomationFactory& create = CreateRegisteredObject);

}  // namespace kestrel::conversion
