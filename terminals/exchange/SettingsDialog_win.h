#pragma once
// TForm2, the settings dialog: made for one showing, modal over the host, destroyed on close.
#include "terminals/exchange/Environment.h"

namespace terminals {

// Shows the dialog on the config.ini in HostFolder; the connection test makes its controls
// through the environment's control factory.
void ShowTForm2(const Environment& env);

}  // namespace terminals
