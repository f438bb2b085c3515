// The C entry points of the stand-ins fail as the platform does when memory
// runs out (NULL, FALSE, an error code, with ERROR_NOT_ENOUGH_MEMORY as the
// last error) instead of letting std::bad_alloc out into a C caller.
#pragma once
#include <windows.h>
#include <new>

template <class R, class Body>
R NtGuard(R failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}
