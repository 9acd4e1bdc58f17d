#pragma once
// A component object as the script engine and the session see it, whatever technology the host
// reached it through: properties and methods by number, their names, counts and values as script
// values. Each technology answers in its own words ("S_OK" from COM, "true" from Native API), which
// the emulator prints as they come, so that a script's output shows what the host was told.
#include <functional>
#include <string>
#include <vector>

#include "testbed/host-emulator/ScriptValue.h"

namespace host_emulator {

using Printer = std::function<void(const std::string&)>;

// How the technology answered one request: whether it succeeded, and the word it said; the word
// is empty where the technology answers with the value alone (a Native API count).
struct Said {
  bool ok = false;
  std::string word;
};

template <class T>
struct Answer {
  Said said;
  T value{};
};

// "WORD " or nothing: the head of a printed answer.
inline std::string Head(const Said& said) { return said.word.empty() ? std::string() : said.word + " "; }

class HostedObject {
 public:
  virtual ~HostedObject() = default;

  virtual Answer<long> CountProps() = 0;
  virtual Answer<long> CountMethods() = 0;
  // Not found: a value below 0.
  virtual Answer<long> FindProp(const std::u16string& name) = 0;
  virtual Answer<long> FindMethod(const std::u16string& name) = 0;
  virtual Answer<std::u16string> PropName(long number, long alias) = 0;
  virtual Answer<std::u16string> MethodName(long number, long alias) = 0;
  virtual Answer<ScriptValue> GetProp(long number) = 0;
  virtual Said SetProp(long number, const ScriptValue& value) = 0;
  // Flags as numbers: a technology may leave its answer unset, and the untouched value shows it.
  virtual Answer<long> IsReadable(long number) = 0;
  virtual Answer<long> IsWritable(long number) = 0;
  virtual Answer<long> CountParams(long method) = 0;
  virtual Answer<long> HasResult(long method) = 0;
  virtual Answer<ScriptValue> DefaultValue(long method, long param) = 0;
  // The parameters come back as the component left them. `before` is what the result holds when
  // the call starts, so that a result the component never set shows; a technology whose host
  // always hands an empty result (Native API) hands an empty one.
  virtual Answer<ScriptValue> CallAsFunction(long method, std::vector<ScriptValue>& params,
                                             const ScriptValue& before = {}) = 0;
  virtual Said CallAsProcedure(long method, std::vector<ScriptValue>& params) = 0;

  // The object's life as the host leads it; each prints what the technology answered.
  virtual void Init() = 0;
  virtual void Done() = 0;
  virtual void Release() = 0;
  // The host lets the object go without a word, as it does when a script drops its variable.
  virtual void Discard() = 0;
  // After the final release no request reaches the component.
  virtual bool Released() const = 0;

  // What the host's side of the connection saw.
  virtual long ReferencesHeld() const = 0;
  virtual long ErrorCount() const = 0;
  virtual void SetQuiet(bool quiet) = 0;
};

// Finds a member by name, for the session's own calls; below 0 when absent.
inline long MethodNumber(HostedObject& object, const std::u16string& name) { return object.FindMethod(name).value; }
inline long PropNumber(HostedObject& object, const std::u16string& name) { return object.FindProp(name).value; }

}  // namespace host_emulator
