// A context created and made current on the fixture's window, with a clean
// board model: the start of every drawing test. Beside it the context's
// dispatch table and error, a fresh context, and what the board decoded.
#pragma once
#include <sstream>
#include <string>
#include "board/board_test.h"
#include "driver_fixture.h"
#include "oglnt/urp/urpdma.h"

class CurrentContext : public Driver {
 protected:
  void SetUp() override {
    Driver::SetUp();
    gc = create();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
    BoardTestReset();
  }
  void TearDown() override {
    DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
    Driver::TearDown();
  }
  const GlDispatchTable* gl() { return gc->dispatch.GlCurrentTable; }
  GLenum error() { return gl()->GetError(gc); }
  // A new context in place of the current one, for a case that starts from
  // the initial state.
  void renew() {
    DrvDeleteContext(reinterpret_cast<HGLRC>(gc));
    gc = create();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
  }
  // Everything the board decoded since the last call, one line per primitive.
  std::string stream() {
    urpftsFlushPingPongBuffers(gc);
    std::ostringstream out;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      out << p.kind << ' ' << p.command << ' ' << p.flat;
      for (int k = 0; k < p.count; ++k) {
        const BoardVertex& v = p.v[k];
        out << " (" << v.x << ',' << v.y << ',' << v.z << ' ' << v.a << ',' << v.r << ',' << v.g << ',' << v.b << ')';
      }
      out << '\n';
    }
    BoardTestReset();
    return out.str();
  }
  GlContext* gc;
};
