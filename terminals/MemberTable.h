#pragma once
// One class's members as a Native API host finds, reads, writes and calls them, in portable
// values: the class's own rules answer, the native object only translates.
#include <cstdint>
#include <optional>
#include <string>

#include "terminals/ObjectModel.h"
#include "terminals/Value.h"

namespace terminals::native {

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

}  // namespace terminals::native
