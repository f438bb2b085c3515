// The display driver's link to the board model.
#include "display_internal.h"

bool DispSubmitToBoard(HWND, const uint8_t*, uint32_t, bool, const RECT&, std::string*) { return true; }
