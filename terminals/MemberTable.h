#pragma once
// One object class's members as every host finds, reads, writes and calls them, in portable
// values: the class's own table decides each answer, and the COM and Native API objects only
// translate it (where COM's hosts are answered otherwise, com/ComChoices.h says so and why).
// Before the host initialises an object and after it is done with it, the object has no members:
// every question about one is answered as for a number or a name that names none. The counts and
// the extension name belong to the class and answer always.
#include <cstdint>
#include <optional>
#include <string>

#include "terminals/ObjectModel.h"
#include "terminals/Value.h"

namespace terminals {

// Which of a member's two names the host asks for.
enum class Alias { English = 0, Russian = 1 };

class MemberTable {
 public:
  virtual ~MemberTable() = default;

  // The word the host registers the extension as, and the source of the class's error reports.
  virtual const std::u16string& ExtensionName() const = 0;
  // The class's rules start when the host initialises the object and stop when it is done.
  virtual void Start() = 0;
  virtual void Stop() = 0;

  virtual std::int32_t PropertyCount() const = 0;
  // -1 when no property has the name.
  virtual std::int32_t FindProperty(const std::u16string& name) = 0;
  // Nothing for a number that names no property.
  virtual std::optional<std::u16string> PropertyName(std::int32_t number, Alias alias) = 0;
  virtual bool GetProperty(std::int32_t number, Value& out) = 0;
  virtual bool SetProperty(std::int32_t number, const Value& value) = 0;
  virtual bool IsReadable(std::int32_t number) const = 0;
  virtual bool IsWritable(std::int32_t number) const = 0;

  virtual std::int32_t MethodCount() const = 0;
  // The methods numbered below it are the ones the class's hosts were told of by count; those
  // from it on are there to be found by name.
  virtual std::int32_t ListedMethodCount() const { return MethodCount(); }
  virtual std::int32_t FindMethod(const std::u16string& name) = 0;
  virtual std::optional<std::u16string> MethodName(std::int32_t number, Alias alias) = 0;
  virtual std::int32_t ParamCount(std::int32_t method) = 0;
  // False when the parameter has no default; `out` is the default otherwise.
  virtual bool ParamDefault(std::int32_t method, std::int32_t param, Value& out) = 0;
  virtual bool HasResult(std::int32_t method) = 0;
  // Runs the method; `result` receives what it returns. False when the host must see a failure.
  virtual bool Call(std::int32_t method, ParamArray* params, Value& result) = 0;

  // The log line the library's load could not write, told by the first object initialised.
  virtual void TellLoadFailure(const std::u16string& text) = 0;
};

}  // namespace terminals
