// Shell extensions: the property-sheet extension interface that the display
// control panel asks its extensions for.
#pragma once
#include "objbase.h"
#include "prsht.h"

struct IShellPropSheetExt : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith, LPARAM param) = 0;
};
inline constexpr IID IID_IShellPropSheetExt = {0x51A700E0, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
