// Windows, device contexts, pixel formats and the OpenGL runtime's wgl calls.
#pragma once

typedef struct tagPIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

typedef struct tagLAYERPLANEDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerPlane;
  BYTE bReserved;
  COLORREF crTransparent;
} LAYERPLANEDESCRIPTOR, *LPLAYERPLANEDESCRIPTOR;

#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0
#define PFD_OVERLAY_PLANE 1
#define PFD_UNDERLAY_PLANE (-1)
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_DRAW_TO_BITMAP 0x00000008
#define PFD_SUPPORT_GDI 0x00000010
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_GENERIC_FORMAT 0x00000040
#define PFD_NEED_PALETTE 0x00000080
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_SWAP_COPY 0x00000400
#define PFD_SWAP_LAYER_BUFFERS 0x00000800
#define PFD_GENERIC_ACCELERATED 0x00001000
#define PFD_DEPTH_DONTCARE 0x20000000
#define PFD_DOUBLEBUFFER_DONTCARE 0x40000000
#define PFD_STEREO_DONTCARE 0x80000000

#define LPD_DOUBLEBUFFER 0x00000001
#define LPD_STEREO 0x00000002
#define LPD_SUPPORT_GDI 0x00000010
#define LPD_SUPPORT_OPENGL 0x00000020
#define LPD_SHARE_DEPTH 0x00000040
#define LPD_SHARE_STENCIL 0x00000080
#define LPD_SHARE_ACCUM 0x00000100
#define LPD_SWAP_EXCHANGE 0x00000200
#define LPD_SWAP_COPY 0x00000400
#define LPD_TRANSPARENT 0x00001000
#define LPD_TYPE_RGBA 0
#define LPD_TYPE_COLORINDEX 1

#define WGL_SWAP_MAIN_PLANE 0x00000001
#define WGL_SWAP_OVERLAY1 0x00000002
#define WGL_SWAP_UNDERLAY1 0x00010000

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define VREFRESH 116

// Display settings.
typedef struct _devicemodeA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
  DWORD dmFields;
  short dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies, dmDefaultSource, dmPrintQuality;
  short dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
  BYTE dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel, dmPelsWidth, dmPelsHeight, dmDisplayFlags, dmDisplayFrequency;
} DEVMODEA, *LPDEVMODEA;
#define DM_BITSPERPEL 0x00040000
#define DM_PELSWIDTH 0x00080000
#define DM_PELSHEIGHT 0x00100000
#define DM_DISPLAYFREQUENCY 0x00400000
#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004
#define CDS_GLOBAL 0x00000008
#define CDS_SET_PRIMARY 0x00000010
#define CDS_NORESET 0x10000000
#define CDS_RESET 0x40000000
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
WINUSERAPI BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, LPDEVMODEA devMode);
// A mode asked for takes the fields dmFields names (all it sets where it
// names none), the current one's values for those given as 0; a frequency
// not given or 0 is the mode's default (its first), or the current one where
// size and depth stay. A change without CDS_UPDATEREGISTRY lasts until a null
// mode asks for the registry's again (which, with no change made, changes
// nothing and succeeds, as it does on a desktop that stays as it is).
WINUSERAPI LONG ChangeDisplaySettingsA(LPDEVMODEA devMode, DWORD flags);

#define DEVMODE DEVMODEA
#define EnumDisplaySettings EnumDisplaySettingsA
#define ChangeDisplaySettings ChangeDisplaySettingsA

// Stock objects (a window class's background brush).
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
WINGDIAPI HGDIOBJ GetStockObject(int object);
// A device context holds one font (SYSTEM_FONT at first), one brush
// (WHITE_BRUSH) and, a memory device context, one bitmap; selecting an
// object gives back the one of its kind it replaces.
WINGDIAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
WINGDIAPI BOOL DeleteObject(HGDIOBJ object);

// Bitmaps. LoadImageA (winuser.h) reads an uncompressed .bmp file of 1, 4,
// 8, 24 or 32 bits a pixel: with LR_CREATEDIBSECTION it keeps the file's
// format, bottom row first and rows padded to four bytes, and GetObject's
// bmBits points to them; without, it is a bitmap of the screen's 32 bits a
// pixel, top row first, whose bits GetBitmapBits copies (bmBits null).
DECLARE_HANDLE(HBITMAP);
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)
typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
// The object's description into buffer (a bitmap: BITMAP, or DIBSECTION for
// a DIB section when the buffer has room for it); the bytes written, or with
// a null buffer the bytes it would write; 0 for a handle of no object.
WINGDIAPI int GetObjectA(HANDLE object, int size, LPVOID buffer);
WINGDIAPI LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);

// Fonts. The system has one font, a fixed-pitch bitmap font: every font
// created, whatever it asks for, draws with its glyphs.
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HENHMETAFILE);
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_MASK 0xF
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define CLIP_EMBEDDED (8 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)
WINGDIAPI HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);


// Memory device contexts and the transfers between device contexts. A memory
// device context draws into the bitmap selected in it (at first a 1 by 1
// monochrome one); a window's, and the display's, draw on the screen, and
// reading them gives what the screen shows. Rows of a DIB go up from the
// bottom unless its height is negative; a source rectangle in a bottom-up
// DIB is measured from its bottom-left corner. The raster operation is
// SRCCOPY. OpenGL does not draw into a memory device context.
#define SRCCOPY 0x00CC0020
#define GDI_ERROR 0xFFFFFFFFL
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
WINGDIAPI HDC CreateCompatibleDC(HDC hdc);
// A bitmap the device context's kind holds: the screen's 32 bits a pixel for
// a window's or the display's, the format of the selected bitmap for a
// memory one (monochrome while its first bitmap is selected); a width or
// height of 0 gives a 1 by 1 monochrome bitmap.
WINGDIAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A DIB section of 24 or 32 bits a pixel (BI_RGB), cleared, in memory of its
// own (section null) whose address goes to *bits.
WINGDIAPI HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset);
WINGDIAPI BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// The DIB's rectangle, stretched to the destination's (a negative extent on
// one side only mirrors); the rows copied, 0 on failure.
WINGDIAPI int StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                            int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// bits holds the DIB's rows startScan to startScan + lines - 1 only.
WINGDIAPI int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
                                UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The bitmap's rows start to start + lines - 1 in the DIB form info asks for
// (24 or 32 bits, BI_RGB); with bits null, a header whose biBitCount is 0 is
// filled in with the bitmap's own description, another gets its biSizeImage.
WINGDIAPI int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// Brushes and palettes. A brush is solid: a stock one or one of
// CreateSolidBrush. The display is true colour: a palette changes nothing it
// shows, and realizing one maps no entries into a system palette.
WINGDIAPI HBRUSH CreateSolidBrush(COLORREF color);
DECLARE_HANDLE(HPALETTE);
#define DEFAULT_PALETTE 15
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;
WINGDIAPI HPALETTE CreatePalette(const LOGPALETTE* palette);
WINGDIAPI HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
WINGDIAPI UINT RealizePalette(HDC hdc);

// The measures of the font selected in a device context (every font is the
// system's) and of a string in it.
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
// tmPitchAndFamily bits: set for a variable-pitch font (clear for a fixed one).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
WINGDIAPI BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
WINGDIAPI BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
WINGDIAPI HFONT CreateFontIndirectA(const LOGFONTA* font);

WINGDIAPI HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
WINGDIAPI BOOL DeleteDC(HDC hdc);
WINGDIAPI int ExtEscape(HDC hdc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
WINGDIAPI int GetDeviceCaps(HDC hdc, int index);
WINGDIAPI int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd);
WINGDIAPI BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* pfd);
WINGDIAPI int GetPixelFormat(HDC hdc);
WINGDIAPI int DescribePixelFormat(HDC hdc, int format, UINT bytes, LPPIXELFORMATDESCRIPTOR pfd);

WINUSERAPI HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
WINUSERAPI BOOL DestroyWindow(HWND hwnd);
WINUSERAPI BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
WINUSERAPI BOOL GetClientRect(HWND hwnd, LPRECT rect);
WINUSERAPI BOOL GetWindowRect(HWND hwnd, LPRECT rect);
WINUSERAPI HDC GetDC(HWND hwnd);
// Windows have no frame: a window's whole area is its client area.
WINUSERAPI HDC GetWindowDC(HWND hwnd);
// Fills the rectangle, its right column and bottom row left out, with the
// brush's colour (NULL_BRUSH fills nothing); 0 on failure.
WINUSERAPI int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
WINUSERAPI int ReleaseDC(HWND hwnd, HDC hdc);
WINUSERAPI HWND WindowFromDC(HDC hdc);
WINUSERAPI BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

#define WS_OVERLAPPEDWINDOW 0x00CF0000
#define WS_VISIBLE 0x10000000
#define WS_CLIPCHILDREN 0x02000000
#define WS_CLIPSIBLINGS 0x04000000

// The OpenGL runtime (opengl32).
typedef int (*PROC)(void);
WINGDIAPI HGLRC wglCreateContext(HDC hdc);
WINGDIAPI HGLRC wglCreateLayerContext(HDC hdc, int layer);
WINGDIAPI BOOL wglDeleteContext(HGLRC rc);
WINGDIAPI BOOL wglMakeCurrent(HDC hdc, HGLRC rc);
WINGDIAPI BOOL wglShareLists(HGLRC source, HGLRC destination);
WINGDIAPI BOOL wglCopyContext(HGLRC source, HGLRC destination, UINT mask);
WINGDIAPI HGLRC wglGetCurrentContext(void);
WINGDIAPI HDC wglGetCurrentDC(void);
WINGDIAPI PROC wglGetProcAddress(LPCSTR name);
WINGDIAPI BOOL wglDescribeLayerPlane(HDC hdc, int format, int layer, UINT bytes, LPLAYERPLANEDESCRIPTOR lpd);
WINGDIAPI int wglGetLayerPaletteEntries(HDC hdc, int layer, int start, int count, COLORREF* entries);
WINGDIAPI int wglSetLayerPaletteEntries(HDC hdc, int layer, int start, int count, const COLORREF* entries);
WINGDIAPI BOOL wglRealizeLayerPalette(HDC hdc, int layer, BOOL realize);
WINGDIAPI BOOL wglSwapLayerBuffers(HDC hdc, UINT planes);
WINGDIAPI BOOL SwapBuffers(HDC hdc);

// Display lists of the glyphs of the device context's font, one per
// character from first, named from listBase on. Bitmaps: each list draws
// its glyph with glBitmap and moves the raster position on. Outlines: each
// list draws the glyph's outline (WGL_FONT_LINES) or its filled face
// (WGL_FONT_POLYGONS, extruded by extrusion toward negative z), in units of
// the font's em height, then translates by the glyph's advance; metrics get
// each glyph's measures in the same units when not null. The characters are
// 16-bit codes; the lists' names must all be names (none 0, none past
// 2^32 - 1: ERROR_INVALID_PARAMETER), and no list of the program's may be
// being compiled (ERROR_INVALID_OPERATION).
typedef struct _POINTFLOAT {
  FLOAT x;
  FLOAT y;
} POINTFLOAT, *PPOINTFLOAT;
typedef struct _GLYPHMETRICSFLOAT {
  FLOAT gmfBlackBoxX;
  FLOAT gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  FLOAT gmfCellIncX;
  FLOAT gmfCellIncY;
} GLYPHMETRICSFLOAT, *PGLYPHMETRICSFLOAT, *LPGLYPHMETRICSFLOAT;
#define WGL_FONT_LINES 0
#define WGL_FONT_POLYGONS 1
WINGDIAPI BOOL wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase);
WINGDIAPI BOOL wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                   FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics);
WINGDIAPI BOOL wglUseFontBitmapsW(HDC hdc, DWORD first, DWORD count, DWORD listBase);
WINGDIAPI BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                   FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics);

// The names a program uses without the A.
#define CreateDC CreateDCA
#define GetObject GetObjectA
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define LOGFONT LOGFONTA
#define TEXTMETRIC TEXTMETRICA
#define GetTextMetrics GetTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define wglUseFontBitmaps wglUseFontBitmapsA
#define wglUseFontOutlines wglUseFontOutlinesA
