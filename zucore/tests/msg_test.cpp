/*
 * Checks the binary message format from both ends: a writer builds messages in its own buffer, and
 * readers, the validator and the text dump go over the result. A message is a 64 byte header
 * followed by a tree of 16 byte nodes linked by relative offsets. The tests share the fixture's
 * writer, which must be locked before building, and a message made in it can be used only until
 * the unlock. Tests that damage or keep a message therefore work on the byte copy that sample()
 * returns. Failures are recognised by the text of the logged check or assert, so that text is part
 * of what is tested.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zu/core/core_memory.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_msgregistry.h"
#include "msg_support.h"
#include "zu_test.h"

namespace zu {
namespace {

// Adds a fixed sample message and access by byte offset to the shared fixture. sample() locks the
// writer itself, so a test has to unlock it before calling.
class MsgTest : public test::MsgFixture {
 protected:
  // Builds {1: u32 7, 2: str "hi", 3: {4: bool, 5: astr [a, b]}, 6: u64} and copies it out.
  std::vector<u8> sample() {
    // The order of the adds fixes the node offsets that the validator test below uses as plain
    // numbers, so a change here has to be carried over there.
    msgwriter_lock(w);
    msgwriter_push(w, 42, MSGDATATYPE_Object);
    msgwriter_add_u32(w, 1, 7);
    msgwriter_add_str(w, 2, ZU_STR("hi"));
    msgwriter_push(w, 3, MSGDATATYPE_Object);
    msgwriter_add_bool(w, 4, true);
    stringarray_t list;
    stringarray_init(list);
    stringarray_append(list, ZU_STR("a"));
    stringarray_append(list, ZU_STR("b"));
    msgwriter_add_astr(w, 5, list);
    // The list can go as soon as it has been added, because its strings are by then in the
    // writer's buffer.
    stringarray_free(list);
    msgwriter_pop(w);
    msgwriter_add_u64(w, 6, 0x0102030405060708ull);
    msg_t* msg = nullptr;
    // The outermost pop is the one that hands out the finished message, while the pop of field 3
    // above needs no result pointer.
    EXPECT_TRUE(msgwriter_pop(w, &msg));
    // The bytes are copied while the lock is still held, since unlocking spoils the marker of the
    // message in the writer.
    std::vector<u8> bytes(reinterpret_cast<u8*>(msg), reinterpret_cast<u8*>(msg) + msg->num_bytes);
    msgwriter_unlock(w);
    return bytes;
  }

  static msg_t* as_msg(std::vector<u8>& b) { return reinterpret_cast<msg_t*>(b.data()); }
  // The offset counts from the start of the message, so the root of a built message is at 64,
  // right behind the header.
  static msgdata_t* node_at(std::vector<u8>& b, u64 offset) { return reinterpret_cast<msgdata_t*>(b.data() + offset); }
  static std::string str(const string_t& s) { return std::string(string_cstr(s), string_length(s)); }
};

TEST_F(MsgTest, BuilderLaysOutHeaderAndNodes) {
  msgwriter_lock(w);
  ASSERT_TRUE(msgwriter_push(w, 9, MSGDATATYPE_Object));
  // The first push makes room for the header plus 1024 bytes.
  EXPECT_EQ(w.capacity, 64u + 1024u);
  msg_t* msg = nullptr;
  ASSERT_TRUE(msgwriter_pop(w, &msg));
  ASSERT_NE(msg, nullptr);
  // An object without children is just its node: 64 bytes of header and 16 of node give 80.
  EXPECT_EQ(msg_num_bytes(msg), 80u);
  EXPECT_EQ(msg->data_offset, 64u);
  EXPECT_EQ(msg_id(msg), 9u);
  // With no children the base offset is 0 and the size counts the node itself. With children the
  // base offset is 16 and the size covers only what follows the node. Either way, data offset,
  // base offset and size add up to the message size.
  EXPECT_EQ(msg_data(msg)->base_offset, 0u);
  EXPECT_EQ(msg_data(msg)->num_bytes, 16u);
  EXPECT_EQ(msgdata_next(msg_data(msg), nullptr), nullptr);
  EXPECT_TRUE(msg_validate(msg)) << log.dump();
  msgwriter_unlock(w);
  EXPECT_NE(msg->marker, MSG_MARKER);  // a stale pointer fails every check

  std::vector<u8> b = sample();
  msg_t* m = as_msg(b);
  m->msg_type = MSGTYPE_Request;
  ASSERT_TRUE(msg_validate(m)) << log.dump();
  const msgdata_t* root = msg_data(m);
  EXPECT_EQ(root->base_offset, 16u);
  // The sum is widened to 64 bits, so that it cannot wrap and match by accident.
  EXPECT_EQ(u64(m->num_bytes), u64(m->data_offset) + root->base_offset + root->num_bytes);
  const msgdata_t* first = msgdata_next(root, nullptr);
  EXPECT_EQ(msgdata_field(first), 1u);
  EXPECT_EQ(first->base_offset, 16u);
  // Payloads sit at their natural alignment within the message.
  for (const msgdata_t* c = first; c; c = msgdata_next(root, c)) {
    // Positions are taken relative to the message start, not as addresses. Nodes start on
    // multiples of 4: the text "hi" with its NUL fills bytes 116 to 118, so the node after it can
    // start no earlier than 120.
    u64 at = u64(reinterpret_cast<const u8*>(c) - b.data());
    EXPECT_EQ(at % 4, 0u);
    if (c->datatype == MSGDATATYPE_U64) {
      EXPECT_EQ((at + c->base_offset) % 8, 0u);
    }
  }
}

TEST_F(MsgTest, ReadersFollowTheTree) {
  std::vector<u8> b = sample();
  msg_t* m = as_msg(b);
  const msgdata_t* root = msg_data(m);
  // One cursor is passed through the reads of the root's children and stays on the field found
  // last, so the next search goes on from there.
  const msgdata_t* cursor = nullptr;
  u32 u = 0;
  ASSERT_TRUE(msgdata_get_u32(root, &cursor, 1, u));
  EXPECT_EQ(u, 7u);
  string_t s;
  string_init(s);
  ASSERT_TRUE(msgdata_get_str(root, &cursor, 2, s));
  EXPECT_EQ(str(s), "hi");
  EXPECT_EQ(string_cstr(s), static_cast<const char*>(msgdata_payload(cursor)));  // a view, no copy
  // The cursor still stands on field 2 here, and the search for field 3 continues behind it.
  const msgdata_t* inner = msgdata_find(root, cursor, 3);
  ASSERT_NE(inner, nullptr);
  bool flag = false;
  // A null cursor pointer is accepted, and the search then simply starts at the first child.
  EXPECT_TRUE(msgdata_get_bool(inner, nullptr, 4, flag));
  EXPECT_TRUE(flag);
  stringarray_t list;
  stringarray_init(list);
  ASSERT_TRUE(msgdata_get_astr(inner, nullptr, 5, list));
  ASSERT_EQ(stringarray_size(list), 2u);
  EXPECT_EQ(str(stringarray_get(list, 1)), "b");
  u64 big = 0;
  EXPECT_TRUE(msgdata_get_u64(root, &cursor, 6, big));
  EXPECT_EQ(big, 0x0102030405060708ull);
  // Wrong kinds: a Str reader skips a U32 and leaves the cursor; a numeric reader moves it.
  cursor = nullptr;
  // Field 1 exists but holds a number. The string reader returns false and the cursor stays null,
  // as if nothing had been found.
  EXPECT_FALSE(msgdata_get_str(root, &cursor, 1, s));
  EXPECT_EQ(cursor, nullptr);
  // Field 2 is text, so the value cannot be read, yet the cursor has moved to it.
  EXPECT_FALSE(msgdata_get_u32(root, &cursor, 2, u));
  EXPECT_EQ(msgdata_field(cursor), 2u);
  EXPECT_FALSE(msgdata_get_u32(root, nullptr, 99, u));

  string_t copy;
  string_init(copy);
  EXPECT_TRUE(msgdata_copy_str(root, nullptr, 2, copy));
  // Overwriting the message in place tells a copy from a view: s still points into these bytes,
  // while copy has to keep its text.
  b.assign(b.size(), 0);  // the copy owns its text
  EXPECT_EQ(str(copy), "hi");
  string_free(copy);
  string_free(s);
  stringarray_free(list);
}

TEST_F(MsgTest, ConvertingAndTypedReaders) {
  // The lock is held to the end of the test because the collected node pointers lead into the
  // writer's buffer.
  msgwriter_lock(w);
  // Children of an array carry field 0, so they are told apart by position: n[0] is the S32, n[6]
  // the string.
  msgwriter_push(w, 1, MSGDATATYPE_Array);
  msgwriter_add_s32(w, 0, -5);
  msgwriter_add_f32(w, 0, 1e20f);
  msgwriter_add_f32(w, 0, NAN);
  msgwriter_add_f32(w, 0, -2.75f);
  msgwriter_add_u64(w, 0, UINT64_MAX);
  // A bool byte of 2 cannot come from add_bool, so it is written as a raw field. Both bool readers
  // must turn it into true.
  u8 two = 2;
  msgwriter_add_field(w, 0, MSGDATATYPE_Bool, 1, 1, &two);
  msgwriter_add_str(w, 0, ZU_STR("x"));
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  const msgdata_t* root = msg_data(msg);
  std::vector<const msgdata_t*> n;
  for (const msgdata_t* c = msgdata_next(root, nullptr); c; c = msgdata_next(root, c)) n.push_back(c);
  ASSERT_EQ(n.size(), 7u);
  u32 u = 0;
  s32 i = 0;
  s64 l = 0;
  f32 f = 0;
  bool bit = false;
  EXPECT_TRUE(msgdata_to_u32(n[0], u));
  // -5 becomes 2^32 - 5, which is 0xFFFFFFFB.
  EXPECT_EQ(u, 0xFFFFFFFBu);  // two's complement
  EXPECT_TRUE(msgdata_to_s32(n[1], i));
  EXPECT_EQ(i, INT32_MAX);  // saturates
  EXPECT_TRUE(msgdata_to_s64(n[2], l));
  EXPECT_EQ(l, 0);  // NaN
  EXPECT_TRUE(msgdata_to_s32(n[3], i));
  EXPECT_EQ(i, -2);  // toward zero
  EXPECT_TRUE(msgdata_to_f32(n[4], f));
  // UINT64_MAX read as a signed number would give -1. Read as unsigned it rounds to 2^64, about
  // 1.8446744e19.
  EXPECT_FLOAT_EQ(f, 1.8446744e19f);  // unsigned
  EXPECT_TRUE(msgdata_to_bool(n[5], bit));
  EXPECT_TRUE(bit);
  // Conversion to bool does not extend to numbers, and a string does not convert to a number.
  EXPECT_FALSE(msgdata_to_bool(n[0], bit));
  EXPECT_FALSE(msgdata_to_u32(n[6], u));
  EXPECT_TRUE(msgdata_as_bool(n[5], bit));
  EXPECT_TRUE(bit);

  allow_asserts();
  // The count is taken first, so that the check below covers just the asserts raised by this one
  // read.
  u64 before = asserts();
  // Starts at 1 to show that the failed read sets its result to 0 and does not leave it alone.
  u64 wide = 1;
  EXPECT_FALSE(msgdata_as_u64(n[0], wide));  // an S32: both the type and the size are reported
  EXPECT_EQ(asserts(), before + 2);
  EXPECT_NE(last_assert().find("msgdata_num_bytes(obj) == sizeof(uint64_t)"), std::string::npos);
  EXPECT_EQ(wide, 0u);
  msgwriter_unlock(w);
}

TEST_F(MsgTest, FindWithCursorNeverReturnsTheCursor) {
  msgwriter_lock(w);
  msgwriter_push(w, 1, MSGDATATYPE_Object);
  // Field 5 appears twice, with 6 between and 7 last. The values 1 to 4 tell which of the nodes a
  // search has reached.
  msgwriter_add_u32(w, 5, 1);
  msgwriter_add_u32(w, 6, 2);
  msgwriter_add_u32(w, 5, 3);
  msgwriter_add_u32(w, 7, 4);
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  const msgdata_t* root = msg_data(msg);
  const msgdata_t* a = msgdata_find(root, nullptr, 5);
  // A search with a cursor starts behind it, so the second node with field 5 is found and not the
  // first one again.
  const msgdata_t* b = msgdata_find(root, a, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(msgdata_find(root, b, 5), a);  // wraps around
  const msgdata_t* only = msgdata_find(root, nullptr, 7);
  // The wrapped search ends before it comes back to the cursor. A field that occurs once is
  // therefore not found from its own node.
  EXPECT_EQ(msgdata_find(root, only, 7), nullptr);
  // Reading in written order walks forward one step per field.
  const msgdata_t* cursor = nullptr;
  u32 v = 0;
  // The repeated 5 relies on the cursor: after 6 the search goes forward to the third node. Had it
  // started over, it would have read the first one again.
  for (u16 id : {5, 6, 5, 7}) {
    ASSERT_TRUE(msgdata_get_u32(root, &cursor, id, v));
  }
  EXPECT_EQ(v, 4u);
  bool changed = false;
  // Field 6 also holds 2, so the first update finds nothing to change. Field 7 holds 4 and sets
  // the flag.
  u32 target = 2;
  cursor = nullptr;
  EXPECT_TRUE(msgdata_update_u32(root, &cursor, 6, changed, target));
  EXPECT_FALSE(changed);
  EXPECT_TRUE(msgdata_update_u32(root, &cursor, 7, changed, target));
  EXPECT_TRUE(changed);
  EXPECT_EQ(target, 4u);
  // No field 8 exists, so the call fails, but the flag keeps the change seen before. One flag can
  // thus collect the result of many updates.
  EXPECT_FALSE(msgdata_update_u32(root, &cursor, 8, changed, target));
  EXPECT_TRUE(changed);  // never cleared
  msgwriter_unlock(w);
}

TEST_F(MsgTest, HeaderShapeChecks) {
  u8 bare[64];
  msg_t* m = reinterpret_cast<msg_t*>(bare);
  msg_init_header(m);
  // A message may consist of the header alone. Its size is then exactly 64 and its data offset 0,
  // and msg_data returns null.
  m->num_bytes = 64;
  m->flags = MSGFLAG_Nack;
  m->msg_type = MSGTYPE_Reply;
  EXPECT_TRUE(msg_validate(m));
  EXPECT_TRUE(msg_is_nack(m));
  EXPECT_EQ(msg_data(m), nullptr);
  EXPECT_EQ(msg_from_bytes(bare, 64), m);
  // One byte less than a header is refused, as is a null pointer.
  EXPECT_EQ(msg_from_bytes(bare, 63), nullptr);
  EXPECT_EQ(msg_from_bytes(nullptr, 64), nullptr);
  // A message that declares 65 bytes does not fit into the 64 given.
  m->num_bytes = 65;
  EXPECT_EQ(msg_from_bytes(bare, 64), nullptr);
  m->num_bytes = 64;
  m->marker = 0x1234;
  EXPECT_EQ(msg_from_bytes(bare, 64), nullptr);
  // msg_from_bytes turns bytes down without logging, unlike msg_validate, which names the failed
  // check.
  EXPECT_TRUE(log.lines().empty()) << log.dump();

  // A change made to the header, and the check that must be named in the log because of it.
  struct row_t {
    std::function<void(msg_t*)> change;
    const char* reason;
  };
  const row_t rows[] = {
      {[](msg_t* x) { x->marker = 0; }, "obj->marker == MSG_MARKER"},
      {[](msg_t* x) { x->msg_type = 3; }, "msgtype_is_valid(mt)"},
      {[](msg_t* x) { x->data_offset = 32; }, "obj->data_offset == 0 || obj->data_offset >= sizeof(msg_t)"},
      {[](msg_t* x) { x->num_bytes = 80; }, "obj->num_bytes == sizeof(msg_t)"},
  };
  for (const row_t& r : rows) {
    // The header is set up again for each row, so that no change carries over into the next, and
    // the log is cleared so that the reason found belongs to this row.
    msg_init_header(m);
    m->num_bytes = 64;
    r.change(m);
    log.clear();
    EXPECT_FALSE(msg_validate(m)) << r.reason;
    EXPECT_TRUE(log.contains(std::string("failed msgdata validation: ") + r.reason, LOGLEVEL_Error)) << log.dump();
  }
}

TEST_F(MsgTest, ValidatorRejectsHostileTrees) {
  // What is damaged, how, and which check has to report it. Naming the check matters, because a
  // broken tree could also be refused for some other reason.
  struct row_t {
    const char* what;
    std::function<void(std::vector<u8>&)> change;
    const char* reason;
  };
  // Offsets of the sample: header 0, root 64, u32 node 80 (payload 96), str node 100.
  const row_t rows[] = {
      {"root past the end", [](std::vector<u8>& b) { as_msg(b)->data_offset = as_msg(b)->num_bytes - 8; },
       "obj->data_offset + sizeof(msgdata_t) <= obj->num_bytes"},
      {"size that wraps in 32 bits",
       [](std::vector<u8>& b) {
         // The sum has to be formed in 64 bits. For a message of 200 bytes the size becomes 152,
         // and 64 + 4294967280 + 152 is 2^32 + 200. Cut to 32 bits that is 200 again, and the
         // false size would pass.
         msgdata_t* root = node_at(b, 64);
         u32 n = as_msg(b)->num_bytes;
         root->base_offset = 0xFFFFFFF0u;
         root->num_bytes = n - 64 + 16;  // 64 + (2^32 - 16) + n - 48 wraps to n
       },
       "obj->num_bytes == obj->data_offset + data->base_offset + data->num_bytes"},
      {"root of a leaf type", [](std::vector<u8>& b) { node_at(b, 64)->datatype = MSGDATATYPE_U32; },
       "data->datatype == MSGDATATYPE_Object || data->datatype == MSGDATATYPE_Array"},
      {"root with a sibling", [](std::vector<u8>& b) { node_at(b, 64)->next_offset = 16; }, "data->next_offset == 0"},
      {"unknown datatype", [](std::vector<u8>& b) { node_at(b, 80)->datatype = 11; }, "msgdatatype_is_valid(dt)"},
      {"u32 of 8 bytes", [](std::vector<u8>& b) { node_at(b, 80)->num_bytes = 8; }, "obj->num_bytes <= max_size"},
      {"payload inside the node", [](std::vector<u8>& b) { node_at(b, 80)->base_offset = 4; },
       "obj->base_offset == 0 || obj->base_offset >= sizeof(msgdata_t)"},
      {"size without payload", [](std::vector<u8>& b) { node_at(b, 80)->base_offset = 0; },
       "obj->num_bytes == 0 || obj->base_offset != 0"},
      {"sibling inside the node", [](std::vector<u8>& b) { node_at(b, 80)->next_offset = 8; },
       "obj->next_offset >= sizeof(msgdata_t)"},
      {"sibling over the payload", [](std::vector<u8>& b) { node_at(b, 80)->next_offset = 18; },
       "obj->next_offset >= obj->base_offset + obj->num_bytes"},
      {"sibling far away", [](std::vector<u8>& b) { node_at(b, 80)->next_offset = 0xFFFFFFF0u; },
       "next->next_offset <= obj->base_offset + obj->num_bytes - sizeof(msgdata_t)"},
      {"payload out of the container", [](std::vector<u8>& b) { node_at(b, 80)->base_offset = 0xFFFFFF00u; },
       "next->base_offset + next->num_bytes <= end"},
      {"str without its NUL", [](std::vector<u8>& b) { b[100 + 16 + 2] = 'x'; },
       "cstr[length] == 0 && length == strlen(cstr)"},
      {"str with an inner NUL", [](std::vector<u8>& b) { b[100 + 16] = 0; },
       "cstr[length] == 0 && length == strlen(cstr)"},
  };
  for (const row_t& r : rows) {
    std::vector<u8> b = sample();
    as_msg(b)->msg_type = MSGTYPE_Event;
    // The untouched sample must pass first, otherwise the failure below would say nothing about
    // the change.
    ASSERT_TRUE(msg_validate(as_msg(b)));
    // These two checks guard the fixed offsets. The payload of the node at 80 starts 16 bytes in
    // and takes 4, so a sibling may begin at 20 at the earliest, which is why 18 counts as lying
    // over the payload.
    ASSERT_EQ(node_at(b, 80)->field, 1u);
    // The text of this node starts at byte 116 with 'h', and its NUL is at 118. The two string
    // rows write to exactly these bytes.
    ASSERT_EQ(node_at(b, 100)->datatype, u32(MSGDATATYPE_Str));
    r.change(b);
    log.clear();
    EXPECT_FALSE(msg_validate(as_msg(b))) << r.what;
    EXPECT_TRUE(log.contains(r.reason, LOGLEVEL_Error)) << r.what << "\n" << log.dump();
    // The dump never walks a tree that failed.
    string_t text;
    string_init(text);
    msg_dump(as_msg(b), text);
    // A field without a registered name is dumped as field[N], so finding no field[1] means that
    // the first child was not printed.
    EXPECT_TRUE(std::string(string_cstr(text)).find("field[1]") == std::string::npos) << r.what;
    string_free(text);
  }
}

TEST_F(MsgTest, StringListsAndSizeLimits) {
  // A list whose last string runs out of the field.
  msgwriter_lock(w);
  msgwriter_push(w, 1, MSGDATATYPE_Object);
  // Three bytes, 'a', 'b' and the NUL, make a list with one string.
  msgwriter_add_field(w, 2, MSGDATATYPE_AStr, 3, 1, "ab\0");
  // A list or raw field of size 0 is valid and has no payload, which is stored as base offset 0.
  msgwriter_add_field(w, 3, MSGDATATYPE_AStr, 0, 1, nullptr);
  msgwriter_add_field(w, 4, MSGDATATYPE_Raw, 0, 1, nullptr);
  msgwriter_add_str(w, 5, string_empty());
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  msg->msg_type = MSGTYPE_Event;
  EXPECT_TRUE(msg_validate(msg));
  const msgdata_t* list = msgdata_next(msg_data(msg), nullptr);
  const msgdata_t* empty_str = msgdata_find(msg_data(msg), nullptr, 5);
  // Empty text still takes a byte for its NUL, so a string field never has size 0. The table below
  // refuses such a string.
  EXPECT_EQ(empty_str->num_bytes, 1u);
  EXPECT_EQ(msgdata_find(msg_data(msg), nullptr, 3)->base_offset, 0u);
  // Replaces the closing NUL of the list. Its last string would now run on into the bytes behind
  // the field.
  reinterpret_cast<u8*>(const_cast<void*>(msgdata_payload(list)))[2] = 'c';
  EXPECT_FALSE(msg_validate(msg));
  EXPECT_TRUE(log.contains("cstr[num_bytes - 1] == 0", LOGLEVEL_Error)) << log.dump();
  msgwriter_unlock(w);

  // Size bounds, checked on lone nodes (their payload is never read for Raw).
  struct row_t {
    u32 datatype, num_bytes;
    bool ok;
  };
  // The largest size is 99999999, and the limit holds for text and containers as well. Types of
  // fixed size must match it exactly or fail: a bool of 2 bytes and an S64 of 4 are both refused.
  const row_t rows[] = {
      {MSGDATATYPE_Raw, 99999999, true}, {MSGDATATYPE_Raw, 100000000, false},
      {MSGDATATYPE_Str, 100000000, false}, {MSGDATATYPE_Str, 0, false},
      {MSGDATATYPE_Bool, 1, true}, {MSGDATATYPE_Bool, 2, false},
      {MSGDATATYPE_S64, 4, false}, {MSGDATATYPE_Object, 100000000, false},
  };
  for (const row_t& r : rows) {
    msgdata_t n{};
    n.datatype = u8(r.datatype);
    n.num_bytes = r.num_bytes;
    // A size needs a payload offset and no size needs none, so the offset follows the size and
    // only the size itself is judged.
    n.base_offset = r.num_bytes ? 16 : 0;
    // Containers differ: an empty object has a size with base offset 0.
    if (r.datatype == MSGDATATYPE_Object) n.base_offset = 0;
    log.clear();
    EXPECT_EQ(msgdata_validate(&n, 0), r.ok) << r.datatype << " " << r.num_bytes;
    // Only the rows at the limit must name the size check. For the other refused rows the verdict
    // alone is compared.
    if (r.num_bytes == 100000000) {
      EXPECT_TRUE(log.contains("obj->num_bytes <= max_size"));
    }
  }
}

TEST_F(MsgTest, DepthIsBoundedOnBothSides) {
  msgwriter_lock(w);
  ASSERT_TRUE(msgwriter_push(w, 1, MSGDATATYPE_Array));
  // The first push is already counted, so the total is the number of containers open at once when
  // the writer refuses the next.
  s32 opened = 1;
  while (msgwriter_push(w, 0, MSGDATATYPE_Array)) opened++;
  EXPECT_EQ(opened, MSGDATA_MAX_DEPTH);
  // A value still fits into the deepest container, because only containers count towards the
  // writer's limit. The validator has to accept that extra level too.
  msgwriter_add_u32(w, 0, 1);
  msg_t* msg = nullptr;
  // Every container must be closed. The message comes from the last pop, which closes the root.
  for (s32 i = 0; i < opened; ++i) msgwriter_pop(w, &msg);
  ASSERT_NE(msg, nullptr);
  msg->msg_type = MSGTYPE_Event;
  EXPECT_TRUE(msg_validate(msg)) << log.dump();
  msgwriter_unlock(w);

  // Arrays nested by hand, each the only child of the one above; the innermost is empty.
  auto nested = [](u32 levels) {
    std::vector<u8> b(64 + 16 * levels, 0);
    msg_t* m = as_msg(b);
    msg_init_header(m);
    m->num_bytes = u32(b.size());
    m->data_offset = 64;
    for (u32 k = 0; k < levels; ++k) {
      msgdata_t* n = node_at(b, 64 + 16 * k);
      n->datatype = MSGDATATYPE_Array;
      // With 3 levels the message has 112 bytes. The root at 64 has base offset 16 and size 32,
      // the node at 80 has 16 and 16, and the innermost at 96 has 0 and 16. Each of them ends at
      // 112.
      n->base_offset = k + 1 < levels ? 16 : 0;
      n->num_bytes = k + 1 < levels ? 16 * (levels - 1 - k) : 16;
    }
    return b;
  };
  // One level more than the writer opens is valid, matching a value inside the deepest container.
  std::vector<u8> ok = nested(MSGDATA_MAX_DEPTH + 1);
  EXPECT_TRUE(msg_validate(as_msg(ok))) << log.dump();
  // Sizes and offsets are all correct here, so depth is the one reason to refuse. The check must
  // stop the descent early, as following 100000 levels could exhaust the stack.
  std::vector<u8> deep = nested(100000);
  EXPECT_FALSE(msg_validate(as_msg(deep)));
  EXPECT_TRUE(log.contains("depth < MSGDATA_MAX_DEPTH", LOGLEVEL_Error)) << log.dump();
}

TEST_F(MsgTest, WriterMisuseAndCopies) {
  allow_asserts();
  EXPECT_FALSE(msgwriter_push(w, 1, MSGDATATYPE_Object));
  EXPECT_NE(last_assert().find("obj.is_locked"), std::string::npos);
  msgwriter_lock(w);
  // Locking twice is reported by an assert and does not hang.
  msgwriter_lock(w);
  EXPECT_NE(last_assert().find("obj.is_locked == false"), std::string::npos);
  EXPECT_FALSE(msgwriter_add_u32(w, 1, 1));
  EXPECT_NE(last_assert().find("obj.depth > 0"), std::string::npos);
  // Starts as a non-null value, so the null afterwards must have been written by the failing pop.
  msg_t* msg = reinterpret_cast<msg_t*>(1);
  EXPECT_FALSE(msgwriter_pop(w, &msg));
  EXPECT_EQ(msg, nullptr);
  msgwriter_push(w, 1, MSGDATATYPE_Object);
  // Closing the root without a place for the message is reported, since the result would be lost.
  msgwriter_pop(w);
  EXPECT_NE(last_assert().find("msg != nullptr"), std::string::npos);
  u32 offset = 0;
  // A size of 0 is refused, and so is an alignment of 32.
  EXPECT_FALSE(msgwriter_reserve(w, 0, 4, offset));
  EXPECT_FALSE(msgwriter_reserve(w, 4, 32, offset));
  msgwriter_unlock(w);

  // sample() also shows that the writer works normally again after the misuse and an unlock.
  std::vector<u8> b = sample();
  msgwriter_lock(w);
  msg_t* copy = nullptr;
  ASSERT_TRUE(msgwriter_copy(w, as_msg(b), &copy));
  ASSERT_NE(copy, nullptr);
  copy->seq_num = 77;
  // The comparison starts behind the header, because seq_num has just been changed in the copy.
  // The source keeps its 0, so the two do not share memory.
  EXPECT_EQ(std::memcmp(reinterpret_cast<u8*>(copy) + 64, b.data() + 64, b.size() - 64), 0);
  EXPECT_EQ(as_msg(b)->seq_num, 0u);
  msgwriter_unlock(w);

  // Makes an allocation under the "msg" tag fail. The push must return false, and unlock and free
  // must still work on a writer that never got its buffer.
  memory_fail_inject(tag_make("msg"), 0, 1);
  msgwriter_t fresh;
  msgwriter_init(fresh);
  msgwriter_lock(fresh);
  EXPECT_FALSE(msgwriter_push(fresh, 1, MSGDATATYPE_Object));
  msgwriter_unlock(fresh);
  msgwriter_free(fresh);
}

TEST_F(MsgTest, StringListFromASplitArray) {
  stringarray_t list;
  stringarray_init(list);
  // Splitting drops the empty pieces at both ends and between the two commas, which leaves "one"
  // and "two".
  ASSERT_TRUE(stringarray_split(list, ZU_STR(",one,,two,"), ZU_STR(",")));
  ASSERT_EQ(stringarray_size(list), 2u);
  msgwriter_lock(w);
  msgwriter_push(w, 1, MSGDATATYPE_Object);
  msgwriter_add_astr(w, 2, list);
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  const msgdata_t* n = msgdata_next(msg_data(msg), nullptr);
  // Each string is stored with its own NUL and nothing in between: 3 + 1 + 3 + 1 bytes.
  ASSERT_EQ(n->num_bytes, 8u);
  EXPECT_EQ(std::memcmp(msgdata_payload(n), "one\0two\0", 8), 0);
  msgwriter_unlock(w);
  stringarray_free(list);
}

TEST_F(MsgTest, DumpText) {
  // Just some of the ids get names, so that the dump shows both forms: a name where one is
  // registered, and otherwise the number or field[N].
  msgdata_register_field(1, ZU_STR("count"));
  msgdata_register_field(3, ZU_STR("inner"));
  msg_register_id(42, ZU_STR("Sample"));
  msgnode_set_name(5, ZU_STR("logic"));
  std::vector<u8> b = sample();
  msg_t* m = as_msg(b);
  m->seq_num = 3;
  m->src_id = 5;
  m->dst_id = 6;
  m->flags = MSGFLAG_Nack;
  m->msg_type = MSGTYPE_Reply;
  string_t text;
  string_init(text);
  msg_dump(m, text);
  // The whole text is compared, including the two spaces of indent for children of field 3. The
  // last number is 0x0102030405060708 in decimal.
  EXPECT_EQ(string_cstr(text), "num_bytes:   " + std::to_string(m->num_bytes) +
                                   "\n"
                                   "seq_num:     3\n"
                                   "user_id:     0\n"
                                   "src_id:      logic\n"
                                   "dst_id:      6\n"
                                   "src_session: 0\n"
                                   "dst_session: 0\n"
                                   "msg_id:      Sample\n"
                                   "type:        Reply\n"
                                   "flags:       0x00000001\n"
                                   "count: 7\n"
                                   "field[2]: \"hi\"\n"
                                   "inner:\n"
                                   "  field[4]: true\n"
                                   "  field[5]: [\"a\",\"b\"]\n"
                                   "field[6]: 72623859790382856\n");
  string_clear(text);
  msgwriter_lock(w);
  msgwriter_push(w, 7, MSGDATATYPE_Object);
  u8 raw[70];
  // Runs through the alphabet, so a shown byte gives away its position. Byte 64 is 'M', since 64 %
  // 26 is 12, and the six bytes past the limit read MNOPQR.
  for (u32 i = 0; i < sizeof raw; ++i) raw[i] = u8('A' + i % 26);
  buffer_t rb;
  buffer_init_const(rb, raw, sizeof raw);
  msgwriter_add_raw(w, 0, rb);
  msgwriter_add_f32(w, 0, 0.5f);
  msgwriter_add_s32(w, 0, -1);
  msgwriter_add_s64(w, 0, -2);
  msg_t* msg = nullptr;
  msgwriter_pop(w, &msg);
  msg_dump(msg, text);
  std::string t = string_cstr(text);
  EXPECT_NE(t.find("msg_id:      7\n"), std::string::npos);
  EXPECT_NE(t.find("field[0]: 70 bytes (showing max 64)\n00000000  41 42"), std::string::npos) << t;
  EXPECT_EQ(t.find("|MNOPQR|"), std::string::npos);  // bytes 64 on are not shown
  EXPECT_NE(t.find("field[0]: 0.500000\nfield[0]: -1\nfield[0]: -2\n"), std::string::npos) << t;
  msgwriter_unlock(w);
  buffer_free(rb);
  string_free(text);
}

}  // namespace
}  // namespace zu
