/*
 * Checks the name registry and the conversion between messages and JSON that is built on it. JSON
 * keys turn into field ids, and ids back into keys, through names that the fixture registers
 * before each test. from() parses text and builds a message in the locked writer, and to() writes
 * a message out as text. A message from from() lasts only until the next call, which unlocks the
 * writer and builds anew. The registry tests come first and need neither a writer nor a parser.
 */
#include <cmath>
#include <string>

#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"
#include "zu_test.h"

namespace zu {
namespace {

class MsgRegistryTest : public test::CoreTest {};

TEST_F(MsgRegistryTest, NamesAndIdsBothWays) {
  // The same number is used for a message and a field on purpose, to show that the two kinds of id
  // do not mix.
  msg_register_id(3000, ZU_STR("TakePhoto"));
  msgdata_register_field(3000, ZU_STR("camera"));
  EXPECT_EQ(msg_id_by_name(ZU_STR("TakePhoto")), 3000u);
  EXPECT_EQ(msg_id_by_name(ZU_STR("takephoto")), 0u);  // exact
  EXPECT_EQ(msg_id_by_name(ZU_STR("camera")), 0u);     // separate spaces
  EXPECT_EQ(msgdata_field_by_name(ZU_STR("camera")), 3000u);
  EXPECT_STREQ(string_cstr(msg_id_name(3000)), "TakePhoto");
  EXPECT_STREQ(string_cstr(msgdata_field_name(3000)), "camera");
  // An id without a name gives an empty string, whether it lies next to a registered one or far
  // beyond.
  EXPECT_TRUE(string_is_empty(msg_id_name(2999)));
  EXPECT_TRUE(string_is_empty(msg_id_name(60000)));
  // 0 is the answer for an unknown name, which is also why 0 cannot be registered as an id.
  EXPECT_EQ(msg_id_by_name(string_empty()), 0u);
}

TEST_F(MsgRegistryTest, ANameStaysValidWhileMoreAreRegistered) {
  msgdata_register_field(1, ZU_STR("first"));
  // Keeps the reference itself and not a copy, because callers may hold on to it while others
  // register more names.
  const string_t& first = msgdata_field_name(1);
  const char* text = string_cstr(first);
  for (u16 id = 2; id < 3000; ++id) {
    std::string name = "field" + std::to_string(id);
    string_t s;
    // s only refers to the text of name, which is gone after each round. The lookup of "field2999"
    // at the end works because the registry holds its own copy.
    string_init_const(s, name.c_str());
    msgdata_register_field(id, s);
  }
  // Both the string object and its text must stay where they are. A table that moved its entries
  // while growing would break the first check.
  EXPECT_EQ(&msgdata_field_name(1), &first);
  EXPECT_EQ(string_cstr(first), text);
  EXPECT_STREQ(string_cstr(first), "first");
  EXPECT_EQ(msgdata_field_by_name(ZU_STR("field2999")), 2999u);
}

TEST_F(MsgRegistryTest, SecondRegistrationsAreReported) {
  allow_asserts();
  msg_register_id(5, ZU_STR("Five"));
  u64 before = asserts();
  // Even the same name again counts as a mistake and raises exactly one assert.
  msg_register_id(5, ZU_STR("Five"));
  EXPECT_EQ(asserts(), before + 1);
  EXPECT_NE(last_assert().find("ASSERT: ok"), std::string::npos);

  // The reference is taken before the rename, to show that the old text outlives it.
  const string_t& old_name = msg_id_name(5);
  // The rename is reported but still takes effect. Afterwards id 5 answers with the new name,
  // while both names lead to 5.
  msg_register_id(5, ZU_STR("Cinq"));
  EXPECT_NE(last_assert().find("string_is_empty(name) || string_eq(name, str)"), std::string::npos);
  EXPECT_STREQ(string_cstr(msg_id_name(5)), "Cinq");
  EXPECT_STREQ(string_cstr(old_name), "Five");  // an earlier reference still reads its text
  EXPECT_EQ(msg_id_by_name(ZU_STR("Five")), 5u);
  EXPECT_EQ(msg_id_by_name(ZU_STR("Cinq")), 5u);

  msg_register_id(6, ZU_STR("Five"));  // the name keeps its first id
  EXPECT_EQ(msg_id_by_name(ZU_STR("Five")), 5u);
  EXPECT_STREQ(string_cstr(msg_id_name(6)), "Five");

  // Message ids and field ids each refuse 0 with an assert of their own.
  msg_register_id(0, ZU_STR("Zero"));
  EXPECT_NE(last_assert().find("id != 0"), std::string::npos);
  msgdata_register_field(0, ZU_STR("zero"));
  EXPECT_NE(last_assert().find("field != 0"), std::string::npos);
}

TEST_F(MsgRegistryTest, EndpointNames) {
  // The line counted below is logged at verbose level, so this must be switched on first. It is
  // switched off again at the end.
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Message, true);
  string_t name;
  string_init(name);
  EXPECT_FALSE(msgnode_get_name(7, name));
  msgnode_set_name(7, ZU_STR("cameraserver"));
  // Setting the same name again is accepted and logs nothing more, hence the count of 1.
  msgnode_set_name(7, ZU_STR("cameraserver"));
  EXPECT_EQ(log.count("msgnode id 7: cameraserver", LOGLEVEL_Verbose), 1u);
  ASSERT_TRUE(msgnode_get_name(7, name));
  EXPECT_STREQ(string_cstr(name), "cameraserver");
  // Unlike message ids, an endpoint may change its name: the new one replaces the old without an
  // assert being expected.
  msgnode_set_name(7, ZU_STR("logic"));
  msgnode_get_name(7, name);
  EXPECT_STREQ(string_cstr(name), "logic");
  string_free(name);
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Message, false);
}

// Holds one writer, one JSON writer and one document that the conversions of a test reuse. Field
// ids are the positions in the list of names in SetUp, so "name" is 1 and "neg" is 9.
class MsgJsonTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    msgwriter_init(mw);
    jsonwriter_init(jw);
    jsondoc_init(doc);
    msg_register_id(2011, ZU_STR("Shoot"));
    const char* fields[] = {"", "name", "count", "ratio", "list", "flag", "inner", "blob", "big", "neg"};
    // Starts at 1, since the entry at 0 only fills the place of the id that may not be registered.
    for (u16 id = 1; id < sizeof(fields) / sizeof(fields[0]); ++id) msgdata_register_field(id, cstr_ref(fields[id]));
  }
  void TearDown() override {
    // from() leaves the writer locked, also when the conversion fails, so the lock is released
    // here before the writer is freed.
    if (mw.is_locked) msgwriter_unlock(mw);
    msgwriter_free(mw);
    jsonwriter_free(jw);
    jsondoc_free(doc);
    CoreTest::TearDown();
  }

  static string_t cstr_ref(const char* text) {
    string_t s;
    string_init_const(s, text);
    return s;
  }

  // JSON text -> message in the locked writer (null when the conversion fails).
  msg_t* from(const std::string& text) {
    // Releases the message of the previous call. Pointers to it or its fields must not be used
    // after this.
    if (mw.is_locked) msgwriter_unlock(mw);
    string_t s;
    string_init_const(s, text.c_str());
    EXPECT_TRUE(jsondoc_parse(doc, s)) << text;
    msgwriter_lock(mw);
    return msgwriter_from_json(mw, doc);
  }

  std::string to(const msg_t* msg, bool pretty = false) { return test::msg_json(jw, msg, pretty); }

  static const msgdata_t* field(const msg_t* msg, u16 id) { return msgdata_find(msg_data(msg), nullptr, id); }

  msgwriter_t mw;
  jsonwriter_t jw;
  jsondoc_t doc;
};

TEST_F(MsgJsonTest, EnvelopeMembersFillTheHeader) {
  // The user id is the largest 32 bit value and must come through whole. The unknown key is
  // skipped together with its value, so the null in it does no harm.
  msg_t* m = from(R"({"msg_type": "request", "msg_id": "Shoot", "msg_seq_num": 12, "msg_user_id": 4294967295,
                      "name": "cam 1", "unknown_key": [null]})");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(msg_type(m), MSGTYPE_Request);
  EXPECT_EQ(msg_id(m), 2011u);
  EXPECT_EQ(msg_seq_num(m), 12u);
  EXPECT_EQ(msg_user_id(m), 4294967295u);
  EXPECT_FALSE(msg_is_nack(m));
  EXPECT_TRUE(msg_validate(m));
  EXPECT_EQ(msgdata_type(field(m, 1)), u32(MSGDATATYPE_Str));

  // A JSON text with the message type and the nack flag that must come of it.
  struct row_t {
    const char* json;
    msgtype_t type;
    bool nack;
  };
  // Type names match in any case, and anything else, a number included, gives Unknown. A
  // msg_result other than true marks the message as a nack, even the text "yes", while a missing
  // one does not.
  const row_t rows[] = {
      {R"({"msg_type": "REPLY"})", MSGTYPE_Reply, false},
      {R"({"msg_type": "Unknown"})", MSGTYPE_Unknown, false},
      {R"({"msg_type": 1})", MSGTYPE_Unknown, false},
      {R"({})", MSGTYPE_Unknown, false},
      {R"({"msg_type": "event", "msg_result": false})", MSGTYPE_Event, true},
      {R"({"msg_result": 0})", MSGTYPE_Unknown, true},
      {R"({"msg_result": "yes"})", MSGTYPE_Unknown, true},
      {R"({"msg_result": true})", MSGTYPE_Unknown, false},
  };
  for (const row_t& r : rows) {
    m = from(r.json);
    ASSERT_NE(m, nullptr) << r.json;
    EXPECT_EQ(msg_type(m), r.type) << r.json;
    EXPECT_EQ(msg_is_nack(m), r.nack) << r.json;
    EXPECT_EQ(msg_id(m), 0u);
  }
  EXPECT_FALSE(msg_validate(m));  // type Unknown
}

TEST_F(MsgJsonTest, ValuesChooseTheirFieldTypes) {
  struct row_t {
    const char* value;
    u32 datatype;
  };
  // The value decides, not the way it is written: 1.0 and 2.5e1 are whole and fit U32. Whole
  // numbers outside that range become S64, or U64 above the largest S64, and fractions become F32.
  // A list is AStr if all its elements are strings, which includes the empty list, and otherwise
  // Array.
  const row_t rows[] = {
      {"7", MSGDATATYPE_U32},
      {"1.0", MSGDATATYPE_U32},
      {"4294967295", MSGDATATYPE_U32},
      {"4294967296", MSGDATATYPE_S64},
      {"-1", MSGDATATYPE_S64},
      {"9223372036854775808", MSGDATATYPE_U64},
      {"1.25", MSGDATATYPE_F32},
      {"1e-3", MSGDATATYPE_F32},
      {"2.5e1", MSGDATATYPE_U32},
      {"-9.223372036854775808e18", MSGDATATYPE_S64},
      {"1e20", MSGDATATYPE_F32},  // beyond 64 bits: kept as a float, not saturated
      {"-1e19", MSGDATATYPE_F32},
      {"\"text\"", MSGDATATYPE_Str},
      {"true", MSGDATATYPE_Bool},
      {"[\"a\", \"b\"]", MSGDATATYPE_AStr},
      {"[]", MSGDATATYPE_AStr},
      {"[\"a\", 2]", MSGDATATYPE_Array},
      {"{\"count\": 1}", MSGDATATYPE_Object},
  };
  for (const row_t& r : rows) {
    // The type is given because a message without one would not pass validation.
    msg_t* m = from(std::string("{\"msg_type\": \"Event\", \"count\": ") + r.value + "}");
    ASSERT_NE(m, nullptr) << r.value;
    EXPECT_TRUE(msg_validate(m)) << r.value;
    EXPECT_EQ(msgdata_type(field(m, 2)), r.datatype) << r.value;
  }
  msg_t* m = from(R"({"count": ["a", 2], "ratio": 1e-3, "neg": -7, "big": 18446744073709551615})");
  const msgdata_t* arr = field(m, 2);
  const msgdata_t* a = msgdata_next(arr, nullptr);
  const msgdata_t* b = msgdata_next(arr, a);
  // Elements of an array have no key and are stored under field 0, in their order.
  EXPECT_EQ(msgdata_field(a), 0u);
  EXPECT_EQ(msgdata_type(a), u32(MSGDATATYPE_Str));
  EXPECT_EQ(msgdata_field(b), 0u);
  EXPECT_EQ(msgdata_type(b), u32(MSGDATATYPE_U32));
  f32 f = 0;
  EXPECT_TRUE(msgdata_to_f32(field(m, 3), f));
  EXPECT_FLOAT_EQ(f, 0.001f);
  s64 neg = 0;
  EXPECT_TRUE(msgdata_to_s64(field(m, 9), neg));
  EXPECT_EQ(neg, -7);
  u64 big = 0;
  // The strict reader accepts only a U64, so this also confirms the stored type.
  EXPECT_TRUE(msgdata_as_u64(field(m, 8), big));
  EXPECT_EQ(big, UINT64_MAX);
}

TEST_F(MsgJsonTest, UnusableValuesFailTheConversion) {
  // A message has no form for null, so a known key with null fails the whole conversion, at any
  // depth.
  EXPECT_EQ(from(R"({"count": null})"), nullptr);
  EXPECT_EQ(from(R"({"inner": {"count": [1, null]}})"), nullptr);
  // Unknown keys are skipped only at the top level. Inside a nested object they are an error.
  EXPECT_EQ(from(R"({"inner": {"unknown_key": 1}})"), nullptr);
  EXPECT_NE(from(R"({"unknown_key": {"whatever": null}})"), nullptr);
  // Deeper than messages may be.
  auto nested = [](s32 levels) {
    return "{\"inner\": " + std::string(levels, '[') + "1" + std::string(levels, ']') + "}";
  };
  // The root object counts as a level too. With MSGDATA_MAX_DEPTH - 1 arrays inside it the limit
  // is just reached, and one more array is too many.
  EXPECT_EQ(from(nested(MSGDATA_MAX_DEPTH)), nullptr);
  EXPECT_NE(from(nested(MSGDATA_MAX_DEPTH - 1)), nullptr);

  // A root array is converted without its elements: the result is an empty array of type Unknown,
  // which the validator refuses.
  msg_t* m = from(R"(["a", 1])");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(msg_type(m), MSGTYPE_Unknown);
  EXPECT_EQ(msgdata_type(msg_data(m)), u32(MSGDATATYPE_Array));
  EXPECT_EQ(msgdata_next(msg_data(m), nullptr), nullptr);
  EXPECT_FALSE(msg_validate(m));
}

TEST_F(MsgJsonTest, MessagesWriteAsJson) {
  msgwriter_lock(mw);
  msgwriter_push(mw, 2011, MSGDATATYPE_Object);
  msg_t* bare = nullptr;
  msgwriter_pop(mw, &bare);
  bare->seq_num = 9;
  bare->flags = MSGFLAG_Nack;
  bare->msg_type = MSGTYPE_Reply;
  // The envelope is written even for a message without fields, and the nack flag appears as a
  // msg_result of false.
  EXPECT_EQ(to(bare),
            R"({ "msg_type": "Reply", "msg_id": "Shoot", "msg_seq_num": 9, "msg_user_id": 0, "msg_result": false })");
  msgwriter_unlock(mw);

  msgwriter_lock(mw);
  // Id 77 has no name, so msg_id is written as empty text. That is no error, unlike a field
  // without a name.
  msgwriter_push(mw, 77, MSGDATATYPE_Object);
  // The two bytes of the accented letter go out unchanged, while the newline is escaped.
  msgwriter_add_str(mw, 1, ZU_STR("caf\xC3\xA9\n"));
  msgwriter_add_u64(mw, 8, UINT64_MAX);
  msgwriter_add_s32(mw, 9, -5);
  // JSON has no infinity, so null is written in its place.
  msgwriter_add_f32(mw, 3, INFINITY);
  u8 bytes[] = {1, 2, 3};
  buffer_t raw;
  buffer_init_const(raw, bytes, 3);
  // Raw bytes are written as base64. The 24 bits of 1, 2, 3 split into 0, 16, 8 and 3, which are
  // the letters AQID.
  msgwriter_add_raw(mw, 7, raw);
  msgwriter_push(mw, 6, MSGDATATYPE_Object);
  msgwriter_add_bool(mw, 5, true);
  stringarray_t list;
  stringarray_init(list);
  stringarray_append(list, ZU_STR("x"));
  msgwriter_add_astr(mw, 4, list);
  msgwriter_pop(mw);
  msg_t* m = nullptr;
  msgwriter_pop(mw, &m);
  m->msg_type = MSGTYPE_Event;
  // Fields come out in the order they were added, not by id: 1, 8, 9, 3, 7, 6.
  EXPECT_EQ(to(m, true),
            "{\n"
            "  \"msg_type\": \"Event\",\n"
            "  \"msg_id\": \"\",\n"
            "  \"msg_seq_num\": 0,\n"
            "  \"msg_user_id\": 0,\n"
            "  \"msg_result\": true,\n"
            "  \"name\": \"caf\xC3\xA9\\n\",\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"neg\": -5,\n"
            "  \"ratio\": null,\n"
            "  \"blob\": \"AQID\",\n"
            "  \"inner\": {\n"
            "    \"flag\": true,\n"
            "    \"list\": [\n"
            "      \"x\"\n"
            "    ]\n"
            "  }\n"
            "}");
  msgwriter_unlock(mw);
  stringarray_free(list);
  buffer_free(raw);

  // A field without a registered name cannot be written.
  msgwriter_lock(mw);
  msgwriter_push(mw, 1, MSGDATATYPE_Object);
  msgwriter_add_u32(mw, 500, 1);
  msgwriter_pop(mw, &m);
  // One unnamed field makes the whole result empty, so no partial JSON is returned. A null message
  // gives the same.
  EXPECT_EQ(to(m), "");
  EXPECT_EQ(to(nullptr), "");
}

TEST_F(MsgJsonTest, RoundTripKeepsHeaderAndFields) {
  // Covers the values most easily damaged on the way: a surrogate pair, an empty string in a list,
  // the largest U64 and a mixed array. 0.25 is exact in an F32, so its text can come back
  // unchanged.
  const char* text = R"({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 5, "msg_user_id": 6,
      "name": "Caf\u00e9 \ud83d\ude00", "count": 5, "neg": -5, "ratio": 0.25, "big": 18446744073709551615,
      "list": ["a", ""], "inner": {"flag": false, "count": [1, "two", {"name": "n"}]}})";
  msg_t* m = from(text);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(msg_validate(m));
  // Kept as text of its own, because the next from() takes over the writer and m is lost.
  std::string once = to(m);
  ASSERT_FALSE(once.empty());
  msg_t* again = from(once);
  ASSERT_NE(again, nullptr);
  // The second text is compared with the first and not with the input, whose spacing and escapes
  // are not kept.
  EXPECT_EQ(to(again), once);
  EXPECT_EQ(msg_seq_num(again), 5u);
  string_t s;
  string_init(s);
  EXPECT_TRUE(msgdata_get_str(msg_data(again), nullptr, 1, s));
  EXPECT_STREQ(string_cstr(s), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  u64 big = 0;
  EXPECT_TRUE(msgdata_get_u64(msg_data(again), nullptr, 8, big));
  EXPECT_EQ(big, UINT64_MAX);
}

}  // namespace
}  // namespace zu
