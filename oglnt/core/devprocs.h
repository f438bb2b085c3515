// The board procedure vector of a context: 57 slots at the end of the context
// record, each taking the context first. Slots this board has no work for hold
// the no-op procedures; unnamed slots hold none.
#pragma once
#include <GL/gl.h>
#include <cstddef>
#include <cstdint>

struct GlContext;
struct GlDispatchTable;
struct DrawPixelsObject;
struct ListBody;
struct ListNode;

using GlDevSpare = void (*)();

struct GlDeviceProcs {
  void (*get_win_info)(GlContext* gc, int32_t out[4]);                                        // 0
  void (*spare1)(GlContext* gc);                                                              // 1
  void (*get_fb_words)(GlContext* gc, GLenum buffer, int x, int y, int w, int h, uint32_t* d);  // 2
  GlDevSpare slot3;                                                                           // 3
  void (*validate_window)(GlContext* gc);                                                     // 4
  GlDevSpare slot5;                                                                           // 5
  int (*create_hw_level)(GlContext* gc, int, int, int, int);                                  // 6
  void (*free_texture_hook)(GlContext* gc, const void* level);                                              // 7
  void (*process_texture_state)(GlContext* gc);                                               // 8
  GlDevSpare slot9, slot10, slot11;                                                           // 9 to 11
  int (*pixmap_delete_level)(GlContext* gc, DrawPixelsObject* object);                        // 12
  void (*set_blend)(GlContext* gc);                                                           // 13
  GlDevSpare slot14;                                                                          // 14
  void (*set_stencil)(GlContext* gc);                                                         // 15
  void (*set_logicop)(GlContext* gc);                                                         // 16
  void (*enable)(GlContext* gc, GLenum capability);                                           // 17
  void (*disable)(GlContext* gc, GLenum capability);                                          // 18
  GlDevSpare slot19;                                                                          // 19
  void (*init_hooks[6])(GlContext* gc);                                                       // 20 to 25
  void (*destroy_hooks[6])(GlContext* gc);                                                    // 26 to 31
  void (*print_render_info)(GlContext* gc, int);                                              // 32
  void (*render_info_changed)(GlContext* gc, int);                                            // 33
  void (*make_current)(GlContext* gc);                                                        // 34
  void (*init_common_immed)(GlContext* gc, GlDispatchTable* t);                               // 35
  void (*init_sw_immed[2])(GlContext* gc, GlDispatchTable* t);                                // 36, 37
  void (*init_common_dl)(GlContext* gc, GlDispatchTable* t);                                  // 38
  void (*init_hw_dl)(GlContext* gc, GlDispatchTable* t);                                      // 39
  void (*init_sw_dl)(GlContext* gc, GlDispatchTable* t);                                      // 40
  void (*begin_fast)(GlContext* gc);                                                          // 41
  void (*begin_slow)(GlContext* gc);                                                          // 42
  void (*end_fast)(GlContext* gc);                                                            // 43
  void (*end_slow)(GlContext* gc);                                                            // 44
  void (*table_hooks[3])(GlContext* gc);                                                      // 45 to 47
  void (*list_cleanup_hook)(GlContext* gc, ListBody* body, ListNode* tail);                   // 48
  void (*free_node_hook)(GlContext* gc, ListNode* node);                                      // 49
  void (*new_list_hook)(GlContext* gc, ListBody* body);                                       // 50
  void (*end_list_hook)(GlContext* gc, ListBody* body);                                       // 51
  GlDevSpare slot52, slot53;                                                                  // 52, 53
  void (*load_identity_hook)(GlContext* gc);                                                  // 54
  void (*load_matrix_hook)(GlContext* gc, const GLfloat* m);                                  // 55
  void (*mult_matrix_hook)(GlContext* gc, const GLfloat* m);                                  // 56
};
static_assert(sizeof(void*) != 4 || sizeof(GlDeviceProcs) == 57 * 4);
static_assert(sizeof(void*) != 4 || (offsetof(GlDeviceProcs, pixmap_delete_level) == 12 * 4 &&
                                     offsetof(GlDeviceProcs, enable) == 17 * 4 &&
                                     offsetof(GlDeviceProcs, init_hooks) == 20 * 4 &&
                                     offsetof(GlDeviceProcs, destroy_hooks) == 26 * 4 &&
                                     offsetof(GlDeviceProcs, render_info_changed) == 33 * 4 &&
                                     offsetof(GlDeviceProcs, init_common_immed) == 35 * 4 &&
                                     offsetof(GlDeviceProcs, init_sw_dl) == 40 * 4 &&
                                     offsetof(GlDeviceProcs, begin_fast) == 41 * 4 &&
                                     offsetof(GlDeviceProcs, table_hooks) == 45 * 4 &&
                                     offsetof(GlDeviceProcs, list_cleanup_hook) == 48 * 4 &&
                                     offsetof(GlDeviceProcs, load_identity_hook) == 54 * 4 &&
                                     offsetof(GlDeviceProcs, mult_matrix_hook) == 56 * 4));

// Fills the vector, the primitive-buffer flush procedure and the texture
// level count of a new context.
void _ql_init_context(GlContext* gc);
// Fills the context's two immediate tables through the table slots of its
// vector and, while no other context lives, the two list-compile tables.
void _ql_init_tables(GlContext* gc);

// The window of the thread's current device context: left, top, width,
// height; zeros when the display driver cannot tell.
void zanfget_win_info(GlContext* gc, int32_t out[4]);
// A rectangle of one plane's words; y counts GL rows from the window's bottom.
void zanfget_fb_words(GlContext* gc, GLenum buffer, int x, int y, int w, int h, uint32_t* destination);
void zanfvalidate_window(GlContext* gc);
// The board units' context initialisation, run in this order at creation.
void zanfgeneric_init_context(GlContext* gc);
void zanfsoftrend_init_context(GlContext* gc);
void zanfDSP_init_context(GlContext* gc);
void zanfSCAN_init_context(GlContext* gc);
void zanfPP_init_context(GlContext* gc);
void zanfotherHW_init_context(GlContext* gc);
// Their share of destruction, run in this order: the generic one frees the
// host stencil, colour and accumulation buffers; the others keep nothing.
void zanfgeneric_destroy_context(GlContext* gc);
void zanfsoftrend_destroy_context(GlContext* gc);
void zanfDSP_destroy_context(GlContext* gc);
void zanfSCAN_destroy_context(GlContext* gc);
void zanfPP_destroy_context(GlContext* gc);
void zanfotherHW_destroy_context(GlContext* gc);
int zanfflush_primitive_buffer(GlContext* gc);

// Procedures for hooks with no work, by the number of arguments they take
// (the context counted); each takes the types of the slot it is put in.
void _ql_dummyproc();
inline void _ql_dummyproc1i(GlContext*) {}
template <class A>
void _ql_dummyproc2i(GlContext*, A) {}
template <class A, class B>
void _ql_dummyproc3i(GlContext*, A, B) {}
template <class A, class B, class C>
void _ql_dummyproc4i(GlContext*, A, B, C) {}
template <class A, class B, class C, class D>
void _ql_dummyproc5i(GlContext*, A, B, C, D) {}
template <class A, class B, class C, class D>
int _ql_dummyproc5i_true(GlContext*, A, B, C, D) {
  return 1;
}
