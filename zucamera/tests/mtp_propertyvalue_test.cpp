/*
 * Checks how a property value becomes display text. A protocol, a property code and an integer
 * select a text from the tables, and a value with no entry is printed as a decimal number. Typed
 * values take the same path once reduced to a signed 32-bit integer, while strings pass through
 * unchanged and empty arrays print as brackets. The tests cover the size of the tables, both
 * lookup routes and independence from the process locale.
 */
#include <clocale>
#include <climits>
#include <string>

#include "mtp/mtp_propertyvalue_tables.h"
#include "zu/mtp/mtp_propertyvalue.h"
#include "zu/mtp/mtp_value.h"
#include "zu_test.h"

namespace zu {
namespace {

using MtpPropertyValueTest = test::CoreTest;

std::string int_text(u32 protocol, u32 code, s32 value) {
  string_t text;
  string_init(text);
  // Filled beforehand so that a lookup which appended to the text, or left it alone, would give a
  // wrong result.
  string_set_cstr(text, "previous");
  mtppropertyvalue_int_str(protocol, code, value, text);
  // Copied out before the free, since the pointer refers to text's own storage.
  std::string result = string_cstr(text);
  string_free(text);
  return result;
}

TEST_F(MtpPropertyValueTest, TablesHoldEveryText) {
  // The number of entries expected in the table for one property code of one set.
  struct count_t {
    const mtppropertytextset_t* set;
    u32 code;
    u32 count;
  };
  const count_t counts[] = {
      {&mtppropertytexts_standard, 0x5005, 20}, {&mtppropertytexts_standard, 0x500A, 7},
      {&mtppropertytexts_standard, 0x500B, 5},  {&mtppropertytexts_standard, 0x500E, 19},
      {&mtppropertytexts_standard, 0x5013, 10}, {&mtppropertytexts_canon, 0xD101, 53},
      {&mtppropertytexts_canon, 0xD102, 74},    {&mtppropertytexts_canon, 0xD103, 34},
      {&mtppropertytexts_canon, 0xD104, 41},    {&mtppropertytexts_canon, 0xD105, 52},
      {&mtppropertytexts_canon, 0xD106, 12},    {&mtppropertytexts_canon, 0xD107, 4},
      {&mtppropertytexts_canon, 0xD108, 4},     {&mtppropertytexts_canon, 0xD109, 19},
      {&mtppropertytexts_canon, 0xD11C, 6},     {&mtppropertytexts_canon, 0xD13A, 2},
      {&mtppropertytexts_canon, 0xD1B1, 2},     {&mtppropertytexts_canon, 0xD1B8, 3},
      {&mtppropertytexts_canon, 0xD1BF, 3},     {&mtppropertytexts_nikon, 0xD10B, 3},
  };
  // These totals match the rows above: five standard, fourteen Canon and one Nikon. A table added
  // to a set fails here until the totals, and with them the list, are brought up to date.
  EXPECT_EQ(mtppropertytexts_standard.count, 5u);
  EXPECT_EQ(mtppropertytexts_canon.count, 14u);
  EXPECT_EQ(mtppropertytexts_nikon.count, 1u);
  for (const count_t& c : counts) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    const codenames_t* texts = mtppropertytextset_find(*c.set, c.code);
    // Stops the test on a missing table, because the next line reads through the pointer.
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->count, c.count);
  }
}

TEST_F(MtpPropertyValueTest, IntegerValueTexts) {
  struct case_t {
    u32 protocol;
    u32 code;
    s32 value;
    const char* text;
  };
  // Several values can share a text, as 4 and 0x8004 both give Daylight. Protocol 99 still gets
  // the standard texts. Keys are compared as whole integers: 253 finds -0.3, while -3, the same
  // eight bits read as signed, finds nothing and prints as -3.
  const case_t cases[] = {
      // standard properties, for every protocol
      {MTPPROTOCOL_Standard, 0x5005, 0x8004, "Daylight"},
      {MTPPROTOCOL_Canon, 0x5005, 4, "Daylight"},
      {MTPPROTOCOL_Nikon, 0x500E, 7, "Portrait"},
      {MTPPROTOCOL_SonyAlpha, 0x500E, 0x8011, "Portrait"},
      {99, 0x5013, 0x8019, "Continuous High Speed Extended"},
      {MTPPROTOCOL_Fujifilm, 0x500A, 0x8013, "AF Constant"},
      {MTPPROTOCOL_Standard, 0x500B, 0x8010, "Highlight Weighted"},
      {MTPPROTOCOL_Standard, 0x5005, -1, "-1"},
      {MTPPROTOCOL_Standard, 0x5005, 0, "0"},
      {MTPPROTOCOL_Standard, 0x5001, 5, "5"},
      // Canon only under Canon
      {MTPPROTOCOL_Canon, 0xD103, 0, "AUTO"},
      {MTPPROTOCOL_Canon, 0xD103, 152, "102400"},
      {MTPPROTOCOL_Canon, 0xD101, 59, "9"},
      {MTPPROTOCOL_Canon, 0xD101, 48, "5.6"},
      {MTPPROTOCOL_Canon, 0xD101, 112, "91"},
      {MTPPROTOCOL_Canon, 0xD101, 10, "10"},
      {MTPPROTOCOL_Canon, 0xD102, 12, "Bulb"},
      {MTPPROTOCOL_Canon, 0xD102, 43, "3.2"},
      {MTPPROTOCOL_Canon, 0xD102, 160, "1/8000"},
      {MTPPROTOCOL_Canon, 0xD104, 216, "-5.0"},
      {MTPPROTOCOL_Canon, 0xD104, 253, "-0.3"},
      {MTPPROTOCOL_Canon, 0xD104, -3, "-3"},
      {MTPPROTOCOL_Canon, 0xD105, 57, "Fireworks"},
      {MTPPROTOCOL_Canon, 0xD109, 23, "AUTO White Priority"},
      {MTPPROTOCOL_Canon, 0xD1BF, 2, "On + UP"},
      {MTPPROTOCOL_Canon, 0xD10B, 2, "2"},
      {MTPPROTOCOL_Nikon, 0xD104, 216, "216"},
      {MTPPROTOCOL_SonyAlpha, 0xD101, 48, "48"},
      {MTPPROTOCOL_Standard, 0xD101, 48, "48"},
      // Nikon only under Nikon
      {MTPPROTOCOL_Nikon, 0xD10B, 2, "Both"},
      {MTPPROTOCOL_Nikon, 0xD10B, 3, "3"},
      // the fall-back prints the whole signed range
      {MTPPROTOCOL_Canon, 0xD101, INT_MAX, "2147483647"},
      {MTPPROTOCOL_Canon, 0xD101, INT_MIN, "-2147483648"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.protocol << " " << std::hex << c.code << " " << std::dec << c.value);
    EXPECT_EQ(int_text(c.protocol, c.code, c.value), c.text);
    const string_t* table = mtppropertyvalue_text(c.protocol, c.code, c.value);
    // A table text is told from the fall-back by comparing it with the plain number: 48 giving 5.6
    // needs an entry, 10 giving 10 must have none. A new case whose table text equals its own
    // number would fail here.
    EXPECT_EQ(table != nullptr, std::string(c.text) != std::to_string(c.value));
  }
}

TEST_F(MtpPropertyValueTest, TypedValueTexts) {
  struct case_t {
    u32 protocol;
    u32 code;
    u32 type;
    s64 number;
    const char* text;
  };
  // The type decides how the bits are read before the lookup. 0x8004 is 32772 as UINT16 and finds
  // Daylight, but -32764 as INT16 and finds nothing. Wider values keep their low 32 bits:
  // 0xFFFFFFFF becomes -1, and 0x100000048 becomes 0x48, or 72, whose text is 100.
  const case_t cases[] = {
      {MTPPROTOCOL_Standard, 0x5005, MTPDATATYPE_UINT16, 0x8004, "Daylight"},
      {MTPPROTOCOL_Standard, 0x5005, MTPDATATYPE_INT16, -1, "-1"},
      // a signed 16-bit value is sign-extended before the table is asked
      {MTPPROTOCOL_Standard, 0x5005, MTPDATATYPE_INT16, 0x8004, "-32764"},
      {MTPPROTOCOL_Canon, 0xD101, MTPDATATYPE_UINT32, 48, "5.6"},
      {MTPPROTOCOL_Canon, 0xD101, MTPDATATYPE_UINT32, 0xFFFFFFFF, "-1"},
      {MTPPROTOCOL_Canon, 0xD104, MTPDATATYPE_UINT8, 216, "-5.0"},
      {MTPPROTOCOL_Nikon, 0xD10B, MTPDATATYPE_UINT8, 2, "Both"},
      {MTPPROTOCOL_Canon, 0xD103, MTPDATATYPE_UINT64, 0x100000048, "100"},
  };
  string_t text;
  string_init(text);
  mtpvalue_t value;
  mtpvalue_init(value);
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.text);
    // The type is set anew with the number, so one value object serves all the rows. The text is
    // reused as well, so each result must replace the one before.
    mtpvalue_set_int(value, c.type, c.number);
    mtppropertyvalue_str(c.protocol, c.code, value, text);
    EXPECT_STREQ(string_cstr(text), c.text);
  }

  string_t camera_text;
  string_init_const(camera_text, "Fine+RAW");
  mtpvalue_set_str(value, camera_text);
  // 0xD103 has a Canon table, but a string value must bypass it and come out as the camera sent
  // it.
  mtppropertyvalue_str(MTPPROTOCOL_Canon, 0xD103, value, text);
  EXPECT_STREQ(string_cstr(text), "Fine+RAW");

  for (u32 type : {u32(MTPDATATYPE_AUINT8), u32(MTPDATATYPE_AINT64), u32(MTPDATATYPE_ASTR)}) {
    // Only the type is set, so the array has no elements. It prints as empty brackets even though
    // 0x5005 has a table.
    mtpvalue_set_type(value, type);
    mtppropertyvalue_str(MTPPROTOCOL_Standard, 0x5005, value, text);
    EXPECT_STREQ(string_cstr(text), "[]") << type;
  }
  mtpvalue_free(value);
  string_free(text);
}

// The texts are the same whatever locale the process runs in.
TEST_F(MtpPropertyValueTest, TextsIgnoreTheProcessLocale) {
  // Called with null, setlocale only reports the current locale. The name is copied because a
  // later call may overwrite the string it returns.
  const std::string saved = setlocale(LC_ALL, nullptr);
  // Systems spell the name in two ways, and the second is tried only if the first fails. When both
  // fail the locale has not changed, so the skip has nothing to restore.
  if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no German locale installed";
  // German uses a decimal comma, so a number formatted through the locale would show 5,6. The long
  // number would likewise reveal digit grouping.
  EXPECT_EQ(int_text(MTPPROTOCOL_Canon, 0xD101, 48), "5.6");
  EXPECT_EQ(int_text(MTPPROTOCOL_Canon, 0xD104, 12), "1.5");
  EXPECT_EQ(int_text(MTPPROTOCOL_Canon, 0xD103, 1234567), "1234567");
  // The checks above are EXPECTs, which do not leave the function on failure, so this line is
  // still reached and later tests run in the original locale.
  setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace zu
