#include "testbed/host-emulator/NativeObject_win.h"
