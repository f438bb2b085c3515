// The resource section of a module as this system's shell reads it: dialog
// templates (rectangles in dialog units), the string table and bitmaps. A
// module publishes its table under SH_RESOURCE_SYMBOL.
#pragma once
#include <windows.h>

struct ShControlTemplate {
  int id;
  const char* className;  // "Button", "Static", "ComboBox", "ListBox"
  const char* text;       // for a picture: "#<bitmap id>"
  DWORD style;
  short x, y, cx, cy;
};

struct ShDialogTemplate {
  int id;
  const char* caption;
  DWORD style;
  short cx, cy;
  const ShControlTemplate* controls;
  int controlCount;
};

struct ShStringEntry {
  UINT id;
  const char* text;
};

struct ShBitmap {
  int id;
  int width, height;
  const uint32_t* pixels;  // 0xAARRGGBB, rows top first
};

struct ShResourceTable {
  const ShDialogTemplate* dialogs;
  int dialogCount;
  const ShStringEntry* strings;
  int stringCount;
  const ShBitmap* bitmaps;
  int bitmapCount;
};

#define SH_RESOURCE_SYMBOL "ShModuleResources"
#define SH_RESOURCES extern "C" __attribute__((visibility("default"))) const ShResourceTable ShModuleResources
