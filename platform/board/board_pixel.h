// The depth rule of one-pixel packets (points of size 1).
#pragma once
#include <cstdint>

// The depth word of a one-pixel packet's window z: trunc(z x 16777215).
uint32_t BoardPixelDepth(double z);
