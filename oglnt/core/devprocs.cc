// The board procedure vector, filled at context creation, and the board
// queries that live in it.
#include "devprocs.h"
#include <cstdint>
#include "drv.h"
#include "fbobj.h"
#include "oglnt/core/zanstate.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/pixdraw.h"

void _ql_dummyproc() {}

namespace {
void zanfmake_current(GlContext*) {}
void zanffds_noop(GlContext*) {}

// The Begin switching hooks: the software table's Begin and the vertex
// procedures' Begin slot that the evaluators call.
void beginHook(GlContext* gc, void (*fill)(GlDispatchTable*)) {
  GlDispatchState& d = gc->dispatch;
  if (!d.GlSwImmedTable) return;
  fill(d.GlSwImmedTable);
  d.swProcs.Begin = d.GlSwImmedTable->Begin;
}
void zanfbegin_fds_fast(GlContext* gc) { beginHook(gc, init_begin_fast_table); }
void zanfbegin_fds_slow(GlContext* gc) { beginHook(gc, init_begin_slow_table); }
void endHook(GlContext* gc, void (*fill)(GlDispatchTable*)) {
  if (gc->dispatch.GlSwImmedTable) fill(gc->dispatch.GlSwImmedTable);
}
void zanfend_fds_fast(GlContext* gc) { endHook(gc, init_end_fast_table); }
void zanfend_fds_slow(GlContext* gc) { endHook(gc, init_end_slow_table); }
}  // namespace

void _ql_init_context(GlContext* gc) {
  GlDeviceProcs& p = gc->devProcs;
  p = GlDeviceProcs{};
  p.get_win_info = zanfget_win_info;
  p.spare1 = _ql_dummyproc1i;
  p.get_fb_words = zanfget_fb_words;
  p.validate_window = zanfvalidate_window;
  p.create_hw_level = _ql_dummyproc5i_true;
  p.free_texture_hook = _ql_dummyproc2i;
  p.process_texture_state = QL_ProcessTextureState;
  p.pixmap_delete_level = zanfhw_pixmap_delete_level;
  p.set_blend = zanfhw_set_blend;
  p.set_stencil = zanfhw_set_stencil;
  p.set_logicop = zanfhw_set_logicop;
  p.enable = zanfhw_enable;
  p.disable = zanfhw_disable;
  p.init_hooks[0] = zanfgeneric_init_context, p.init_hooks[1] = zanfsoftrend_init_context;
  p.init_hooks[2] = zanfDSP_init_context, p.init_hooks[3] = zanfSCAN_init_context;
  p.init_hooks[4] = zanfPP_init_context, p.init_hooks[5] = zanfotherHW_init_context;
  p.destroy_hooks[0] = zanfgeneric_destroy_context, p.destroy_hooks[1] = zanfsoftrend_destroy_context;
  p.destroy_hooks[2] = zanfDSP_destroy_context, p.destroy_hooks[3] = zanfSCAN_destroy_context;
  p.destroy_hooks[4] = zanfPP_destroy_context, p.destroy_hooks[5] = zanfotherHW_destroy_context;
  p.print_render_info = _ql_dummyproc2i;
  p.render_info_changed = _ql_dummyproc2i;
  p.make_current = zanfmake_current;
  p.init_common_immed = zanfinit_common_immed_table;
  p.init_sw_immed[0] = p.init_sw_immed[1] = zanfinit_sw_immed_table;
  p.init_common_dl = zanfinit_common_dl_table;
  p.init_hw_dl = zanfinit_hw_dl_table;
  p.init_sw_dl = zanfinit_sw_dl_table;
  p.begin_fast = zanfbegin_fds_fast;
  p.begin_slow = zanfbegin_fds_slow;
  p.end_fast = zanfend_fds_fast;
  p.end_slow = zanfend_fds_slow;
  for (auto& h : p.table_hooks) h = zanffds_noop;
  p.list_cleanup_hook = _ql_dummyproc3i;
  p.free_node_hook = _ql_dummyproc2i;
  p.new_list_hook = p.end_list_hook = _ql_dummyproc2i;
  p.load_identity_hook = _ql_dummyproc1i;
  p.load_matrix_hook = p.mult_matrix_hook = _ql_dummyproc2i;
  gc->render.flushProc = zanfflush_primitive_buffer;
  gc->render.levelCount = 11;
}

void _ql_init_tables(GlContext* gc) {
  const GlDeviceProcs& p = gc->devProcs;
  GlDispatchState& d = gc->dispatch;
  p.init_common_immed(gc, d.GlHwImmedTable), p.init_sw_immed[0](gc, d.GlHwImmedTable);
  p.init_common_immed(gc, d.GlSwImmedTable), p.init_sw_immed[1](gc, d.GlSwImmedTable);
  // The process-wide tables are rewritten only while no thread can be calling
  // through them: with no other context alive, none is current anywhere.
  if (QLdContextCount != 0) return;
  p.init_common_dl(gc, &__glqlLCompTable), p.init_hw_dl(gc, &__glqlLCompTable);
  p.init_common_dl(gc, &__glurpLCompTable), p.init_sw_dl(gc, &__glurpLCompTable);
}

void zanfget_win_info(GlContext*, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  GlThreadBlock* tb = GlGetThreadBlock();
  if (!tb || !tb->currentDC) return;
  GlGetWindowRectIn in{GlHeader(OGLCMD_GET_WINDOW_RECT)};
  GlGetWindowRectOut r{};
  if (GlSendCommand(tb->currentDC, &in, sizeof in, &r, sizeof r) <= 0) return;
  out[0] = r.left, out[1] = r.top, out[2] = r.right - r.left, out[3] = r.bottom - r.top;
}

// The buffers without a plane of their own read the front plane. Rows and
// columns count from the drawable's bottom left corner. The screen position
// is computed in 64 bits and saturated: one beyond the 32-bit range is off
// the screen either way, and the read leaves the destination as it is.
void zanfget_fb_words(GlContext* gc, GLenum buffer, int x, int y, int w, int h, uint32_t* destination) {
  const bool back = buffer == GL_BACK || buffer == GL_BACK_LEFT || buffer == GL_BACK_RIGHT;
  const int plane = back ? 3 : buffer == GL_STENCIL ? 4 : buffer == GL_DEPTH ? 16 : 2;
  // (the drawable's place once what is pending has gone, whose submission may report the window moved)
  urpftsFlushPingPongBuffers(gc);
  const int64_t left = __glSatInt(gc->urp.xform.drawLeft), bottom = __glSatInt(gc->urp.xform.drawBottom);
  zanfOglReadRect(gc, __glSatInt(double(x + left)), __glSatInt(double(bottom - y - 1)), w, h, plane, destination);
}

void zanfvalidate_window(GlContext*) {}

// Nothing creates the primitive-buffer record: there is nothing to flush.
int zanfflush_primitive_buffer(GlContext*) { return 1; }
