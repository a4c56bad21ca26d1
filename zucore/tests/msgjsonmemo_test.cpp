// Replies written with kept record texts, and record bytes copied between
// messages: both must read exactly as the records written afresh.
#include <string>
#include <vector>

#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::text_t;

// Builds messages with a writer, turns them into JSON and compares the text of two routes that
// must agree. One test sends a row of changing record lists through a single memo and checks each
// result against the plain JSON writer. The other copies a record's bytes out of one writer into a
// message of a second writer and checks the text against the same record written field by field.
// Both use the fixture's mw, which holds one message at a time and must stay locked while that
// message is read.
enum : u16 { F_Name = 1, F_Count, F_Ratio, F_List, F_Flag, F_Inner, F_Blob, F_Big, F_Items, F_Other };

struct rec_t {
  std::string name;
  u32 count;
  f32 ratio;
  bool flag;
  std::vector<std::string> list;
  s64 big;
  std::string blob;
};

class MsgJsonMemoTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    msgwriter_init(mw);
    jsonwriter_init(jw);
    jsonmemo_init(memo);
    msg_register_id(2011, ZU_STR("Shoot"));
    // Indexed by field id: the enum starts at 1, so entry 0 is a filler, and the order here must
    // follow the enum up to F_Other, which is 10.
    const char* names[] = {"", "name", "count", "ratio", "list", "flag", "inner", "blob", "big", "items", "other"};
    for (u16 id = F_Name; id <= F_Other; ++id) msgdata_register_field(id, text_t(names[id]));
  }
  void TearDown() override {
    // build() returns with mw still locked, so after the last step the unlock falls to this line;
    // fill() unlocks for itself.
    if (mw.is_locked) msgwriter_unlock(mw);
    msgwriter_free(mw);
    jsonwriter_free(jw);
    jsonmemo_free(memo);
    CoreTest::TearDown();
  }

  // Appends one record to whatever array is open in w. Its pushes and pops balance, so that array
  // is open again on return and the next record becomes a sibling.
  static void write_rec(msgwriter_t& w, const rec_t& r) {
    msgwriter_push(w, F_Items, MSGDATATYPE_Object);
    msgwriter_add_str(w, F_Name, text_t(r.name));
    msgwriter_add_u32(w, F_Count, r.count);
    msgwriter_add_f32(w, F_Ratio, r.ratio);
    msgwriter_add_bool(w, F_Flag, r.flag);
    stringarray_t list;
    stringarray_init(list);
    for (const std::string& s : r.list) stringarray_append(list, text_t(s));
    msgwriter_add_astr(w, F_List, list);
    stringarray_free(list);
    msgwriter_push(w, F_Inner, MSGDATATYPE_Object);
    msgwriter_add_s64(w, F_Big, r.big);
    msgwriter_pop(w);
    buffer_t blob;
    // Pointer and size are passed because a blob may hold zero bytes; the one in r0 starts with
    // one.
    buffer_init_const(blob, r.blob.data(), r.blob.size());
    msgwriter_add_raw(w, F_Blob, blob);
    msgwriter_pop(w);
  }

  // A message with the records in one root array and a last one in another.
  msg_t* build(const std::vector<rec_t>& recs) {
    // Ends the message of the previous call, so a pointer from an earlier build() must not be used
    // after this.
    if (mw.is_locked) msgwriter_unlock(mw);
    msgwriter_lock(mw);
    msgwriter_push(mw, 2011, MSGDATATYPE_Object);
    msgwriter_add_str(mw, F_Name, ZU_STR("root"));
    msgwriter_push(mw, F_Items, MSGDATATYPE_Array);
    for (const rec_t& r : recs) write_rec(mw, r);
    msgwriter_pop(mw);
    msgwriter_push(mw, F_Other, MSGDATATYPE_Array);
    // Puts the last record under a second parent too: {r0, r1, r2} writes r2 twice. With no
    // records both arrays stay empty, and back() must not be called.
    if (!recs.empty()) write_rec(mw, recs.back());
    msgwriter_pop(mw);
    msg_t* msg = nullptr;
    EXPECT_TRUE(msgwriter_pop(mw, &msg));
    msg->msg_type = MSGTYPE_Reply;
    return msg;
  }

  std::string plain(const msg_t* msg, bool pretty) { return test::msg_json(jw, msg, pretty); }

  msgwriter_t mw;
  jsonwriter_t jw;
  jsonmemo_t memo;
};

TEST_F(MsgJsonMemoTest, KeptTextsReadAsThePlainWritersThroughEveryChange) {
  // The explicit length 2 is needed, as the literal would otherwise end at its leading zero byte.
  const rec_t r0{"plain", 1, 0.5f, true, {"a", "b"}, -5, std::string("\0\x01", 2)};
  rec_t r1{"q\"uote\\ \x01\x1f \xC3\xB1 \xFF", 7, 1e-7f, false, {}, INT64_MIN, ""};
  // -0.0f equals 0.0f in a comparison but differs in its bits.
  rec_t r2{"\xE2\x82\xAC", 0xFFFFFFFFu, -0.0f, true, {"\n", ""}, 1, "x"};
  rec_t r1_text = r1;
  r1_text.name[0] = 'Q';  // the same size, another byte
  rec_t r0_ratio = r0;
  r0_ratio.ratio = 0.25f;
  rec_t r2_nested = r2;
  r2_nested.big = 2;
  // The order of the rows matters: the memo lives through all of them, so each row is tried
  // against what the earlier ones left in it.
  const struct {
    const char* label;
    std::vector<rec_t> recs;
    bool pretty;
  } steps[] = {
      {"first", {r0, r1, r2}, true},
      {"unchanged", {r0, r1, r2}, true},
      {"compact", {r0, r1, r2}, false},
      {"pretty again", {r0, r1, r2}, true},
      {"a text changed in place", {r0, r1_text, r2}, true},
      {"a number changed", {r0_ratio, r1_text, r2}, true},
      {"a nested number changed", {r0_ratio, r1_text, r2_nested}, true},
      {"reordered", {r2_nested, r0_ratio, r1_text}, true},
      {"one fewer", {r2_nested, r0_ratio}, true},
      {"one more", {r2_nested, r0_ratio, r1, r0}, true},
      {"none", {}, true},
      {"back", {r0, r1, r2}, false},
  };
  // Raised before use, so the first step has sequence number 101 and user id 303. Fresh ids in
  // each step would expose a header text carried over from an earlier one.
  u32 seq = 100;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    msg_t* msg = build(step.recs);
    msg->seq_num = ++seq;
    msg->user_id = seq * 3;
    // Taken while the message still carries its ids, since the plain writer is given them in no
    // other way.
    const std::string expected = plain(msg, step.pretty);
    // The reply goes out under the ids given, whatever the message carries.
    msg->seq_num = 0;
    msg->user_id = 0;
    jsonwriter_lock(jw);
    // The text is copied into a std::string before the unlock, so the comparison does not depend
    // on the writer's buffer.
    const std::string got = string_cstr(jsonwriter_write_msg_memo(jw, msg, step.pretty, seq, seq * 3, memo));
    jsonwriter_unlock(jw);
    EXPECT_EQ(got, expected);
  }
}

// A record kept as bytes and appended to a later message, wherever that message's
// writer stands, reads as the record written there afresh and keeps its sibling.
TEST_F(MsgJsonMemoTest, ASubtreeCopiedIntoAnotherMessageReadsAsWrittenThere) {
  const rec_t rec{"cam \"1\"", 9, 2.5f, true, {"x", "yz"}, s64(1) << 40, "blob"};
  msgwriter_t src;
  msgwriter_init(src);
  msgwriter_lock(src);
  msgwriter_push(src, 2011, MSGDATATYPE_Object);
  msgwriter_push(src, F_Items, MSGDATATYPE_Array);
  // The byte counts before and after write_rec bracket what it appended. They are offsets, not
  // pointers, so they stay right if the buffer moves as it grows.
  const u32 node = src.num_bytes;
  write_rec(src, rec);
  const u32 end = src.num_bytes;
  write_rec(src, rec_t{"sibling", 2, 0.0f, true, {}, 0, ""});  // the kept node links to it
  msgwriter_pop(src);
  msg_t* unused = nullptr;
  msgwriter_pop(src, &unused);
  for (u32 lead = 0; lead < 4; ++lead) {
    SCOPED_TRACE(lead);
    // The bools before it move the copy to every offset modulo 16 in turn.
    auto fill = [&](bool copy) {
      msgwriter_lock(mw);
      msgwriter_push(mw, 2011, MSGDATATYPE_Object);
      for (u32 i = 0; i < lead; ++i) msgwriter_add_bool(mw, F_Flag, true);
      msgwriter_push(mw, F_Items, MSGDATATYPE_Array);
      if (copy)
        EXPECT_TRUE(msgwriter_add_subtree(mw, src.data + node, end - node, node & 15));
      else
        write_rec(mw, rec);
      // Written after the record on both routes, so a copy that left the writer in a different
      // state would show in the text.
      write_rec(mw, rec_t{"after", 1, 1.0f, false, {}, 0, ""});
      msgwriter_pop(mw);
      msg_t* msg = nullptr;
      EXPECT_TRUE(msgwriter_pop(mw, &msg));
      EXPECT_TRUE(msg_validate(msg));
      const msgdata_t* items = msgdata_find(msg_data(msg), nullptr, F_Items);
      const msgdata_t* first = msgdata_next(items, nullptr);
      const msgdata_t* big = msgdata_find(msgdata_find(first, nullptr, F_Inner), nullptr, F_Big);
      // The 64-bit value must sit at a multiple of 8 from the buffer's start, wherever the record
      // landed: offset 40 passes, 44 fails.
      EXPECT_EQ((reinterpret_cast<const u8*>(msgdata_payload(big)) - mw.data) % 8, 0);
      std::string text = plain(msg, true);
      msgwriter_unlock(mw);
      return text;
    };
    // Both calls use mw in turn, so the first result is kept as a string before the second message
    // replaces it.
    const std::string written = fill(false);
    EXPECT_EQ(fill(true), written);
  }
  // src stays locked until here because each round copies from its buffer.
  msgwriter_unlock(src);
  msgwriter_free(src);
}

}  // namespace
}  // namespace zu
