#pragma once
// How one host call ends, apart from COM: a missing out-pointer is refused, the result code of the
// rules passes through, and no failure escapes towards the host: running out of memory is told as
// such, anything else as a plain failure.
#include <new>
#include <string>
#include <type_traits>

#include "terminals/AddInRules.h"
#include "terminals/exchange/Error.h"

namespace terminals {

enum class HostAnswer { Ok, False, NullPointer, OutOfMemory, Failed };

inline HostAnswer AnswerFor(Code code) { return code == Code::Ok ? HostAnswer::Ok : HostAnswer::False; }

// `body` returns a Code, or nothing for a call that always succeeds once it ran.
template <class Body>
HostAnswer GuardHostCall(bool out_given, Body body) {
  if (!out_given) return HostAnswer::NullPointer;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      body();
      return HostAnswer::Ok;
    } else {
      return AnswerFor(body());
    }
  } catch (const std::bad_alloc&) {
    return HostAnswer::OutOfMemory;
  } catch (...) {
    return HostAnswer::Failed;
  }
}

// For a host that answers with plain values and hears the reason of a failure apart: the answer of
// `body`, or `failed` once `tell` has the reason. `tell` itself must not throw.
template <class Answer, class Body, class Tell>
Answer GuardHostCallTelling(Answer failed, Body body, Tell tell) {
  std::u16string why;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    why = u"Недостаточно памяти для ответа хосту.";
  } catch (const Error& e) {
    why = e.Text();
  } catch (...) {
    why = u"Внутренняя ошибка компоненты.";
  }
  tell(why);
  return failed;
}

}  // namespace terminals
