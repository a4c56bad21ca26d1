/*
 * Checks how PTP values and property datasets are read from wire bytes, converted, compared,
 * copied, printed and written back. MtpValueTest holds one buffer, two values and a text that its
 * helpers share: read() fills a from wire bytes, and str() prints a value. MtpDatasetTest adds a
 * dataset that parse() sets up anew for a form and type before reading it. Because a, b and the
 * buffer are reused within a test, a later read replaces what the earlier checks looked at, so the
 * order of the steps matters.
 */
#include "zu/mtp/mtp_value.h"

#include "ptp_bytes.h"
#include "zu/core/core_datetime.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpValueTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    mtpvalue_init(a);
    mtpvalue_init(b);
    string_init(text);
  }
  // Goes through the set-up backwards: the test's own storage is freed while the base fixture is
  // still up.
  void TearDown() override {
    string_free(text);
    mtpvalue_free(a);
    mtpvalue_free(b);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  // Reads `wire` as a value of `type` into `a`.
  bool read(u32 type, const bytes_t& wire, u64* cursor_out = nullptr) {
    mtpbuffer_load(buf, wire);
    // The wire bytes carry no type, so the value must be given its type before the read, which
    // decides by it how many bytes to take.
    mtpvalue_set_type(a, type);
    u64 cursor = 0;
    bool ok = mtpvalue_read(a, buf, cursor);
    if (cursor_out) *cursor_out = cursor;
    return ok;
  }
  // The returned string is a copy, so a later call may overwrite the shared text. Clearing first
  // keeps an earlier value out of the result.
  std::string str(const mtpvalue_t& v) {
    string_clear(text);
    mtpvalue_to_str(v, text);
    return string_cstr(text);
  }
  mtpbuffer_t buf;
  mtpvalue_t a, b;
  string_t text;
};

// One wire value with its two 32-bit readings and its text. The text keeps the full width of the
// type, while the two readings may be cut or change sign.
struct IntCase {
  u32 type;
  bytes_t wire;
  s32 as_int;
  u32 as_uint;
  const char* text;
};

TEST_F(MtpValueTest, IntegersReadConvertAndPrintByTheirType) {
  // Bytes are little-endian: 00 80 is 0x8000, which is -32768 as INT16 and sign-extends to
  // 0xFFFF8000 when read as unsigned, but is 32768 as UINT16. The last row is 2^32 + 1: its 32-bit
  // readings keep the low half, 1, and its text shows all of 4294967297.
  const IntCase cases[] = {
      {MTPDATATYPE_INT8, {0xFF}, -1, 0xFFFFFFFF, "-1"},
      {MTPDATATYPE_UINT8, {0xFF}, 255, 255, "255"},
      {MTPDATATYPE_INT16, {0x00, 0x80}, -32768, 0xFFFF8000, "-32768"},
      {MTPDATATYPE_UINT16, {0x00, 0x80}, 32768, 32768, "32768"},
      {MTPDATATYPE_INT32, {0xFE, 0xFF, 0xFF, 0xFF}, -2, 0xFFFFFFFE, "-2"},
      {MTPDATATYPE_UINT32, {0xFF, 0xFF, 0xFF, 0xFF}, -1, 0xFFFFFFFF, "4294967295"},
      {MTPDATATYPE_INT64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 0xFFFFFFFF, "-1"},
      {MTPDATATYPE_UINT64, {1, 0, 0, 0, 1, 0, 0, 0}, 1, 1, "4294967297"},
  };
  for (const IntCase& c : cases) {
    u64 cursor = 0;
    ASSERT_TRUE(read(c.type, c.wire, &cursor)) << c.type;
    EXPECT_EQ(cursor, c.wire.size());
    EXPECT_EQ(mtpvalue_num_bytes(a), c.wire.size());
    EXPECT_EQ(mtpvalue_to_int(a), c.as_int) << c.type;
    EXPECT_EQ(mtpvalue_to_uint(a), c.as_uint) << c.type;
    EXPECT_EQ(str(a), c.text) << c.type;
    // Written back, the value gives the same bytes.
    mtpbuffer_reset(buf);
    ASSERT_TRUE(mtpbuffer_write_value(buf, a));
    EXPECT_EQ(mtpbuffer_bytes(buf), c.wire);
    // One byte short fails.
    bytes_t shorter(c.wire.begin(), c.wire.end() - 1);
    // This read goes into a again and spoils it, so it has to come after the checks on the value.
    EXPECT_FALSE(read(c.type, shorter));
  }
}

TEST_F(MtpValueTest, ArraysConvertElementByElement) {
  ASSERT_TRUE(read(MTPDATATYPE_AUINT32, PtpBytes().array32({0xFFFFFFFF, 7}).bytes()));
  EXPECT_EQ(mtpvalue_size(a), 2u);
  // Four bytes of count and two elements of four bytes make 12.
  EXPECT_EQ(mtpvalue_num_bytes(a), 12u);
  // 0xFFFFFFFF does not fit a signed 32-bit result and comes out as -1; the 64-bit reading keeps
  // the unsigned value. Code that needs large UINT32 elements has to use the latter.
  EXPECT_EQ(mtpvalue_element_to_int(a, 0), -1);
  EXPECT_EQ(mtpvalue_element_to_int64(a, 0), 4294967295ll);
  EXPECT_EQ(str(a), "4294967295, 7, ");
  // Taking out an element gives b the scalar type that belongs to the array type, whatever b held
  // before.
  mtpvalue_element(b, a, 1);
  EXPECT_EQ(b.type, u32(MTPDATATYPE_UINT32));
  EXPECT_EQ(mtpvalue_to_uint(b), 7u);

  ASSERT_TRUE(read(MTPDATATYPE_AINT8, {2, 0, 0, 0, 0xFF, 0x80}));
  EXPECT_EQ(mtpvalue_element_to_int64(a, 1), -128);
  EXPECT_EQ(str(a), "-1, -128, ");

  ASSERT_TRUE(read(MTPDATATYPE_AUINT16, PtpBytes().array16({1, 2}).bytes()));
  EXPECT_EQ(str(a), "1, 2, ");
  ASSERT_TRUE(read(MTPDATATYPE_AUINT16, PtpBytes().array16({}).bytes()));
  EXPECT_EQ(str(a), "");
  ASSERT_TRUE(read(MTPDATATYPE_AINT64, PtpBytes().put32(1).put64(~0ull).bytes()));
  EXPECT_EQ(str(a), "-1, ");
}

TEST_F(MtpValueTest, StringsAndStringLists) {
  ASSERT_TRUE(read(MTPDATATYPE_STR, PtpBytes().str("Canon").bytes()));
  EXPECT_EQ(str(a), "Canon");
  // A PTP string is a length byte and 16-bit characters with a closing zero: 1 + 6 * 2 = 13 for
  // "Canon". In the list below, "JPEG" takes 11 and "RAW" 9, after a count of 4 bytes.
  EXPECT_EQ(mtpvalue_num_bytes(a), 13u);

  ASSERT_TRUE(read(MTPDATATYPE_ASTR, PtpBytes().put32(2).str("JPEG").str("RAW").bytes()));
  EXPECT_EQ(mtpvalue_size(a), 2u);
  EXPECT_EQ(str(a), "JPEG, RAW, ");
  EXPECT_EQ(mtpvalue_num_bytes(a), 4u + 11u + 9u);
  mtpvalue_element(b, a, 1);
  EXPECT_EQ(b.type, u32(MTPDATATYPE_STR));
  EXPECT_EQ(str(b), "RAW");
  // 9 is outside the list, so a find that returned true without setting the index would be
  // noticed.
  u64 index = 9;
  EXPECT_TRUE(mtpvalue_find(a, b, index));
  EXPECT_EQ(index, 1u);
}

TEST_F(MtpValueTest, UnsupportedTypesHoldNothingAndAlwaysDiffer) {
  for (u32 type : {0u, u32(MTPDATATYPE_INT128), u32(MTPDATATYPE_UINT128), u32(MTPDATATYPE_AUINT128), 0x0011u}) {
    // Sixteen bytes are enough for a 128-bit number, so the refusal comes from the type and not
    // from missing data.
    EXPECT_FALSE(read(type, bytes_t(16, 0))) << type;
    mtpvalue_set_type(b, type);
    EXPECT_TRUE(mtpvalue_differs(a, b)) << type;
    // Even a value compared with itself counts as different, since there is no stored content that
    // could prove it equal.
    EXPECT_TRUE(mtpvalue_differs(a, a)) << type;
    EXPECT_EQ(mtpvalue_num_bytes(a), 0u);
    EXPECT_EQ(str(a), "");
    mtpbuffer_reset(buf);
    // Array types are left out of the scalar write and the scalar conversion.
    if (!mtpdatatype_is_array(type)) {
      EXPECT_FALSE(mtpbuffer_write_value(buf, a)) << type;
      EXPECT_EQ(mtpvalue_to_int(a), 0);
    }
  }
}

TEST_F(MtpValueTest, DiffersComparesTypeAndContent) {
  mtpvalue_set_int(a, MTPDATATYPE_UINT16, 5);
  mtpvalue_set_int(b, MTPDATATYPE_UINT16, 5);
  EXPECT_FALSE(mtpvalue_differs(a, b));
  // The number is the same, so the difference comes from the type alone.
  mtpvalue_set_int(b, MTPDATATYPE_INT16, 5);
  EXPECT_TRUE(mtpvalue_differs(a, b));

  ASSERT_TRUE(read(MTPDATATYPE_AUINT16, PtpBytes().array16({1, 2}).bytes()));
  mtpvalue_set(b, a);
  EXPECT_FALSE(mtpvalue_differs(a, b));
  // b still holds {1, 2} from the copy above. It is compared first with an array of equal length
  // and another element, then with a shorter one that agrees as far as it goes.
  ASSERT_TRUE(read(MTPDATATYPE_AUINT16, PtpBytes().array16({1, 3}).bytes()));
  EXPECT_TRUE(mtpvalue_differs(a, b));
  ASSERT_TRUE(read(MTPDATATYPE_AUINT16, PtpBytes().array16({1}).bytes()));
  EXPECT_TRUE(mtpvalue_differs(a, b));

  ASSERT_TRUE(read(MTPDATATYPE_STR, PtpBytes().str("A").bytes()));
  mtpvalue_set(b, a);
  EXPECT_FALSE(mtpvalue_differs(a, b));
  ASSERT_TRUE(read(MTPDATATYPE_STR, PtpBytes().str("B").bytes()));
  EXPECT_TRUE(mtpvalue_differs(a, b));
}

TEST_F(MtpValueTest, SetCopiesDeeply) {
  ASSERT_TRUE(read(MTPDATATYPE_ASTR, PtpBytes().put32(1).str("one").bytes()));
  mtpvalue_set(b, a);
  // Freeing the source before b is printed shows that b has its own copy of the list and of the
  // strings in it. a can be used again afterwards, as the next read gives it a type and new
  // content.
  mtpvalue_free(a);
  EXPECT_EQ(str(b), "one, ");
  // An empty source empties the target.
  ASSERT_TRUE(read(MTPDATATYPE_AUINT8, {2, 0, 0, 0, 9, 8}));
  mtpvalue_set(b, a);
  EXPECT_EQ(str(b), "9, 8, ");
  mtpvalue_clear(a);
  mtpvalue_set(b, a);
  EXPECT_EQ(mtpvalue_size(b), 0u);
}

TEST_F(MtpValueTest, FindLooksForTheElementOfTheMatchingType) {
  // The array is 5, -1, 5. The value 5 is there twice and the first place, index 0, must be
  // reported. A UINT16 5 is not found, because the element type has to match as well as the
  // number.
  ASSERT_TRUE(read(MTPDATATYPE_AINT16, PtpBytes().put32(3).put16(5).put16(0xFFFF).put16(5).bytes()));
  u64 index = 0;
  mtpvalue_set_int(b, MTPDATATYPE_INT16, -1);
  EXPECT_TRUE(mtpvalue_find(a, b, index));
  EXPECT_EQ(index, 1u);
  mtpvalue_set_int(b, MTPDATATYPE_INT16, 5);
  EXPECT_TRUE(mtpvalue_find(a, b, index));
  EXPECT_EQ(index, 0u);
  mtpvalue_set_int(b, MTPDATATYPE_UINT16, 5);
  EXPECT_FALSE(mtpvalue_contains(a, b));
  mtpvalue_set_int(b, MTPDATATYPE_INT16, 6);
  EXPECT_FALSE(mtpvalue_contains(a, b));
}

TEST_F(MtpValueTest, ReadItemsReadsAGivenCountWithoutACountField) {
  mtpvalue_set_type(a, MTPDATATYPE_AUINT16);
  // Five bytes hold two UINT16 items and one odd byte. The first read takes four bytes; the second
  // finds one byte where two are needed, fails and leaves the value empty instead of keeping the
  // earlier items.
  mtpbuffer_load(buf, {1, 0, 2, 0, 3});
  u64 cursor = 0;
  ASSERT_TRUE(mtpvalue_read_items(a, buf, cursor, 2));
  EXPECT_EQ(str(a), "1, 2, ");
  EXPECT_EQ(cursor, 4u);
  EXPECT_FALSE(mtpbuffer_read_items(buf, cursor, a, 1));
  EXPECT_EQ(mtpvalue_size(a), 0u);
}

// The fields are looked at only where ok is true, so refused texts leave them empty.
struct DateCase {
  const char* text;
  bool ok;
  s32 fields[6];
};

TEST_F(MtpValueTest, DateTimeTextsNeedSixNumbers) {
  const DateCase cases[] = {
      {"20240305T142233", true, {2024, 3, 5, 14, 22, 33}},
      {"20240305T142233.7+0100", true, {2024, 3, 5, 14, 22, 33}},  // tenths and zone ignored
      {"19991231T235959Z", true, {1999, 12, 31, 23, 59, 59}},
      {"20240305T1422", false, {}},
      {"20240305 142233", false, {}},
      {"", false, {}},
  };
  for (const DateCase& c : cases) {
    datetime_t d;
    datetime_init(d);
    // The year 1 is a mark: a refused text must leave the target as it was, and the check in the
    // else branch finds the mark again.
    d.year = 1;
    mtpbuffer_load(buf, PtpBytes().str(c.text).bytes());
    u64 cursor = 0;
    EXPECT_EQ(mtpbuffer_read_datetime(buf, cursor, d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::vector<s32>({d.year, d.month, d.day, d.hour, d.minute, d.second}),
                std::vector<s32>(c.fields, c.fields + 6))
          << c.text;
    } else {
      EXPECT_EQ(d.year, 1) << c.text;
    }
  }
  // The digits look like a date, but the value is a number and not a string, so the conversion
  // must refuse it.
  mtpvalue_set_int(a, MTPDATATYPE_UINT32, 20240305);
  datetime_t d;
  datetime_init(d);
  EXPECT_FALSE(mtpvalue_to_datetime(a, d));
}

TEST_F(MtpValueTest, DateTimesAreWrittenAsLocalFields) {
  datetime_t d;
  datetime_init(d);
  datetime_set_fields(d, 2023, 1, 2, 3, 4, 5, 678000);
  mtpbuffer_reset(buf);
  ASSERT_TRUE(mtpbuffer_write_datetime(buf, d));
  EXPECT_EQ(mtpbuffer_bytes(buf), PtpBytes().str("20230102T030405").bytes());
  datetime_t back;
  datetime_init(back);
  u64 cursor = 0;
  ASSERT_TRUE(mtpbuffer_read_datetime(buf, cursor, back));
  // The written text ends at whole seconds. The 678000 microseconds are lost on the way, and the
  // value read back is earlier by just that much.
  EXPECT_EQ(back.timestamp, d.timestamp - 678000);
}

// Range expansion --------------------------------------------------------------

class MtpDatasetTest : public MtpValueTest {
 protected:
  void SetUp() override {
    MtpValueTest::SetUp();
    mtpdataset_init(ds, MTPFORMFLAG_None, 0);
  }
  void TearDown() override {
    mtpdataset_free(ds);
    MtpValueTest::TearDown();
  }
  bool parse(u32 form, u32 type, const bytes_t& wire) {
    // A test may parse several times, so the old dataset is freed before a new one is set up. Form
    // and type must be in place before the parse, as they decide which fields it expects.
    mtpdataset_free(ds);
    mtpdataset_init(ds, form, type);
    mtpbuffer_load(buf, wire);
    u64 cursor = 0;
    return mtpdataset_parse(ds, buf, cursor);
  }
  mtpdataset_t ds;
};

// The limits and the step are signed 64-bit here and are written in the width of the type, so -1
// for UINT64 stands for its largest value.
struct RangeCase {
  u32 type;
  s64 min, max, step;
  u64 count;
  s64 first, last;
};

TEST_F(MtpDatasetTest, RangesExpandInTheirTypesWidth) {
  // The minimum is there even when no step can be taken, so a range never expands to nothing. From
  // -10 by 7 come -10, -3 and 4, as 11 is past the maximum. From 2500 to 10000 by 100 there are 75
  // steps and so 76 values. For UINT64 the two values are the top ones, and the next addition
  // wraps to 1, which ends the range.
  const RangeCase cases[] = {
      {MTPDATATYPE_INT8, 120, 127, 5, 2, 120, 125},      // 130 wraps to -126 and ends it
      {MTPDATATYPE_UINT16, 0, 65535, 1, 1001, 0, 1000},  // at most 1000 steps
      {MTPDATATYPE_UINT8, 10, 20, 0, 1, 10, 10},         // step 0
      {MTPDATATYPE_INT32, 10, 5, 1, 1, 10, 10},          // maximum below the minimum
      {MTPDATATYPE_INT16, -10, 10, 10, 3, -10, 10},      // the maximum is a multiple
      {MTPDATATYPE_INT16, -10, 10, 7, 3, -10, 4},        // ... and is not
      {MTPDATATYPE_INT32, -3, 3, -1, 1, -3, -3},         // a negative step
      {MTPDATATYPE_UINT64, -3, -1, 2, 2, -3, -1},        // wraps past the top
      {MTPDATATYPE_UINT32, 2500, 10000, 100, 76, 2500, 10000},
  };
  for (const RangeCase& c : cases) {
    ASSERT_TRUE(parse(MTPFORMFLAG_Range, c.type, ptp_range(c.type, c.min, c.max, c.step))) << c.type;
    mtpvalue_expand_range(ds);
    ASSERT_EQ(mtpvalue_size(ds.values), c.count) << c.type << " " << c.min;
    // Elements are read back as signed 64-bit, so the UINT64 values near the top appear as -3 and
    // -1, the same way as they are given in the row.
    EXPECT_EQ(mtpvalue_element_to_int64(ds.values, 0), c.first);
    EXPECT_EQ(mtpvalue_element_to_int64(ds.values, c.count - 1), c.last);
  }
}

TEST_F(MtpDatasetTest, ARangeOfStringsIsReadAndRefused) {
  // All three strings are complete, so the failure comes from the type and not from short data.
  EXPECT_FALSE(parse(MTPFORMFLAG_Range, MTPDATATYPE_STR, PtpBytes().str("a").str("z").str("1").bytes()));
  EXPECT_TRUE(log.contains("invalid type for dataset range: STR", LOGLEVEL_Error));
}

TEST_F(MtpDatasetTest, ShortRangesNameTheMissingField) {
  const char* fields[] = {"min_value", "max_value", "step"};
  for (int n = 0; n < 3; ++n) {
    log.clear();
    // n whole UINT16 fields are supplied, so the field with index n is the first one missing: with
    // two fields, 4 bytes, that is the step. The log is cleared each time so that an earlier
    // message cannot satisfy the check.
    bytes_t wire(size_t(n) * 2, 0);
    EXPECT_FALSE(parse(MTPFORMFLAG_Range, MTPDATATYPE_UINT16, wire));
    EXPECT_TRUE(log.contains(std::string("failed to extract PTP dataset: ") + fields[n], LOGLEVEL_Error));
  }
}

TEST_F(MtpDatasetTest, EnumerationsReadTheirCountOfValues) {
  // An enumeration has a 16-bit count, unlike the 32-bit count of an array value. 0x8010 is
  // printed as the unsigned 32784.
  ASSERT_TRUE(parse(MTPFORMFLAG_Enumeration, MTPDATATYPE_UINT16, ptp_enum(MTPDATATYPE_UINT16, {0x8010, 2, 3})));
  mtpdataset_to_str(ds, text);
  EXPECT_STREQ(string_cstr(text), "32784, 2, 3, ");
  ASSERT_TRUE(parse(MTPFORMFLAG_Enumeration, MTPDATATYPE_STR, PtpBytes().put16(2).str("L").str("M").bytes()));
  EXPECT_EQ(mtpvalue_size(ds.values), 2u);
  // A count beyond the data, a form this program does not read, a type without storage.
  EXPECT_FALSE(parse(MTPFORMFLAG_Enumeration, MTPDATATYPE_UINT32, PtpBytes().put16(0xFFFF).put32(1).bytes()));
  // The refused count of 65535 would need 262140 bytes for UINT32. Storage must follow the data
  // that is there, so no more than 64 bytes may have been reserved.
  EXPECT_LE(ds.values.auint32.buffer.max_bytes, 64u);
  EXPECT_FALSE(parse(MTPFORMFLAG_DateTime, MTPDATATYPE_STR, PtpBytes().str("x").bytes()));
  EXPECT_FALSE(parse(MTPFORMFLAG_Enumeration, 0, PtpBytes().put16(1).put16(1).bytes()));
  // Without a form there is nothing to read, so empty data is accepted.
  EXPECT_TRUE(parse(MTPFORMFLAG_None, MTPDATATYPE_UINT8, {}));
}

}  // namespace
}  // namespace zu::test
