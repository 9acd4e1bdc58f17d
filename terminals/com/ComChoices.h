#pragma once
// Where the COM object answers its hosts otherwise than the member table does, and why. Every
// other answer of the COM object is the table's, as every answer of the Native API object is; a
// COM host of this component has always been answered so and reads the answers so. The choices:
//
// - the extension name (ComBaseName): the module's file name, not the class's fixed word;
// - the method count (ComMethodCount): the listed methods only, 16 of the component's 17;
// - the fixed answers below, given for any number and also before Init and after Done:
//   no member names by number, no parameter defaults, every method a function, no procedure calls.
//   GetInfo is no choice: both technologies give the interface version 2000, COM's host as text.
#include <cstdint>
#include <string>
#include <vector>

#include "terminals/AddInRules.h"
#include "terminals/MemberTable.h"
#include "terminals/Value.h"
#include "terminals/exchange/Environment.h"

namespace terminals {

// The name the classes are registered under and answer RegisterExtensionAs with: the module's
// file name up to its first "." (a copy named Scanner.dll is "Scanner", its driver
// "ScannerDriver"), the word its ProgID carries. A Native API host takes the class's fixed name
// from GetClassNames instead, whatever the file it unpacked the library into is called.
inline std::u16string ComBaseName(const Environment& env) { return env.ComponentName(); }

// GetNMethods: the component's COM hosts were told of 16 methods and find PayCardKazKom by name.
// (A Native API host lists the names by number, so it is told of every method.)
inline std::int32_t ComMethodCount(const MemberTable& members) { return members.ListedMethodCount(); }

// COM's answers that depend neither on the number asked about nor on the object's state.
enum class FixedCall {
  GetInfo,           // element 0 of the host's array: the version of the AddIn interface, as text
  GetPropName,       // the name: none (a null string), so the host finds members only by name
  GetMethodName,     // the same
  GetParamDefValue,  // the default value: none, no parameter has one
  HasRetVal,         // the flag: every method is a function
  CallAsProc,        // runs nothing; the host is told so: methods run only as functions
};

struct FixedAnswer {
  FixedCall call;
  Code code;
  Value value;  // what goes back besides the code; an Empty value where a name or value is asked: none
};

const std::vector<FixedAnswer>& FixedAnswers();
const FixedAnswer& AnswerTo(FixedCall call);

}  // namespace terminals
