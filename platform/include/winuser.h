// Dialogs, controls, messages, message boxes, help and string resources
// (user32, provided by the shell stand-in).
#pragma once
#include <windows.h>

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define LOWORD(l) ((WORD)(((DWORD_PTR_Q7)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((DWORD_PTR_Q7)(l)) >> 16) & 0xFFFF))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | ((DWORD)((WORD)(h))) << 16))
typedef ULONG_PTR DWORD_PTR_Q7;

// Messages.
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_USER 0x0400

// Buttons.
#define BS_PUSHBUTTON 0x0
#define BS_DEFPUSHBUTTON 0x1
#define BS_AUTOCHECKBOX 0x3
#define BS_GROUPBOX 0x7
#define BS_AUTORADIOBUTTON 0x9
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BN_CLICKED 0
#define BST_UNCHECKED 0
#define BST_CHECKED 1

// Statics.
#define SS_LEFT 0x0
#define SS_BITMAP 0xE
#define SS_ETCHEDFRAME 0x12
#define STM_SETIMAGE 0x0172

// Drop-down lists and list boxes.
#define CBS_DROPDOWNLIST 0x3
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define LBS_NOTIFY 0x1
#define LB_ADDSTRING 0x0180
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETCOUNT 0x018B
#define LB_GETTEXT 0x0189
#define LB_ERR (-1)

// Window styles.
#define WS_CHILD 0x40000000
#define WS_DISABLED 0x08000000
#define WS_GROUP 0x00020000
#define WS_TABSTOP 0x00010000
#define WS_VSCROLL 0x00200000
#define WS_BORDER 0x00800000
#define DS_MODALFRAME 0x80
#define DS_SETFONT 0x40
#define SW_HIDE 0
#define SW_SHOW 5

WINUSERAPI LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINUSERAPI LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
WINUSERAPI HWND GetDlgItem(HWND dialog, int id);
WINUSERAPI int GetDlgCtrlID(HWND control);
WINUSERAPI HWND GetParent(HWND window);
WINUSERAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WINUSERAPI UINT IsDlgButtonChecked(HWND dialog, int id);
WINUSERAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
WINUSERAPI BOOL EnableWindow(HWND window, BOOL enable);
WINUSERAPI BOOL IsWindowEnabled(HWND window);
WINUSERAPI BOOL ShowWindow(HWND window, int command);
WINUSERAPI BOOL SetWindowTextA(HWND window, LPCSTR text);
WINUSERAPI int GetWindowTextA(HWND window, LPSTR text, int size);
WINUSERAPI BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINUSERAPI UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
#define DWL_MSGRESULT 0
WINUSERAPI LONG SetWindowLongA(HWND window, int index, LONG value);
WINUSERAPI LONG GetWindowLongA(HWND window, int index);

// Message boxes.
#define MB_OK 0x0
#define MB_YESNO 0x4
#define MB_ICONERROR 0x10
#define MB_ICONQUESTION 0x20
#define MB_ICONWARNING 0x30
#define MB_ICONINFORMATION 0x40
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
WINUSERAPI int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Help.
#define HELP_CONTEXT 0x0001
#define HELP_KEY 0x0101
#define HELP_CONTEXTMENU 0x000A
#define HELP_WM_HELP 0x000C
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR_Q7 dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
WINUSERAPI BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

// String resources.
WINUSERAPI int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
