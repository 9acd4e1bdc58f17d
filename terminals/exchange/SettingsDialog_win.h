#pragma once
// TForm2, the settings dialog: made for one showing, modal over the host, destroyed on close.
#include "terminals/exchange/CommControl.h"

namespace terminals {

// Shows the dialog on the config.ini in HostFolder; the connection test makes its controls
// through `factory`.
void ShowTForm2(CommControlFactory& factory);

}  // namespace terminals
