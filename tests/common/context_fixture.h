// A context created and made current on the fixture's window, with a clean
// board model: the start of every drawing test.
#pragma once
#include "board/board_test.h"
#include "driver_fixture.h"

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
  GlContext* gc;
};
