#include <chrono>

#include "ptp_bytes.h"
#include "ptp_fake_transport.h"
#include "zu/core/core_memory.h"
#include "zu/mtp/mtp_value.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpBufferTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    string_init(text);
  }
  void TearDown() override {
    string_free(text);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  bytes_t whole() const {
    const u8* p = buffer_bytes(buf.buffer);
    return bytes_t(p, p + buffer_num_bytes(buf.buffer));
  }
  mtpbuffer_t buf;
  string_t text;
};

TEST_F(MtpBufferTest, ResetFramesAnEmptyPayloadAndWritersKeepTheLengthField) {
  EXPECT_EQ(mtpbuffer_payload(buf), nullptr);
  mtpbuffer_reset(buf);
  EXPECT_EQ(whole(), (bytes_t{0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(mtpbuffer_payload_size(buf), 0u);

  ASSERT_TRUE(mtpbuffer_write_uint16(buf, 0x1234));
  EXPECT_EQ(mtpbuffer_bytes(buf), (bytes_t{0x34, 0x12}));
  EXPECT_EQ(mtpbuffer_header(buf)->num_bytes, 14u);

  ASSERT_TRUE(mtpbuffer_write_int32(buf, -2));
  ASSERT_TRUE(mtpbuffer_write_uint64(buf, 0x0102030405060708ull));
  EXPECT_EQ(mtpbuffer_bytes(buf), (bytes_t{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(mtpbuffer_header(buf)->num_bytes, buffer_num_bytes(buf.buffer));

  // A new data phase starts from the bare header again.
  mtpbuffer_reset(buf);
  EXPECT_EQ(mtpbuffer_payload_size(buf), 0u);
  EXPECT_EQ(mtpbuffer_header(buf)->num_bytes, 12u);
}

TEST_F(MtpBufferTest, WritesArrays) {
  mtpbuffer_reset(buf);
  array_t<u16> a16;
  array_init(a16);
  array_append(a16, u16(0x5001));
  array_append(a16, u16(0xD101));
  array_t<u32> a32;
  array_init(a32);
  ASSERT_TRUE(mtpbuffer_write_auint16(buf, a16));
  ASSERT_TRUE(mtpbuffer_write_auint32(buf, a32));
  EXPECT_EQ(mtpbuffer_bytes(buf), PtpBytes().array16({0x5001, 0xD101}).array32({}).bytes());
  array_free(a16);
  array_free(a32);
}

struct StrCase {
  const char* utf8;
  bytes_t wire;
};

TEST_F(MtpBufferTest, WritesStringsAsUtf16) {
  const StrCase cases[] = {
      {"AB", {0x03, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00}},
      {"", {0x01, 0x00, 0x00}},
      {"\xC3\xA9", {0x02, 0xE9, 0x00, 0x00, 0x00}},  // é
      {"\xE2\x82\xAC"
       "1",
       {0x03, 0xAC, 0x20, 0x31, 0x00, 0x00, 0x00}},                      // €1
      {"\xF0\x9D\x84\x9E", {0x03, 0x34, 0xD8, 0x1E, 0xDD, 0x00, 0x00}},  // a surrogate pair
      // The last code point of one unit, the first and the last of two.
      {"\xEF\xBF\xBF", {0x02, 0xFF, 0xFF, 0x00, 0x00}},                    // U+FFFF
      {"\xF0\x90\x80\x80", {0x03, 0x00, 0xD8, 0x00, 0xDC, 0x00, 0x00}},  // U+10000
      {"\xF4\x8F\xBF\xBF", {0x03, 0xFF, 0xDB, 0xFF, 0xDF, 0x00, 0x00}},  // U+10FFFF
  };
  for (const StrCase& c : cases) {
    mtpbuffer_reset(buf);
    string_set_cstr(text, c.utf8);
    ASSERT_TRUE(mtpbuffer_write_str(buf, text)) << c.utf8;
    EXPECT_EQ(mtpbuffer_bytes(buf), c.wire) << c.utf8;
  }
}

// Text that is not UTF-8 reaches the camera whole, each byte one unit (what the
// bytes mean in Latin-1), and the size a value reports is the size written.
TEST_F(MtpBufferTest, TextThatIsNotUtf8IsSentOneUnitPerByte) {
  const StrCase cases[] = {
      {"abc\xFF"
       "def",
       {0x08, 'a', 0, 'b', 0, 'c', 0, 0xFF, 0, 'd', 0, 'e', 0, 'f', 0, 0, 0}},
      {"caf\xE9", {0x05, 'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}},              // Latin-1 é
      {"\xC3(", {0x03, 0xC3, 0, '(', 0, 0, 0}},                                 // a lead byte without its tail
      {"a\xE2\x82", {0x04, 'a', 0, 0xE2, 0, 0x82, 0, 0, 0}},                    // cut at the end
      {"\xC0\xAF", {0x03, 0xC0, 0, 0xAF, 0, 0, 0}},                             // overlong '/'
      {"\xED\xA0\x80", {0x04, 0xED, 0, 0xA0, 0, 0x80, 0, 0, 0}},               // an encoded surrogate
      {"\xC3\xA9\xFF", {0x04, 0xC3, 0, 0xA9, 0, 0xFF, 0, 0, 0}},               // one bad byte: all bytes
      {"\x80", {0x02, 0x80, 0, 0, 0}},                                           // a lone continuation byte
  };
  mtpvalue_t value;
  mtpvalue_init(value);
  mtpvalue_set_type(value, MTPDATATYPE_STR);
  for (const StrCase& c : cases) {
    mtpbuffer_reset(buf);
    string_set_cstr(value.str, c.utf8);
    ASSERT_TRUE(mtpbuffer_write_value(buf, value)) << c.utf8;
    EXPECT_EQ(mtpbuffer_bytes(buf), c.wire) << c.utf8;
    EXPECT_EQ(mtpvalue_num_bytes(value), mtpbuffer_payload_size(buf)) << c.utf8;
  }
  mtpvalue_free(value);

  // 254 such bytes fit the count; 255 are refused, not cut.
  mtpbuffer_reset(buf);
  const std::string bytes(255, '\xFF');
  string_set_n(text, bytes.data(), 254);
  ASSERT_TRUE(mtpbuffer_write_str(buf, text));
  EXPECT_EQ(mtpbuffer_payload_size(buf), 2u * 254 + 3);
  mtpbuffer_reset(buf);
  string_set_n(text, bytes.data(), 255);
  EXPECT_FALSE(mtpbuffer_write_str(buf, text));
  EXPECT_EQ(mtpbuffer_payload_size(buf), 0u);
  EXPECT_TRUE(log.contains("PTP string too long to write: 255 characters", LOGLEVEL_Error));
}

TEST_F(MtpBufferTest, RefusesAStringTheCountCannotExpress) {
  mtpbuffer_reset(buf);
  string_set_std(text, std::string(254, 'x'));
  ASSERT_TRUE(mtpbuffer_write_str(buf, text));
  EXPECT_EQ(mtpbuffer_payload(buf)[0], 255);
  EXPECT_EQ(mtpbuffer_payload_size(buf), 2u * 254 + 3);

  // 255 characters, or 254 with one beyond the 16-bit plane, would wrap the count.
  for (const std::string& s : {std::string(255, 'x'), std::string(253, 'x') + "\xF0\x9D\x84\x9E"}) {
    mtpbuffer_reset(buf);
    string_set_std(text, s);
    log.clear();
    EXPECT_FALSE(mtpbuffer_write_str(buf, text));
    EXPECT_EQ(mtpbuffer_payload_size(buf), 0u);
    EXPECT_TRUE(log.contains("PTP string too long to write: 255 characters (at most 254)", LOGLEVEL_Error));
  }
}

TEST_F(MtpBufferTest, ReadsIntegersWithinTheirBounds) {
  mtpbuffer_load(buf, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  u64 cursor = 0;
  u8 b = 0;
  u16 w = 0;
  u32 d = 0;
  ASSERT_TRUE(mtpbuffer_read_uint8(buf, cursor, b));
  ASSERT_TRUE(mtpbuffer_read_uint16(buf, cursor, w));
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(w, 0x0302);
  EXPECT_EQ(cursor, 3u);
  // Three bytes are left: a u32 does not fit and nothing moves.
  d = 0xDEADBEEF;
  EXPECT_FALSE(mtpbuffer_read_uint32(buf, cursor, d));
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(d, 0xDEADBEEFu);
  u64 q = 0;
  EXPECT_FALSE(mtpbuffer_read_uint64(buf, cursor, q));
  // A cursor beyond the payload reads nothing.
  cursor = 100;
  EXPECT_FALSE(mtpbuffer_read_uint8(buf, cursor, b));
  cursor = ~u64(0);
  EXPECT_FALSE(mtpbuffer_read_uint16(buf, cursor, w));
}

TEST_F(MtpBufferTest, ReadsRaw128BitValuesInWireOrder) {
  bytes_t raw;
  for (int i = 0; i < 16; ++i) raw.push_back(u8(i));
  mtpbuffer_load(buf, raw);
  u64 cursor = 0;
  u8 out[16] = {};
  ASSERT_TRUE(mtpbuffer_read_uint128(buf, cursor, out));
  EXPECT_EQ(bytes_t(out, out + 16), raw);
  cursor = 1;
  EXPECT_FALSE(mtpbuffer_read_uint128(buf, cursor, out));
  EXPECT_EQ(cursor, 1u);
}

TEST_F(MtpBufferTest, ReadsArraysAndStopsWhereTheDataEnds) {
  mtpbuffer_load(buf, PtpBytes().array16({0x1001, 0x1002}).bytes());
  array_t<u16> a;
  array_init(a);
  u64 cursor = 0;
  ASSERT_TRUE(mtpbuffer_read_auint16(buf, cursor, a));
  ASSERT_EQ(array_size(a), 2u);
  EXPECT_EQ(*array_get(a, 1), 0x1002);
  EXPECT_EQ(cursor, 8u);

  // Count 2, one element present: that element is kept, the cursor stands after it.
  mtpbuffer_load(buf, {0x02, 0, 0, 0, 0x34, 0x12, 0x56});
  cursor = 0;
  EXPECT_FALSE(mtpbuffer_read_auint16(buf, cursor, a));
  ASSERT_EQ(array_size(a), 1u);
  EXPECT_EQ(*array_get(a, 0), 0x1234);
  EXPECT_EQ(cursor, 6u);

  // A missing count leaves the cursor alone.
  mtpbuffer_load(buf, {0x02, 0});
  cursor = 0;
  EXPECT_FALSE(mtpbuffer_read_auint16(buf, cursor, a));
  EXPECT_EQ(cursor, 0u);
  array_free(a);
}

TEST_F(MtpBufferTest, AHostileArrayCountReservesOnlyWhatThePayloadHolds) {
  mtpbuffer_load(buf, PtpBytes().put32(0xFFFFFFFF).put64(1).put64(2).bytes());
  array_t<u64> a;
  array_init(a);
  u64 cursor = 0;
  EXPECT_FALSE(mtpbuffer_read_auint64(buf, cursor, a));
  EXPECT_EQ(array_size(a), 2u);
  EXPECT_LE(a.buffer.max_bytes, 64u);
  array_free(a);

  array_t<s8> items;
  array_init(items);
  mtpbuffer_load(buf, {1, 2, 3});
  cursor = 0;
  EXPECT_FALSE(mtpbuffer_read_aint8_items(buf, cursor, items, ~u64(0)));
  EXPECT_EQ(array_size(items), 3u);
  EXPECT_LE(items.buffer.max_bytes, 64u);
  array_free(items);
}

TEST_F(MtpBufferTest, ReadsSignedArrayElements) {
  mtpbuffer_load(buf, PtpBytes().put32(2).put16(0xFFFF).put16(0x7FFF).bytes());
  array_t<s16> a;
  array_init(a);
  u64 cursor = 0;
  ASSERT_TRUE(mtpbuffer_read_aint16(buf, cursor, a));
  EXPECT_EQ(*array_get(a, 0), -1);
  EXPECT_EQ(*array_get(a, 1), 32767);
  array_free(a);
}

struct ReadStrCase {
  bytes_t wire;
  bool ok;
  const char* text;  // expected text on success
  u64 cursor;        // expected cursor afterwards
};

TEST_F(MtpBufferTest, ReadsStringsKeepingPrintableAscii) {
  const ReadStrCase cases[] = {
      {{0x00}, true, "", 1},
      {{0x03, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, true, "AB", 7},
      {{0x02, 0xE9, 0x00, 0x41, 0x00}, true, "A", 5},              // é is dropped
      {{0x03, 0x41, 0x00, 0x0A, 0x00, 0xAC, 0x20}, true, "A", 7},  // line feed and € too
      {{0x02, 0x41, 0x00, 0x42, 0x00}, true, "AB", 5},             // no terminating unit
      // Either edge of the printable range: unit separator, blank, '~', delete.
      {{0x04, 0x1F, 0x00, 0x20, 0x00, 0x7E, 0x00, 0x7F, 0x00}, true, " ~", 9},
      {{0x03, 0x41, 0x00}, false, nullptr, 1},                     // 6 bytes needed, 2 there
      {{}, false, nullptr, 0},
  };
  for (const ReadStrCase& c : cases) {
    mtpbuffer_load(buf, c.wire);
    string_set_cstr(text, "unchanged");
    u64 cursor = 0;
    EXPECT_EQ(mtpbuffer_read_str(buf, cursor, text), c.ok);
    EXPECT_STREQ(string_cstr(text), c.ok ? c.text : "unchanged");
    EXPECT_EQ(cursor, c.cursor);
  }
}

TEST_F(MtpBufferTest, ReadsStringLists) {
  stringarray_t list;
  stringarray_init(list);
  mtpbuffer_load(buf, PtpBytes().put32(2).str("RAW").str("").bytes());
  u64 cursor = 0;
  ASSERT_TRUE(mtpbuffer_read_astr(buf, cursor, list));
  ASSERT_EQ(stringarray_size(list), 2u);
  EXPECT_STREQ(string_cstr(stringarray_get(list, 0)), "RAW");
  EXPECT_STREQ(string_cstr(stringarray_get(list, 1)), "");

  // A count far beyond the data fails at the first missing string.
  mtpbuffer_load(buf, PtpBytes().put32(0xFFFFFFFF).str("A").bytes());
  cursor = 0;
  EXPECT_FALSE(mtpbuffer_read_astr(buf, cursor, list));
  EXPECT_EQ(stringarray_size(list), 1u);
  stringarray_free(list);
}

// Readers given a cursor beyond the payload (a caller that added a length the data
// did not have) read nothing, whatever the count, and leave output and cursor alone.
template <class T>
void expect_items_refused(bool (*reader)(const mtpbuffer_t&, u64&, array_t<T>&, u64), const mtpbuffer_t& buf,
                          const char* name) {
  array_t<T> a;
  array_init(a);
  array_append(a, T(7));
  for (u64 at : {mtpbuffer_payload_size(buf) + 1, mtpbuffer_payload_size(buf) + 4096, ~u64(0)}) {
    for (u64 count : {u64(0), u64(1), u64(3)}) {
      u64 cursor = at;
      EXPECT_FALSE(reader(buf, cursor, a, count)) << name << " at " << at << " count " << count;
      EXPECT_EQ(cursor, at) << name;
      ASSERT_EQ(array_size(a), 1u) << name;
      EXPECT_EQ(*array_get(a, 0), T(7)) << name;
    }
  }
  array_free(a);
}

TEST_F(MtpBufferTest, ItemReadersRefuseACursorPastThePayload) {
  mtpbuffer_load(buf, bytes_t(24, 0xAB));
  expect_items_refused(mtpbuffer_read_aint8_items, buf, "aint8");
  expect_items_refused(mtpbuffer_read_auint8_items, buf, "auint8");
  expect_items_refused(mtpbuffer_read_aint16_items, buf, "aint16");
  expect_items_refused(mtpbuffer_read_auint16_items, buf, "auint16");
  expect_items_refused(mtpbuffer_read_aint32_items, buf, "aint32");
  expect_items_refused(mtpbuffer_read_auint32_items, buf, "auint32");
  expect_items_refused(mtpbuffer_read_aint64_items, buf, "aint64");
  expect_items_refused(mtpbuffer_read_auint64_items, buf, "auint64");

  stringarray_t list;
  stringarray_init(list);
  stringarray_append(list, ZU_STR("kept"));
  for (u64 count : {u64(0), u64(1)}) {
    u64 cursor = 25;
    EXPECT_FALSE(mtpbuffer_read_astr_items(buf, cursor, list, count));
    EXPECT_EQ(cursor, 25u);
    ASSERT_EQ(stringarray_size(list), 1u);
  }
  stringarray_free(list);

  // The last byte of the payload is still readable; only past it is refused.
  array_t<u8> one;
  array_init(one);
  u64 cursor = 23;
  EXPECT_TRUE(mtpbuffer_read_auint8_items(buf, cursor, one, 1));
  EXPECT_EQ(cursor, 24u);
  EXPECT_TRUE(mtpbuffer_read_auint8_items(buf, cursor, one, 0));
  EXPECT_EQ(array_size(one), 0u);
  array_free(one);
}

// A string list that announces four billion strings over a few bytes stops where the
// bytes end; a reader that kept counting would take from seconds to minutes.
TEST_F(MtpBufferTest, AStringListWithAHostileCountStopsWhereTheDataEnds) {
  stringarray_t list;
  stringarray_init(list);
  mtpbuffer_load(buf, PtpBytes().put32(0xFFFFFFFF).str("A").str("").str("B").bytes());
  u64 cursor = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mtpbuffer_read_astr(buf, cursor, list));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(stringarray_size(list), 3u);
  EXPECT_EQ(cursor, mtpbuffer_payload_size(buf));
  stringarray_free(list);
}

TEST_F(MtpBufferTest, TransportPiecesAccumulateIntoOnePayload) {
  FakeTransport fake;
  fake.set_piece_size(3);
  bytes_t data;
  for (int i = 0; i < 1300; ++i) data.push_back(u8(i * 7));
  fake.expect_read(0x1009, {42}, data);
  mtpio_t io = fake.io();
  u32 params[] = {42};
  EXPECT_EQ(io.read(0, 0x1009, params, 1, buf, io.userctx), 0x2001u);
  EXPECT_EQ(mtpbuffer_bytes(buf), data);
  EXPECT_EQ(mtpbuffer_header(buf)->num_bytes, 12u + 1300u);
  EXPECT_EQ(fake.pending(), 0u);
}

TEST_F(MtpBufferTest, MisuseIsReportedAndRefused) {
  allow_asserts();
  u8* p = nullptr;
  // Never reset: there is no header to keep.
  EXPECT_FALSE(mtpbuffer_reserve(buf, 4, p));
  EXPECT_NE(last_assert().find("header != nullptr"), std::string::npos);
  EXPECT_FALSE(mtpbuffer_write_uint8(buf, 1));

  mtpbuffer_reset(buf);
  ASSERT_TRUE(mtpbuffer_reserve(buf, 4, p));
  u8* again = nullptr;
  EXPECT_FALSE(mtpbuffer_reserve(buf, 4, again));
  EXPECT_NE(last_assert().find("obj.ptr == nullptr"), std::string::npos);
  mtpbuffer_commit(buf, 2);
  mtpbuffer_commit(buf, 2);
  EXPECT_NE(last_assert().find("obj.ptr != nullptr"), std::string::npos);
  EXPECT_EQ(mtpbuffer_payload_size(buf), 2u);
}

TEST_F(MtpBufferTest, AFailedAllocationLeavesTheBufferAsItWas) {
  allow_asserts();
  mtpbuffer_reset(buf);
  ASSERT_TRUE(mtpbuffer_write_uint32(buf, 7));
  memory_fail_inject(tag_make("mtp"), 0, UINT32_MAX);
  bytes_t big(4096, 1);
  buffer_t bytes;
  buffer_init_const(bytes, big.data(), big.size());
  EXPECT_FALSE(mtpbuffer_write_bytes(buf, bytes));
  memory_fail_clear();
  EXPECT_EQ(mtpbuffer_bytes(buf), (bytes_t{7, 0, 0, 0}));
  EXPECT_EQ(mtpbuffer_header(buf)->num_bytes, 16u);

  // A reset whose header cannot be had leaves an empty buffer.
  mtpbuffer_free(buf);
  mtpbuffer_init(buf);
  memory_fail_inject(tag_make("mtp"), 0, UINT32_MAX);
  mtpbuffer_reset(buf);
  memory_fail_clear();
  EXPECT_EQ(buffer_num_bytes(buf.buffer), 0u);
  EXPECT_EQ(mtpbuffer_payload(buf), nullptr);
}

}  // namespace
}  // namespace zu::test
