// Dispatch tables: the context's words that say which table the gl* entries call.
#pragma once

struct GlDispatchTable;

// The dispatch words of the context.
struct GlDispatchState {
  GlDispatchTable* GlCurrentTable;       // the table the gl* entries call
  GlDispatchTable* GlCurrentImmedTable;  // the immediate table now chosen
  GlDispatchTable* GlSwImmedTable;       // the context's software-path immediate table
  GlDispatchTable* GlHwImmedTable;       // the context's hardware-path immediate table
};
