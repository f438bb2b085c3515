// The escape channel as the client driver sees it: the records it shares with
// the display driver.
#pragma once
#include "escape/glescape.h"
