#pragma once
// A stand-in for ADO's Connection and Command automation objects, enough for the terminal
// database engine: it records what the engine sets and runs, and fails or answers as scripted.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/win32/com_ptr.h"

namespace fakeado {

struct BoundValue {
  long type = 0;        // the parameter's ADO type
  VARTYPE vt = VT_EMPTY;
  std::wstring text;    // the value as text: decimals with ".", dates as OLE day numbers
  long precision = -1;  // for numerics
  int scale = -1;
};

struct CommandRun {
  std::wstring sql;
  long options = 0;
  std::vector<BoundValue> values;
};

// A failure as the provider reports it: ADO's error text and code, and the provider's native
// number in the connection's Errors collection.
struct ProviderError {
  ProviderError() = default;
  ProviderError(std::wstring t, HRESULT c = E_FAIL, long n = 0) : text(std::move(t)), code(c), native(n) {}
  ProviderError(const wchar_t* t) : text(t) {}
  std::wstring text;  // empty: no failure
  HRESULT code = E_FAIL;
  long native = 0;
};

struct Script {
  // What the engine did.
  std::wstring connection_string;
  int opens = 0, closes = 0;
  int commands_created = 0;
  bool every_command_prepared = true;
  bool every_command_is_text = true;
  bool every_command_on_the_connection = true;
  std::vector<std::pair<std::wstring, long>> connection_executes;  // text, options
  std::vector<CommandRun> runs;
  int recordsets_open = 0;

  // What the provider answers.
  std::wstring open_error;                                     // Open fails with this text
  std::function<ProviderError(const CommandRun&)> run_error;  // a non-empty text fails the run
  std::map<std::wstring, std::pair<long, long>> documents;     // idout -> id, typedoc
  // Any other query: the texts of its rows' one field.
  std::function<std::vector<std::wstring>(const CommandRun&)> lookup;
  std::vector<CommandRun> queries;  // every query but the document lookups
};

// "ADODB.Connection" or "ADODB.Command" as the engine's factory asks for them.
common::win32::ComPtr<IDispatch> Create(Script& script, const wchar_t* prog_id);

}  // namespace fakeado
