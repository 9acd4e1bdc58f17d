#pragma once
// The card payment routine behind PayCardKazKom. No payment link is attached to this component:
// it pays nothing, answers false and leaves the answer as it was.
#include <cstdint>
#include <string>

namespace terminals {

bool CardPayment(double amount, std::int32_t value, std::u16string& answer);

}  // namespace terminals
