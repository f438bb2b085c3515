// Property sheets: pages built from dialog templates, the modal sheet, and
// the notifications and messages between them (comctl32, provided by the
// shell stand-in).
#pragma once
#include "winuser.h"

// Describes dialogs as pages of one property sheet. CreatePropertySheetPageA turns a page
// description into an opaque handle, and PropertySheetA takes a header that lists handles or
// descriptions. While the sheet runs, pages receive PSN codes and send PSM messages back.
struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;
typedef UINT (*LPFNPSPCALLBACKA)(HWND window, UINT message, struct _PROPSHEETPAGEA* page);

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USETITLE 0x0008
#define PSP_HASHELP 0x0020

typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;
  HANDLE hIcon;
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;
// Holds only with 4-byte pointers: ten 4-byte fields make 40, while 8-byte pointers would give 72.
static_assert(sizeof(PROPSHEETPAGEA) == 40);

#define PSH_DEFAULT 0x0000
#define PSH_PROPSHEETPAGE 0x0008
#define PSH_NOAPPLYNOW 0x0080

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HANDLE hIcon;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  // PSH_PROPSHEETPAGE in dwFlags selects ppsp, an array of descriptions; without it phpage is read
  // as an array of handles.
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE* phpage;
  };
  void* pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;

typedef BOOL (*LPFNADDPROPSHEETPAGE)(HPROPSHEETPAGE page, LPARAM param);

typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;
// hdr must stay first, so that a WM_NOTIFY lParam can be read as NMHDR before the cast to this
// type.
typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// Notifications a page receives (WM_NOTIFY).
#define PSN_FIRST (0U - 200U)
// The codes wrap below zero as unsigned values, here 4294967096, so compare them with the UINT
// code field unsigned.
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSNRET_NOERROR 0

// Messages a page sends its sheet.
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define ID_PSRESTARTWINDOWS 0x2

WINUSERAPI HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
WINUSERAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
WINUSERAPI INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
