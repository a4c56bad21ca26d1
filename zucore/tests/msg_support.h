#pragma once
// Message helpers shared by the routing tests: one-field messages and a handler
// that records what a node received.
#include <cstring>
#include <functional>
#include <vector>

#include "zu/core/core_msg.h"
#include "zu/core/core_msgnode.h"
#include "zu_test.h"

namespace zu::test {

constexpr u16 TEST_MSG_ID = 77;
constexpr u16 TEST_FIELD_VALUE = 1;
constexpr u16 TEST_FIELD_PAD = 2;

// A finished message with one u32 value (and `pad` raw bytes) in the locked
// writer; the caller unlocks the writer when done with it.
inline msg_t* build_msg(msgwriter_t& w, u32 value, u64 pad = 0, u16 id = TEST_MSG_ID) {
  msgwriter_lock(w);
  msgwriter_push(w, id, MSGDATATYPE_Object);
  msgwriter_add_u32(w, TEST_FIELD_VALUE, value);
  if (pad) {
    std::vector<u8> bytes(pad);
    for (u64 i = 0; i < pad; ++i) bytes[i] = u8(value + i);
    buffer_t b;
    buffer_init_const(b, bytes.data(), pad);
    msgwriter_add_raw(w, TEST_FIELD_PAD, b);
  }
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  return msg;
}

inline u32 msg_value(const msg_t* msg) {
  u32 v = 0;
  msgdata_get_u32(msg_data(msg), nullptr, TEST_FIELD_VALUE, v);
  return v;
}

// Whether the padding that build_msg wrote arrived unchanged.
inline bool msg_pad_intact(const msg_t* msg, u64 pad) {
  buffer_t b;
  buffer_init(b);
  if (!msgdata_get_raw(msg_data(msg), nullptr, TEST_FIELD_PAD, b)) return pad == 0;
  if (buffer_num_bytes(b) != pad) return false;
  u32 value = msg_value(msg);
  for (u64 i = 0; i < pad; ++i)
    if (buffer_bytes(b)[i] != u8(value + i)) return false;
  return true;
}

struct received_t {
  msg_t header;
  u32 value;
};

// What a node received, in order; `then` runs after each message is recorded.
struct recorder_t {
  std::vector<received_t> got;
  std::function<void(msgnode_t*, const msg_t*)> then;
};

inline void record_handler(msgnode_t* node, const msg_t* msg, void* userctx) {
  recorder_t* r = static_cast<recorder_t*>(userctx);
  received_t e;
  std::memcpy(static_cast<void*>(&e.header), msg, sizeof(msg_t));
  e.value = msg_data(msg) ? msg_value(msg) : 0;
  r->got.push_back(e);
  if (r->then) r->then(node, msg);
}

// A core with a message writer, and nodes that record what they receive.
class MsgFixture : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    msgwriter_init(w);
  }
  void TearDown() override {
    msgwriter_free(w);
    CoreTest::TearDown();
  }
  void attach(msgnode_t& node, recorder_t& r) {
    msgnode_init(node);
    ASSERT_TRUE(msgnode_attach(node, record_handler, &r));
  }
  void release(msgnode_t& node) {
    msgnode_detach(node);
    msgnode_free(node);
  }
  msgwriter_t w;
};

}  // namespace zu::test
