/* The window toolkit of OpenGL programs (glut32): windows with their
 * contexts, the event loop and its callbacks, menus kept as state, timers,
 * state queries, bitmap and stroke fonts and the solid and wire shapes. */
#ifndef Q7_GL_GLUT_H
#define Q7_GL_GLUT_H

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
/* The C linkage keeps the names unmangled, so C and C++ callers link to the same symbols. The
   visibility attribute exports them even from a build that hides symbols by default, and a
   definition that includes this header inherits it. */
#define GLUTAPI extern "C" __attribute__((visibility("default")))
#else
#define GLUTAPI extern __attribute__((visibility("default")))
#endif
#ifndef GLUTCALLBACK
#define GLUTCALLBACK
#endif

#define GLUT_API_VERSION 3

/* Display mode bits. */
#define GLUT_RGB 0
/* RGBA and RGB are both zero, so masking a mode with either gives 0; RGB mode is the absence of
   GLUT_INDEX. */
#define GLUT_RGBA GLUT_RGB
#define GLUT_INDEX 1
#define GLUT_SINGLE 0
/* GLUT_SINGLE is likewise the absence of this bit. The bits are ORed together: GLUT_RGB |
   GLUT_DOUBLE | GLUT_DEPTH is 0 + 2 + 16 = 18. */
#define GLUT_DOUBLE 2
#define GLUT_ACCUM 4
#define GLUT_ALPHA 8
#define GLUT_DEPTH 16
#define GLUT_STENCIL 32
#define GLUT_MULTISAMPLE 128
#define GLUT_STEREO 256
#define GLUT_LUMINANCE 512

/* Mouse buttons and their states. */
#define GLUT_LEFT_BUTTON 0
/* Buttons are numbered in sequence and are not bits, so they are compared, not masked. */
#define GLUT_MIDDLE_BUTTON 1
#define GLUT_RIGHT_BUTTON 2
#define GLUT_DOWN 0
/* Release is the nonzero state, so a bare truth test on the state picks releases, not presses. */
#define GLUT_UP 1

/* Special keys. */
#define GLUT_KEY_F1 1
#define GLUT_KEY_F2 2
#define GLUT_KEY_F3 3
#define GLUT_KEY_F4 4
#define GLUT_KEY_F5 5
#define GLUT_KEY_F6 6
#define GLUT_KEY_F7 7
#define GLUT_KEY_F8 8
#define GLUT_KEY_F9 9
#define GLUT_KEY_F10 10
#define GLUT_KEY_F11 11
#define GLUT_KEY_F12 12
/* These codes overlap with characters: 100 is also the letter d. Only the callback that delivers a
   code, special or keyboard, tells the two apart. */
#define GLUT_KEY_LEFT 100
#define GLUT_KEY_UP 101
#define GLUT_KEY_RIGHT 102
#define GLUT_KEY_DOWN 103
#define GLUT_KEY_PAGE_UP 104
#define GLUT_KEY_PAGE_DOWN 105
#define GLUT_KEY_HOME 106
#define GLUT_KEY_END 107
#define GLUT_KEY_INSERT 108

/* Entry, menu use, visibility and window status. */
#define GLUT_LEFT 0
#define GLUT_ENTERED 1
#define GLUT_MENU_NOT_IN_USE 0
#define GLUT_MENU_IN_USE 1
#define GLUT_NOT_VISIBLE 0
#define GLUT_VISIBLE 1
/* Window status has its own scale, apart from GLUT_VISIBLE: 3 means fully covered, so a nonzero
   status does not mean that something shows. */
#define GLUT_HIDDEN 0
#define GLUT_FULLY_RETAINED 1
#define GLUT_PARTIALLY_RETAINED 2
#define GLUT_FULLY_COVERED 3

/* Colour-map components and layers. */
#define GLUT_RED 0
#define GLUT_GREEN 1
#define GLUT_BLUE 2
#define GLUT_NORMAL 0
#define GLUT_OVERLAY 1

/* Fonts. */
#define GLUT_STROKE_ROMAN ((void*)0)
/* Fonts are small integers cast to pointers, with no storage behind them, so they must not be
   dereferenced. GLUT_STROKE_ROMAN equals the null pointer, so a null check would reject a valid
   font. Values 0 and 1 are for the stroke calls, 2 to 8 for the bitmap calls. */
#define GLUT_STROKE_MONO_ROMAN ((void*)1)
#define GLUT_BITMAP_9_BY_15 ((void*)2)
#define GLUT_BITMAP_8_BY_13 ((void*)3)
#define GLUT_BITMAP_TIMES_ROMAN_10 ((void*)4)
#define GLUT_BITMAP_TIMES_ROMAN_24 ((void*)5)
#define GLUT_BITMAP_HELVETICA_10 ((void*)6)
#define GLUT_BITMAP_HELVETICA_12 ((void*)7)
#define GLUT_BITMAP_HELVETICA_18 ((void*)8)

/* glutGet. */
#define GLUT_WINDOW_X 100
/* Query numbers do not repeat across glutGet, glutDeviceGet (600s) and glutLayerGet (800s). They
   are compiled into programs, so renumbering one breaks callers already built. */
#define GLUT_WINDOW_Y 101
#define GLUT_WINDOW_WIDTH 102
#define GLUT_WINDOW_HEIGHT 103
#define GLUT_WINDOW_BUFFER_SIZE 104
#define GLUT_WINDOW_STENCIL_SIZE 105
#define GLUT_WINDOW_DEPTH_SIZE 106
#define GLUT_WINDOW_RED_SIZE 107
#define GLUT_WINDOW_GREEN_SIZE 108
#define GLUT_WINDOW_BLUE_SIZE 109
#define GLUT_WINDOW_ALPHA_SIZE 110
#define GLUT_WINDOW_ACCUM_RED_SIZE 111
#define GLUT_WINDOW_ACCUM_GREEN_SIZE 112
#define GLUT_WINDOW_ACCUM_BLUE_SIZE 113
#define GLUT_WINDOW_ACCUM_ALPHA_SIZE 114
#define GLUT_WINDOW_DOUBLEBUFFER 115
/* This asks whether the window is in RGBA mode; it is not the mode bit GLUT_RGBA, which is 0. */
#define GLUT_WINDOW_RGBA 116
#define GLUT_WINDOW_PARENT 117
#define GLUT_WINDOW_NUM_CHILDREN 118
#define GLUT_WINDOW_COLORMAP_SIZE 119
#define GLUT_WINDOW_NUM_SAMPLES 120
#define GLUT_WINDOW_STEREO 121
#define GLUT_WINDOW_CURSOR 122
#define GLUT_WINDOW_FORMAT_ID 123
#define GLUT_SCREEN_WIDTH 200
#define GLUT_SCREEN_HEIGHT 201
#define GLUT_SCREEN_WIDTH_MM 202
#define GLUT_SCREEN_HEIGHT_MM 203
#define GLUT_MENU_NUM_ITEMS 300
#define GLUT_DISPLAY_MODE_POSSIBLE 400
#define GLUT_INIT_WINDOW_X 500
#define GLUT_INIT_WINDOW_Y 501
#define GLUT_INIT_WINDOW_WIDTH 502
#define GLUT_INIT_WINDOW_HEIGHT 503
#define GLUT_INIT_DISPLAY_MODE 504
/* Milliseconds, returned as an int: the largest value, 2147483647, is reached after about 24.8
   days. */
#define GLUT_ELAPSED_TIME 700

/* glutDeviceGet. */
#define GLUT_HAS_KEYBOARD 600
#define GLUT_HAS_MOUSE 601
#define GLUT_HAS_SPACEBALL 602
#define GLUT_HAS_DIAL_AND_BUTTON_BOX 603
#define GLUT_HAS_TABLET 604
#define GLUT_NUM_MOUSE_BUTTONS 605
#define GLUT_NUM_SPACEBALL_BUTTONS 606
#define GLUT_NUM_BUTTON_BOX_BUTTONS 607
#define GLUT_NUM_DIALS 608
#define GLUT_NUM_TABLET_BUTTONS 609
#define GLUT_DEVICE_IGNORE_KEY_REPEAT 610
#define GLUT_DEVICE_KEY_REPEAT 611

/* glutLayerGet. */
#define GLUT_OVERLAY_POSSIBLE 800
#define GLUT_LAYER_IN_USE 801
#define GLUT_HAS_OVERLAY 802
#define GLUT_TRANSPARENT_INDEX 803
#define GLUT_NORMAL_DAMAGED 804
#define GLUT_OVERLAY_DAMAGED 805

/* glutGetModifiers. */
#define GLUT_ACTIVE_SHIFT 1
/* Modifiers combine as bits: shift with alt gives 1 + 4 = 5, so test with a mask rather than for
   equality. */
#define GLUT_ACTIVE_CTRL 2
#define GLUT_ACTIVE_ALT 4

/* Cursors. */
#define GLUT_CURSOR_RIGHT_ARROW 0
#define GLUT_CURSOR_LEFT_ARROW 1
#define GLUT_CURSOR_INFO 2
#define GLUT_CURSOR_DESTROY 3
#define GLUT_CURSOR_HELP 4
#define GLUT_CURSOR_CYCLE 5
#define GLUT_CURSOR_SPRAY 6
#define GLUT_CURSOR_WAIT 7
#define GLUT_CURSOR_TEXT 8
#define GLUT_CURSOR_CROSSHAIR 9
#define GLUT_CURSOR_UP_DOWN 10
#define GLUT_CURSOR_LEFT_RIGHT 11
#define GLUT_CURSOR_TOP_SIDE 12
#define GLUT_CURSOR_BOTTOM_SIDE 13
#define GLUT_CURSOR_LEFT_SIDE 14
#define GLUT_CURSOR_RIGHT_SIDE 15
#define GLUT_CURSOR_TOP_LEFT_CORNER 16
#define GLUT_CURSOR_TOP_RIGHT_CORNER 17
#define GLUT_CURSOR_BOTTOM_RIGHT_CORNER 18
#define GLUT_CURSOR_BOTTOM_LEFT_CORNER 19
#define GLUT_CURSOR_INHERIT 100
#define GLUT_CURSOR_NONE 101
#define GLUT_CURSOR_FULL_CROSSHAIR 102

/* Key repeat. */
#define GLUT_KEY_REPEAT_OFF 0
#define GLUT_KEY_REPEAT_ON 1
#define GLUT_KEY_REPEAT_DEFAULT 2

/* Initialisation. */
GLUTAPI void glutInit(int* argcp, char** argv);
/* The initial mode, position and size apply to windows created afterwards, so they are set before
   glutCreateWindow. */
GLUTAPI void glutInitDisplayMode(unsigned int mode);
GLUTAPI void glutInitDisplayString(const char* string);
GLUTAPI void glutInitWindowPosition(int x, int y);
GLUTAPI void glutInitWindowSize(int width, int height);
GLUTAPI void glutMainLoop(void);

/* Windows. */
GLUTAPI int glutCreateWindow(const char* title);
GLUTAPI int glutCreateSubWindow(int win, int x, int y, int width, int height);
GLUTAPI void glutDestroyWindow(int win);
GLUTAPI void glutPostRedisplay(void);
/* Names its window, where glutPostRedisplay marks the current one. Posting only requests a redraw
   from the event loop, so several posts may end in one display callback. */
GLUTAPI void glutPostWindowRedisplay(int win);
GLUTAPI void glutSwapBuffers(void);
GLUTAPI int glutGetWindow(void);
/* Calls without a window argument act on the current window, so code that handles several windows
   selects one first. */
GLUTAPI void glutSetWindow(int win);
GLUTAPI void glutSetWindowTitle(const char* title);
GLUTAPI void glutSetIconTitle(const char* title);
GLUTAPI void glutPositionWindow(int x, int y);
GLUTAPI void glutReshapeWindow(int width, int height);
GLUTAPI void glutPopWindow(void);
GLUTAPI void glutPushWindow(void);
GLUTAPI void glutIconifyWindow(void);
GLUTAPI void glutShowWindow(void);
GLUTAPI void glutHideWindow(void);
GLUTAPI void glutFullScreen(void);
GLUTAPI void glutSetCursor(int cursor);
GLUTAPI void glutWarpPointer(int x, int y);

/* Overlays: none is possible. */
GLUTAPI void glutEstablishOverlay(void);
GLUTAPI void glutRemoveOverlay(void);
GLUTAPI void glutUseLayer(GLenum layer);
GLUTAPI void glutPostOverlayRedisplay(void);
GLUTAPI void glutPostWindowOverlayRedisplay(int win);
GLUTAPI void glutShowOverlay(void);
GLUTAPI void glutHideOverlay(void);

/* Menus. */
GLUTAPI int glutCreateMenu(void (GLUTCALLBACK* func)(int value));
GLUTAPI void glutDestroyMenu(int menu);
GLUTAPI int glutGetMenu(void);
GLUTAPI void glutSetMenu(int menu);
GLUTAPI void glutAddMenuEntry(const char* label, int value);
GLUTAPI void glutAddSubMenu(const char* label, int submenu);
GLUTAPI void glutChangeToMenuEntry(int item, const char* label, int value);
GLUTAPI void glutChangeToSubMenu(int item, const char* label, int submenu);
/* Items count from 1 and later ones move down: after removing item 2 of 3, the old item 3 is item
   2. Removing several is simplest from the highest number down. */
GLUTAPI void glutRemoveMenuItem(int item);
GLUTAPI void glutAttachMenu(int button);
GLUTAPI void glutDetachMenu(int button);

/* Callbacks. */
GLUTAPI void glutDisplayFunc(void (GLUTCALLBACK* func)(void));
GLUTAPI void glutReshapeFunc(void (GLUTCALLBACK* func)(int width, int height));
GLUTAPI void glutKeyboardFunc(void (GLUTCALLBACK* func)(unsigned char key, int x, int y));
GLUTAPI void glutKeyboardUpFunc(void (GLUTCALLBACK* func)(unsigned char key, int x, int y));
/* Positions are in window pixels with y growing downwards, while OpenGL's window y grows upwards:
   in a window 480 high, y = 0 is OpenGL's row 479. */
GLUTAPI void glutMouseFunc(void (GLUTCALLBACK* func)(int button, int state, int x, int y));
GLUTAPI void glutMotionFunc(void (GLUTCALLBACK* func)(int x, int y));
GLUTAPI void glutPassiveMotionFunc(void (GLUTCALLBACK* func)(int x, int y));
GLUTAPI void glutEntryFunc(void (GLUTCALLBACK* func)(int state));
GLUTAPI void glutVisibilityFunc(void (GLUTCALLBACK* func)(int state));
GLUTAPI void glutWindowStatusFunc(void (GLUTCALLBACK* func)(int state));
GLUTAPI void glutIdleFunc(void (GLUTCALLBACK* func)(void));
/* Fires once for each registration; a repeating timer registers itself again from its callback.
   The value is handed back to the callback, which can use it to recognise a stale timer. */
GLUTAPI void glutTimerFunc(unsigned int millis, void (GLUTCALLBACK* func)(int value), int value);
GLUTAPI void glutMenuStateFunc(void (GLUTCALLBACK* func)(int state));
GLUTAPI void glutMenuStatusFunc(void (GLUTCALLBACK* func)(int status, int x, int y));
GLUTAPI void glutSpecialFunc(void (GLUTCALLBACK* func)(int key, int x, int y));
GLUTAPI void glutSpecialUpFunc(void (GLUTCALLBACK* func)(int key, int x, int y));
GLUTAPI void glutSpaceballMotionFunc(void (GLUTCALLBACK* func)(int x, int y, int z));
GLUTAPI void glutSpaceballRotateFunc(void (GLUTCALLBACK* func)(int x, int y, int z));
GLUTAPI void glutSpaceballButtonFunc(void (GLUTCALLBACK* func)(int button, int state));
GLUTAPI void glutButtonBoxFunc(void (GLUTCALLBACK* func)(int button, int state));
GLUTAPI void glutDialsFunc(void (GLUTCALLBACK* func)(int dial, int value));
GLUTAPI void glutTabletMotionFunc(void (GLUTCALLBACK* func)(int x, int y));
GLUTAPI void glutTabletButtonFunc(void (GLUTCALLBACK* func)(int button, int state, int x, int y));
GLUTAPI void glutOverlayDisplayFunc(void (GLUTCALLBACK* func)(void));

/* Colour maps (colour-index windows only). */
GLUTAPI void glutSetColor(int index, GLfloat red, GLfloat green, GLfloat blue);
/* Returns one component a call, GLUT_RED, GLUT_GREEN or GLUT_BLUE, so a whole colour takes three
   calls. */
GLUTAPI GLfloat glutGetColor(int index, int component);
GLUTAPI void glutCopyColormap(int win);

/* State. */
GLUTAPI int glutGet(GLenum what);
GLUTAPI int glutDeviceGet(GLenum what);
GLUTAPI int glutExtensionSupported(const char* name);
/* Meaningful only inside a keyboard, special or mouse callback, as it describes the event being
   handled. */
GLUTAPI int glutGetModifiers(void);
GLUTAPI int glutLayerGet(GLenum what);
GLUTAPI void glutIgnoreKeyRepeat(int ignore);
/* Takes a GLUT_KEY_REPEAT mode and affects key repeat as a whole, whereas glutIgnoreKeyRepeat
   concerns the current window. */
GLUTAPI void glutSetKeyRepeat(int repeatMode);
GLUTAPI void glutReportErrors(void);

/* Fonts. */
GLUTAPI void glutBitmapCharacter(void* font, int character);
GLUTAPI int glutBitmapWidth(void* font, int character);
GLUTAPI int glutBitmapLength(void* font, const unsigned char* string);
/* Moves the modelview matrix on by the character's width, so callers save and restore the matrix
   around a string. The bitmap calls advance the raster position instead. */
GLUTAPI void glutStrokeCharacter(void* font, int character);
GLUTAPI int glutStrokeWidth(void* font, int character);
GLUTAPI int glutStrokeLength(void* font, const unsigned char* string);

/* Shapes. */
GLUTAPI void glutWireSphere(GLdouble radius, GLint slices, GLint stacks);
/* A slice or stack count below 1 draws nothing. With 16 slices and 8 stacks, the solid form is 16
   quad strips of 2 * (8 + 1) = 18 vertices. */
GLUTAPI void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks);
GLUTAPI void glutWireCone(GLdouble base, GLdouble height, GLint slices, GLint stacks);
/* The base disc is a separate grid one ring deep, so a stack count below 1 drops the side but
   still draws the base. */
GLUTAPI void glutSolidCone(GLdouble base, GLdouble height, GLint slices, GLint stacks);
GLUTAPI void glutWireCube(GLdouble size);
GLUTAPI void glutSolidCube(GLdouble size);
GLUTAPI void glutWireTorus(GLdouble innerRadius, GLdouble outerRadius, GLint sides, GLint rings);
/* The inner radius is that of the tube, the outer one runs from the centre to the middle of the
   tube: 0.25 and 1.0 give a hole of radius 0.75 and a total radius of 1.25. */
GLUTAPI void glutSolidTorus(GLdouble innerRadius, GLdouble outerRadius, GLint sides, GLint rings);
GLUTAPI void glutWireDodecahedron(void);
GLUTAPI void glutSolidDodecahedron(void);
GLUTAPI void glutWireTeapot(GLdouble size);
/* The only shape that sends texture coordinates. It saves current state on the attribute stack,
   which needs a free level; the other shapes leave their last normal current. */
GLUTAPI void glutSolidTeapot(GLdouble size);
GLUTAPI void glutWireOctahedron(void);
/* Corners lie at distance 1 from the centre. With no size parameter, callers scale the matrix, and
   lit drawing then needs normals rescaled, as with GL_NORMALIZE. */
GLUTAPI void glutSolidOctahedron(void);
GLUTAPI void glutWireTetrahedron(void);
/* Corners are alternate corners of a cube of edge 2, so they lie sqrt(3) from the centre, not 1. */
GLUTAPI void glutSolidTetrahedron(void);
GLUTAPI void glutWireIcosahedron(void);
GLUTAPI void glutSolidIcosahedron(void);

#endif
