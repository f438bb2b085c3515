// The process environment as the stand-ins read it on their hot paths.
#pragma once
#include <windows.h>

extern "C" {
// How many times SetEnvironmentVariableA has changed the environment: a
// setting read at every call need only be looked up again when it moved.
WINBASEAPI unsigned NtEnvironmentChanges(void);
}
