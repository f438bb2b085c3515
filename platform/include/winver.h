// Version information of files (version), and the system folder.
#pragma once
#include <windows.h>

WINBASEAPI DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
WINBASEAPI BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
WINBASEAPI BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length);
WINBASEAPI UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
