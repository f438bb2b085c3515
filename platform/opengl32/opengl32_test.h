// Test hooks of the OpenGL runtime stand-in.
#pragma once
#include <windows.h>

extern "C" {
// Steps of loading the driver, as text lines (for the demo); null before loading.
WINGDIAPI const char* OglTestLoadLog(void);
// The driver's context handle behind a runtime context.
WINGDIAPI HGLRC OglTestDriverContext(HGLRC rc);
// Detach the calling thread from the driver now, as the loader does when a
// thread ends.
WINGDIAPI void OglTestDetachThread(void);
}
