// A current context for list tests, with the gl* entries and views of the
// list name space and of a list's records.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "context_fixture.h"
#include <GL/gl.h>
#include "nt_test.h"
#include "oglnt/dlist/dlist.h"
#include "oglnt/dlist/listrec.h"


class Lists : public CurrentContext {
 protected:
  // The section counter is the process's: every test starts from no vertices
  // compiled, so that where its lists are cut does not hang on the tests before.
  void SetUp() override {
    insertListNodeVertexCount.store(0);
    CurrentContext::SetUp();
  }
  void TearDown() override {
    NtTestMoveEveryReAlloc(FALSE);
    CurrentContext::TearDown();
  }
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
  Ranges ranges() const {
    Ranges r;
    for (const GlNameRange* n = gc->list.shared->ranges; n; n = n->next) r.emplace_back(n->first, n->count);
    return r;
  }
  // The list of a name; the bucket table keeps it alive.
  ListObject* find(GLuint name) {
    ListObject* l = __glLookupList(gc, name);
    if (l) __glReleaseList(gc, l);
    return l;
  }
  // The opcodes of a finished list, in order.
  static std::vector<uint32_t> opcodes(const ListObject* l) {
    std::vector<uint32_t> ops;
    for (ListBlock* b = l->firstBlock; b; b = b->next) {
      for (const uint8_t* p = b->data(); p < b->data() + b->used;) {
        uint32_t op;
        std::memcpy(&op, p, 4);
        ops.push_back(op);
        p += 4 + __glListSizeTable[op](p + 4);
      }
    }
    return ops;
  }
  // The words of the records of a list that holds one record between its
  // StartList and EndList.
  static std::vector<uint32_t> recordWords(const ListObject* l) {
    std::vector<uint32_t> w;
    for (ListBlock* b = l->firstBlock; b; b = b->next) {
      std::vector<uint32_t> all(b->used / 4);
      std::memcpy(all.data(), b->data(), all.size() * 4);
      w.insert(w.end(), all.begin(), all.end());
    }
    // Drop StartList (8 words) and EndList (1 word).
    if (w.size() >= 9) w = std::vector<uint32_t>(w.begin() + 8, w.end() - 1);
    return w;
  }
  GLenum error() { return glGetError(); }
};

inline uint32_t fw(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
