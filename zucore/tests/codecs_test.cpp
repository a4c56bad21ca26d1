// Base64, the UTF-8 iterator and the vCard parser.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "zu/core/core_base64.h"
#include "zu/core/core_utf8.h"
#include "zu/core/core_vcard.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::CoreTest;

// Both directions of the Base64 tests share these two members: `bytes` holds the plain side and
// `text` the coded side. They are initialised after the base SetUp and freed before the base
// TearDown, so they live wholly inside the base fixture's span.
class CodecTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    string_init(text);
    buffer_init(bytes);
  }
  void TearDown() override {
    string_free(text);
    buffer_free(bytes);
    CoreTest::TearDown();
  }
  // The length is passed explicitly because decoded data may hold zero bytes: "AAAA" decodes to
  // three of them, which a C string conversion would turn into an empty string.
  std::string decoded() const { return std::string(reinterpret_cast<const char*>(buffer_bytes(bytes)), bytes.num_bytes); }

  string_t text;
  buffer_t bytes;
};

// RFC 4648 test vectors, both ways.
TEST_F(CodecTest, Base64KnownVectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="},
  };
  // Each pair runs through the same two members. When the decode starts, `bytes` still holds the
  // plain input, so it must replace the contents: appending would give "ff" for the first case.
  for (const auto& [plain, coded] : cases) {
    buffer_set_bytes(bytes, plain.data(), plain.size());
    EXPECT_TRUE(base64_encode(text, bytes)) << plain;
    EXPECT_STREQ(string_cstr(text), coded.c_str());
    string_set_cstr(text, coded.c_str());
    EXPECT_TRUE(base64_decode(bytes, text)) << coded;
    EXPECT_EQ(decoded(), plain);
  }
}

TEST_F(CodecTest, Base64RoundTripsEveryByteValue) {
  u8 all[256];
  for (u32 i = 0; i < 256; ++i) all[i] = u8(255 - i);
  buffer_set_bytes(bytes, all, sizeof all);
  ASSERT_TRUE(base64_encode(text, bytes));
  // 256 bytes make 85 groups of three and one byte over. That byte takes a group of its own with
  // two fill characters, so the text has 86 * 4 = 344 characters.
  EXPECT_EQ(string_length(text), 344u);
  buffer_t back;
  buffer_init(back);
  ASSERT_TRUE(base64_decode(back, text));
  ASSERT_EQ(back.num_bytes, 256u);
  EXPECT_EQ(0, memcmp(buffer_bytes(back), all, sizeof all));
  buffer_free(back);
}

TEST_F(CodecTest, Base64RejectsEmptyAndBadLengthsLeavingNothing) {
  // The buffer starts with four bytes so that the zero count below proves the failed decode
  // cleared it. Five characters are one whole group and a lone character, which carries only six
  // bits and so no full byte.
  buffer_set_bytes(bytes, "left", 4);
  string_set_cstr(text, "YWJjZ");
  EXPECT_FALSE(base64_decode(bytes, text));
  EXPECT_EQ(bytes.num_bytes, 0u);
  string_clear(text);
  EXPECT_FALSE(base64_decode(bytes, text));

  // The same check for encoding: `text` holds old content while the input is empty, so the refusal
  // must also clear the output.
  string_set_cstr(text, "left");
  buffer_clear(bytes);
  EXPECT_FALSE(base64_encode(text, bytes));
  EXPECT_TRUE(string_is_empty(text));
}

// Text that is not base64 is refused with no bytes, however it fails: a character
// outside the alphabet (fill included) or fill that does not end the text.
TEST_F(CodecTest, Base64RefusesForeignCharactersAndMisplacedFill) {
  // Every entry has a length that is a multiple of four, so none can be refused for its length
  // alone. In "YQ==YQ==" and the entry with \x80 the first group is valid by itself, so bytes
  // decoded before the error must be dropped too. That last literal is split because the A's would
  // otherwise be read as more hex digits of the escape.
  const char* refused[] = {
      "!!!!", "\xC3\xA9\xC3\xA9", "====", "Y===", "YQ=a", "Y=Q=", "YQ==YQ==", "YW J", "YWJj\x80" "AAA", "YWJ-",
  };
  for (const char* in : refused) {
    buffer_set_bytes(bytes, "left", 4);
    string_set_cstr(text, in);
    EXPECT_FALSE(base64_decode(bytes, text)) << in;
    EXPECT_EQ(bytes.num_bytes, 0u) << in;
  }
  // `out` is a std::string built with a length where needed, so the zero bytes of "AAAA" count. In
  // "+/+/" the characters stand for 62 and 63: the bits 111110 111111 111110 111111 regroup to FB
  // FF BF.
  const struct {
    const char* in;
    std::string out;
  } accepted[] = {
      {"AAAA", std::string(3, '\0')},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& c : accepted) {
    string_set_cstr(text, c.in);
    EXPECT_TRUE(base64_decode(bytes, text)) << c.in;
    EXPECT_EQ(decoded(), c.out) << c.in;
  }
}

TEST_F(CodecTest, Base64EncodeFailsCleanlyWithoutMemory) {
  buffer_set_bytes(bytes, "abc", 3);
  // The failure is aimed at allocations tagged "str". The check after it is an EXPECT, which does
  // not leave the test when it fails, so the injection is lifted in either case.
  memory_fail_inject(tag_make("str"), 0, UINT32_MAX);
  EXPECT_FALSE(base64_encode(text, bytes));
  memory_fail_clear();
  EXPECT_TRUE(string_is_empty(text));
}

// UTF-8 ----------------------------------------------------------------------

struct step_t {
  u32 codepoint;
  // Counted in bytes, not code points: the euro sign is the third code point of k_mixed but stands
  // at offset 3 with length 3, behind one byte and a pair.
  u64 offset;
  u64 length;
};

// The walk stops at the first false from utf8iter_next, which means either the end of the text or
// a malformed sequence. The result alone does not tell these apart, so tests of bad input also
// look at the asserts.
std::vector<step_t> walk_forward(const char* s) {
  std::vector<step_t> out;
  utf8iter_t it;
  utf8iter_init(it);
  it.data = s;
  while (utf8iter_next(it)) out.push_back({it.codepoint, it.offset, it.length});
  return out;
}

// `from` is the offset just behind the first sequence to be returned, so passing the byte length
// walks the whole string. Steps come out last to first, each with the offset of its lead byte.
std::vector<step_t> walk_back(const char* s, u64 from) {
  std::vector<step_t> out;
  utf8iter_t it;
  utf8iter_init(it);
  it.data = s;
  it.offset = from;
  while (utf8iter_prev(it)) out.push_back({it.codepoint, it.offset, it.length});
  return out;
}

// The casts let callers pass plain int and char literals without comparing signed with unsigned
// values.
MATCHER_P3(Step, cp, offset, length, "") {
  return arg.codepoint == u32(cp) && arg.offset == u64(offset) && arg.length == u64(length);
}

// "a", e acute, the euro sign and an emoji: one sequence of each length.
const char k_mixed[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST_F(CodecTest, Utf8WalksOneToFourByteSequencesBothWays) {
  EXPECT_THAT(walk_forward(k_mixed), ::testing::ElementsAre(Step(0x61, 0, 1), Step(0xE9, 1, 2),
                                                            Step(0x20AC, 3, 3), Step(0x1F600, 6, 4)));
  EXPECT_THAT(walk_back(k_mixed, 10), ::testing::ElementsAre(Step(0x1F600, 6, 4), Step(0x20AC, 3, 3),
                                                             Step(0xE9, 1, 2), Step(0x61, 0, 1)));
  EXPECT_THAT(walk_back("a\xE2\x82\xAC", 4), ::testing::ElementsAre(Step(0x20AC, 1, 3), Step(0x61, 0, 1)));
}

TEST_F(CodecTest, Utf8ValidityOfOutsideBytes) {
  struct case_t {
    // A std::string keeps its own length, so the case with a NUL inside reaches the check with all
    // three bytes. As a bare literal it would end at the NUL and be the valid text "a".
    std::string bytes;
    bool valid;
  };
  const case_t cases[] = {
      {"", true},
      {k_mixed, true},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},  // U+FFFF and U+10FFFF
      {std::string("a\0b", 3), false},           // a NUL inside
      {"\xC0\xAF", false},                        // overlong '/'
      {"\xE0\x80\xAF", false},                   // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},               // overlong, four bytes
      {"\xED\xA0\x80", false},                   // a surrogate
      {"\xF4\x90\x80\x80", false},               // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},           // five-byte form
      {"\x80", false},                           // stray continuation
      {"\xE2\x82", false},                       // cut at the end
      {"\xE2\x28\xA1", false},                   // bad continuation
      {"\xFF", false},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(utf8_is_valid(c.bytes.data(), c.bytes.size()), c.valid) << ::testing::PrintToString(c.bytes);
  // Only the given length is read: the cut sequence is judged without its tail.
  EXPECT_FALSE(utf8_is_valid(k_mixed, 2));
  // Three bytes cover "a" and the whole e acute, so the text is valid although the array goes on;
  // with two bytes the same sequence is cut after its lead.
  EXPECT_TRUE(utf8_is_valid(k_mixed, 3));
}

TEST_F(CodecTest, Utf8InvalidLeadOrCutSequenceEndsTheWalk) {
  allow_asserts();
  const char* cases[] = {"ab\xF8z", "ab\xFFz", "ab\xE2\x82", "ab\xF0\x9F\x98"};
  for (const char* s : cases) {
    // The count is reset for each string, so the check for exactly one assert below concerns this
    // string alone. The 'z' behind the bad lead must not show up: the walk ends there and does not
    // look for the next good byte.
    assert_reset();
    EXPECT_THAT(walk_forward(s), ::testing::ElementsAre(Step('a', 0, 1), Step('b', 1, 1))) << s;
    EXPECT_EQ(asserts(), 1u) << s;
    EXPECT_NE(last_assert().find("ASSERT: !\"malformed utf8 string\""), std::string::npos) << last_assert();
  }
}

// A byte that should continue a sequence but does not is reported; decoding
// goes on with its low bits.
TEST_F(CodecTest, Utf8ReportsABadContinuationAndGoesOn) {
  allow_asserts();
  // The expected values put together the payload bits of each byte, with the bad 0x41 masked to
  // 0x01. The first case gives 0x03 << 6 | 0x01 = 0xC1, the last 0x1F601.
  const struct {
    const char* text;
    const char* assertion;
    u32 codepoint;
  } cases[] = {
      {"\xC3\x41", "(cstr[1] & 0xC0) == 0x80", (0x03u << 6) | 0x01},
      {"\xE2\x82\x41", "(cstr[2] & 0xC0) == 0x80", (0x2u << 12) | (0x02u << 6) | 0x01},
      {"\xF0\x9F\x98\x41", "(cstr[3] & 0xC0) == 0x80", (0x1Fu << 12) | (0x18u << 6) | 0x01},
  };
  for (const auto& c : cases) {
    assert_reset();
    std::vector<step_t> steps = walk_forward(c.text);
    // One step, not two: the bad byte is used up as part of the sequence and does not come back as
    // an 'A' of its own.
    ASSERT_EQ(steps.size(), 1u) << c.assertion;
    EXPECT_EQ(steps[0].codepoint, c.codepoint) << c.assertion;
    EXPECT_EQ(asserts(), 1u);
    EXPECT_NE(last_assert().find(c.assertion), std::string::npos) << last_assert();
  }
}

TEST_F(CodecTest, Utf8PrevStepsOverStrayContinuationsToTheAsciiBefore) {
  // The step reports only 'a' with length 1; the two strays at offsets 1 and 2 belong to no step.
  // Three continuation bytes are the most a four-byte sequence can hold, which is why the case
  // with four of them yields nothing despite the 'a' in front.
  EXPECT_THAT(walk_back("a\x80\x80", 3), ::testing::ElementsAre(Step('a', 0, 1)));
  allow_asserts();
  // Four continuation bytes can belong to no sequence.
  EXPECT_TRUE(walk_back("a\x80\x80\x80\x80", 5).empty());
  EXPECT_NE(last_assert().find("malformed utf8 string"), std::string::npos);
  assert_reset();
  // Here the start of the string is reached without finding any lead byte, which also ends the
  // walk and is reported once.
  EXPECT_TRUE(walk_back("\x80\x80", 2).empty());
  EXPECT_EQ(asserts(), 1u);
}

TEST_F(CodecTest, Utf8SetLandsOnTheCodePointAtOrBeforeTheOffset) {
  utf8iter_t it;
  utf8iter_init(it);
  EXPECT_FALSE(utf8iter_set(it, nullptr, 0));
  const struct {
    u64 offset;
    u32 codepoint;
    u64 at;
    u64 length;
  } cases[] = {
      {0, 'a', 0, 1},
      {1, 0xE9, 1, 2},
      {2, 0xE9, 1, 2},      // inside e acute: the code point it belongs to
      {5, 0x20AC, 3, 3},    // inside the euro sign
      {10, 0x1F600, 6, 4},  // the terminating NUL: the last code point
  };
  // One iterator serves all cases, so each set must replace the position and code point left by
  // the one before.
  for (const auto& c : cases) {
    ASSERT_TRUE(utf8iter_set(it, k_mixed, c.offset)) << c.offset;
    EXPECT_EQ(it.codepoint, c.codepoint) << c.offset;
    EXPECT_EQ(it.offset, c.at) << c.offset;
    EXPECT_EQ(it.length, c.length) << c.offset;
  }
  // Offset 0 of an empty string is its terminating NUL, as offset 10 is in k_mixed, but there is
  // no code point before it to land on.
  EXPECT_FALSE(utf8iter_set(it, "", 0));
}

TEST_F(CodecTest, Utf8CodePointPredicatesAndCaseMaps) {
  for (u32 c : {9u, 10u, 13u, 32u}) EXPECT_TRUE(utf8_is_space(c)) << c;
  // Vertical tab, form feed, the no-break space and the ideographic space do not count as space
  // here, only the four characters above do.
  for (u32 c : {0u, 11u, 12u, 0xA0u, 0x3000u}) EXPECT_FALSE(utf8_is_space(c)) << c;
  EXPECT_TRUE(utf8_is_ascii(127));
  EXPECT_FALSE(utf8_is_ascii(128));
  EXPECT_EQ(utf8_tolower('Q'), u32('q'));
  EXPECT_EQ(utf8_toupper('q'), u32('Q'));
  // '@' is 0x40, directly before 'A', so a range check that starts one too low would turn it into
  // 0x60.
  EXPECT_EQ(utf8_tolower('@'), u32('@'));
  EXPECT_EQ(utf8_tolower(0xC9), 0xC9u);  // E acute stays: only ASCII is mapped
  EXPECT_EQ(utf8_toupper(0xE9), 0xE9u);
}

// vCard ------------------------------------------------------------------------

class VcardTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    vcard_init(card);
    string_init(text);
  }
  void TearDown() override {
    vcard_free(card);
    string_free(text);
    CoreTest::TearDown();
  }
  // The card is not cleared here, so a second parse runs over the values of the first. The
  // malformed-card test relies on this to show that a failure drops them.
  bool parse(const char* s) {
    string_set_cstr(text, s);
    return vcard_parse(card, text);
  }
  std::vector<std::string> entries(const stringarray_t& a) {
    std::vector<std::string> out;
    for (u64 i = 0; i < stringarray_size(a); ++i) out.push_back(string_cstr(stringarray_get(a, i)));
    return out;
  }
  // The value is copied into a std::string before the name is freed. A missing property gives "",
  // which cannot be mistaken for a stored value because the parser drops empty ones.
  std::string value(const char* name) {
    string_t n;
    string_init_const(n, name);
    std::string v = string_cstr(vcard_value(card, n));
    string_free(n);
    return v;
  }

  vcard_t card;
  string_t text;
};

using ::testing::ElementsAre;

TEST_F(VcardTest, ReadsPropertiesWithParameters) {
  ASSERT_TRUE(parse("BEGIN:VCARD\r\nN:Doe;John\r\nTEL;TYPE=HOME:12345\r\nEND:VCARD\r\n"));
  // The name ends at the first ';', so TYPE=HOME is stored nowhere, while the ';' in "Doe;John"
  // lies behind the ':' and stays. The lookup of "tel" below shows that names match without regard
  // to case.
  EXPECT_THAT(entries(card.names), ElementsAre("N", "TEL"));
  EXPECT_THAT(entries(card.values), ElementsAre("Doe;John", "12345"));
  EXPECT_TRUE(vcard_not_empty(card));
  EXPECT_EQ(value("tel"), "12345");
  EXPECT_EQ(value("FN"), "");
  // Comparing addresses shows that a missing name returns the shared empty string by reference, so
  // callers get no null and have nothing to free.
  EXPECT_EQ(&vcard_value(card, ZU_STR("FN")), &string_empty());
}

TEST_F(VcardTest, JoinsFoldedLinesAndKeepsValuesUnescaped) {
  // A line end and exactly one space or tab after it are removed. Of the two spaces before
  // "second" one survives, and the single tab before "third" leaves none. The footer is folded as
  // well, so lines must be joined before it is looked for.
  ASSERT_TRUE(parse("BEGIN:VCARD\nNOTE:first part\r\n  second\n\tthird\nEMAIL:a\\,b@x\nEND:VC\r\n ARD"));
  EXPECT_THAT(entries(card.names), ElementsAre("NOTE", "EMAIL"));
  EXPECT_THAT(entries(card.values), ElementsAre("first part secondthird", "a\\,b@x"));
}

TEST_F(VcardTest, DropsEmptyValuesAndTheGroupPrefix) {
  ASSERT_TRUE(parse("BEGIN:VCARD\r\nNOTE:\r\nitem1.TEL:555\r\nENDX:y\r\nEND:VCARD"));
  // The second line is stored under "item1", the part before the dot. ENDX only begins like the
  // footer and must be kept as an ordinary property.
  EXPECT_THAT(entries(card.names), ElementsAre("item1", "ENDX"));
  EXPECT_THAT(entries(card.values), ElementsAre("555", "y"));
}

TEST_F(VcardTest, AnEmptyCardParses) {
  // Success and content are separate answers: a header followed directly by the footer parses, yet
  // leaves no entries.
  EXPECT_TRUE(parse("BEGIN:VCARD\nEND:VCARD"));
  EXPECT_FALSE(vcard_not_empty(card));
}

// Every malformed card fails whole, also one parsed over a previous card's values.
TEST_F(VcardTest, MalformedCardsFailAndKeepNothing) {
  const char* cases[] = {
      "begin:vcard\r\nN:Doe\r\nEND:VCARD",       // header case
      " BEGIN:VCARD\r\nN:Doe\r\nEND:VCARD",      // not at the first character
      "BEGIN:VCARD N:Doe\r\nEND:VCARD",          // no line end after the header
      "BEGIN:VCARD\r\nN:Doe\r\n",                // no footer
      "BEGIN:VCARD\r\nN:Doe\r\nend:vcard",       // footer case
      "BEGIN:VCARD\r\nN:Doe\r\n\r\nEND:VCARD",   // blank line
      "BEGIN:VCARD\r\nN:Doe",                    // property without a line end
      "BEGIN:VCARD\r\nN;Doe\r\n",                // no ':' at all
      "",
  };
  for (const char* s : cases) {
    // Each case starts from a card that holds one entry, so the zero sizes below prove that the
    // failed parse removed it. Where only the footer is missing, "N:Doe" was well formed and must
    // go as well.
    ASSERT_TRUE(parse("BEGIN:VCARD\nFN:Old\nEND:VCARD"));
    EXPECT_FALSE(parse(s)) << s;
    EXPECT_EQ(stringarray_size(card.names), 0u) << s;
    EXPECT_EQ(stringarray_size(card.values), 0u) << s;
  }
}

TEST_F(VcardTest, CopyIsIndependentOfTheSource) {
  ASSERT_TRUE(parse("BEGIN:VCARD\nFN:Jane\nORG:Acme\nEND:VCARD"));
  vcard_t copy;
  vcard_init(copy);
  vcard_copy(copy, card);
  // The source is cleared before the copy is read, so a copy that merely pointed at the source's
  // strings would be caught. The fixture frees only `card`, so the test frees the copy itself.
  vcard_clear(card);
  EXPECT_EQ(std::string(string_cstr(vcard_value(copy, ZU_STR("org")))), "Acme");
  EXPECT_EQ(stringarray_size(copy.values), 2u);
  vcard_free(copy);
}

}  // namespace
}  // namespace zu
