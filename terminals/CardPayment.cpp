#include "terminals/CardPayment.h"

namespace terminals {

bool CardPayment(double /*amount*/, std::int32_t /*value*/, std::u16string& /*answer*/) { return false; }

}  // namespace terminals
