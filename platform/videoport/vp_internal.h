// Shared inside the video port stand-in.
#pragma once
#include "videoport.h"

// The process that sent the request being handled (0: the display driver).
void VpSetCurrentProcess(ULONG processId);
// Releases the windows an adapter mapped; all contiguous memory and views.
void VpReleaseDeviceResources(PVOID ext);
void VpReleaseAllMemory();
bool VpIsAdapterExtension(PVOID ext);
