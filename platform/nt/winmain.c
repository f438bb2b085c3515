/* The start of a windowed program, as the system's C runtime gives it: a
 * main() that calls the program's WinMain with its arguments as one command
 * line. A static library, linked after the program's own objects, so that a
 * program with a main() of its own keeps it. It calls nothing of kernel32's,
 * so that it may come anywhere on the link line: the program's instance is
 * the handle GetModuleHandleA(NULL) gives, the program itself. */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  size_t size = 1;
  for (int i = 1; i < argc; ++i) size += strlen(argv[i]) + 1;
  char* line = calloc(size, 1);
  if (!line) return 1;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) strcat(line, " ");
    strcat(line, argv[i]);
  }
  int code = WinMain((HINSTANCE)dlopen(NULL, RTLD_NOW), NULL, line, SW_SHOWDEFAULT);
  free(line);
  return code;
}
