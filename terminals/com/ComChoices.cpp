/*
 * Keeps the fixed COM answers in one table, built on first use, and finds a call's row by linear
 * search. The table is a function-local static, so the references handed out stay valid between
 * calls.
 */
#include "terminals/com/ComChoices.h"

namespace terminals {

const std::vector<FixedAnswer>& FixedAnswers() {
  // CallAsProc is the one row that does not answer Code::Ok.
  static const std::vector<FixedAnswer> answers = {
      {FixedCall::GetInfo, Code::Ok, Value::Text(u"2000")},
      {FixedCall::GetPropName, Code::Ok, Value()},
      {FixedCall::GetMethodName, Code::Ok, Value()},
      {FixedCall::GetParamDefValue, Code::Ok, Value()},
      {FixedCall::HasRetVal, Code::Ok, Value::Boolean(true)},
      {FixedCall::CallAsProc, Code::False, Value()},
  };
  return answers;
}

const FixedAnswer& AnswerTo(FixedCall call) {
  for (const FixedAnswer& answer : FixedAnswers())
    if (answer.call == call) return answer;
  throw Error(u"Нет ответа на вызов хоста");  // every call has a row; the table test holds it
}

}  // namespace terminals
