// DMA ping-pong buffers and their submission to the board.
#pragma once

struct GlContext;

// Submits what the context wrote into the current buffer and switches buffers.
void urpftsFlushPingPongBuffers(GlContext* gc);
// Takes the calling thread's DMA buffers into the context.
void __QL_InitPPBuffersTS(GlContext* gc);
// Sets buffer 0 up for writing.
void __QL_InitUrpPointersTS(GlContext* gc);
// At validation: appends changed board state to the buffer, or flushes.
void urpftsProcessPingPongBuffers(GlContext* gc);
