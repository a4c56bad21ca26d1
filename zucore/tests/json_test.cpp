/*
 * Tests the JSON reader and writer against fixed tables, random values and the C and C++
 * libraries' own number conversions. A text goes through the fixture's parse into one document,
 * which each test then walks as a tree of nodes. Every parse reuses that document, so a node
 * pointer is read before the next text is parsed. Writer tests lock the writer, open and close
 * nested blocks, take the text from the outermost end and unlock, and several feed that text back
 * to the reader. Numbers are often compared bit by bit, because plain equality would let a lost
 * minus sign on zero pass.
 */
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "zu/core/core_json.h"
#include "zu_test.h"

namespace zu {
namespace {

// Gives each test one document and one writer, both initialised after the base fixture is set up
// and freed before it is torn down. A test that frees the document itself has to initialise it
// again, since TearDown frees it once more.
class JsonTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    jsondoc_init(doc);
    jsonwriter_init(w);
  }
  void TearDown() override {
    jsondoc_free(doc);
    jsonwriter_free(w);
    CoreTest::TearDown();
  }

  // Parses through a temporary string that is freed before the return, so the nodes read
  // afterwards cannot rest on the caller's text. The text is passed with its length and not as a C
  // string.
  bool parse(const std::string& text) {
    string_t s;
    string_init(s);
    string_set_n(s, text.data(), text.size());
    bool ok = jsondoc_parse(doc, s);
    string_free(s);
    return ok;
  }

  // The first element of a one-element array text.
  const jsonnode_t* value_of(const std::string& literal) {
    // The literal is wrapped in an array because a bare scalar is refused as a whole text. A null
    // result means the parse failed, and the pointer belongs to the document, so the next parse
    // ends its use.
    if (!parse("[" + literal + "]")) return nullptr;
    return jsonnode_array_get(jsondoc_root(doc), 0);
  }

  // Copies by stored length and not up to the first zero byte, so a wrong length shows up in the
  // comparison.
  static std::string str(const string_t& s) { return std::string(string_cstr(s), string_length(s)); }

  jsondoc_t doc;
  jsonwriter_t w;
};

TEST_F(JsonTest, ContainersBecomeLinkedNodesInTextOrder) {
  ASSERT_TRUE(parse("{}"));
  // The root counts as a node, so an empty container already gives 1.
  EXPECT_EQ(jsondoc_num_nodes(doc), 1u);
  EXPECT_EQ(jsonnode_type(jsondoc_root(doc)), u32(JSONTYPE_Object));
  ASSERT_TRUE(parse("[ ]"));
  EXPECT_EQ(jsondoc_num_nodes(doc), 1u);
  EXPECT_EQ(jsonnode_array_size(jsondoc_root(doc)), 0u);

  ASSERT_TRUE(parse("[1, 2, 3]"));
  const jsonnode_t* root = jsondoc_root(doc);
  ASSERT_EQ(jsonnode_array_size(root), 3u);
  s64 expect = 1;
  // Passing null asks for the first child and passing a child asks for the one after it; null
  // comes back after the last.
  for (const jsonnode_t* n = jsonnode_next(root, nullptr); n; n = jsonnode_next(root, n)) {
    EXPECT_EQ(jsonnode_type(n), u32(JSONTYPE_Number));
    EXPECT_EQ(jsonnode_integer(n), expect++);
  }
  // Starting at 1 and rising once per child, the counter ends at 4 only if exactly three children
  // were visited.
  EXPECT_EQ(expect, 4);
  EXPECT_EQ(jsonnode_array_get(root, 3), nullptr);
  // The root and three numbers take indices 0 to 3, which makes 4 the first index out of range.
  EXPECT_EQ(jsondoc_node(doc, 4), nullptr);

  // One text combines a leading byte order mark, a repeated name, and names without quotes, one of
  // them with letters outside ASCII.
  ASSERT_TRUE(parse("\xEF\xBB\xBF{\"a\": {\"b\": [true, false, null]}, \"a\": \"second\", c_1: \"x\", \xC3\xA9t\xC3\xA9: 5}"));
  root = jsondoc_root(doc);
  const jsonnode_t* a = jsonnode_find(root, ZU_STR("a"));
  ASSERT_EQ(jsonnode_type(a), u32(JSONTYPE_Object));  // the first of two equal names
  const jsonnode_t* b = jsonnode_find(a, ZU_STR("b"));
  EXPECT_EQ(jsonnode_type(jsonnode_array_get(b, 0)), u32(JSONTYPE_True));
  EXPECT_EQ(jsonnode_type(jsonnode_array_get(b, 1)), u32(JSONTYPE_False));
  EXPECT_EQ(jsonnode_type(jsonnode_array_get(b, 2)), u32(JSONTYPE_Null));
  EXPECT_EQ(str(jsonnode_string(jsonnode_find(root, ZU_STR("c_1")))), "x");
  EXPECT_EQ(jsonnode_integer(jsonnode_find(root, ZU_STR("\xC3\xA9t\xC3\xA9"))), 5);
  EXPECT_EQ(str(jsonnode_name(jsonnode_find(root, ZU_STR("c_1")))), "c_1");
  // A bare name is terminated where it ends, like a quoted one.
  ASSERT_TRUE(parse("{abc:1, d\t: 2}"));
  // strlen stops at the first zero byte, so it equals the stored length only if a zero directly
  // follows the name and none lies inside it. The two names cover one that ends at its colon and
  // one that ends at whitespace.
  for (const jsonnode_t* m = jsonnode_next(jsondoc_root(doc), nullptr); m; m = jsonnode_next(jsondoc_root(doc), m))
    EXPECT_EQ(std::strlen(string_cstr(jsonnode_name(m))), string_length(jsonnode_name(m)));
}

TEST_F(JsonTest, WhatParsesAndWhatFails) {
  struct row_t {
    std::string text;
    bool ok;
  };
  // The accepted rows show that reading stops where the root closes, so later text is ignored, and
  // that a byte order mark may stand between tokens. Some literals are split in two because a hex
  // escape in C++ takes every hex digit after it: written in one piece, the digit 1 would become
  // part of the \xBF escape.
  const row_t rows[] = {
      {"[1] and then anything", true},
      {"  \r\n\t{ \"k\" :\"v\" }", true},
      {"[\xEF\xBB\xBF" "1,\xEF\xBB\xBF" "2]", true},
      {"", false},
      {"1", false},
      {"\"text\"", false},
      {"true", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"[01]", false},
      {"[.5]", false},
      {"[1.]", false},
      {"[1e]", false},
      {"[+1]", false},
      {"[-]", false},
      {"[tru]", false},
      {"[truex]", false},
      {"[true x]", false},
      {"[\"open", false},
      {"[\"bad \\x escape\"]", false},
      {"[\"\\u12\"]", false},
      {"[\"\\u0000\"]", false},
      {"{a b: 1}", false},
      {"{: 1}", false},
      {"[1", false},
      {"{\"a\" 1}", false},
  };
  for (const row_t& r : rows) {
    // Emptied for each row, so that a message found below was logged by this row and not by an
    // earlier one.
    log.clear();
    EXPECT_EQ(parse(r.text), r.ok) << r.text;
    // For the empty text only the false result is checked, not the message or the root.
    if (!r.ok && !r.text.empty()) {
      EXPECT_TRUE(log.contains("JSON parse failed at character", LOGLEVEL_Error)) << r.text;
      // The rows share one document, so this also shows that a failed parse does not leave the
      // tree of an earlier successful one behind.
      EXPECT_EQ(jsondoc_root(doc), nullptr) << r.text;
    }
  }
}

TEST_F(JsonTest, NestingIsBounded) {
  // Exactly the permitted depth has to pass, which pins the limit from below; the next text pins
  // it from above.
  std::string ok = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
  EXPECT_TRUE(parse(ok));
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse(deep));
  // The text opens with nothing but brackets, so the position in the message follows from the
  // depth and shows that the parser gave up early instead of descending 100000 levels. The number
  // is written out here, so a change to JSON_MAX_DEPTH has to be carried over to it.
  EXPECT_TRUE(log.contains("JSON parse failed at character 256:", LOGLEVEL_Error));
}

// One document reads texts of any size in turn: nodes past the first block, a text
// larger than the kept copy, then a small one again.
TEST_F(JsonTest, AReusedDocumentReadsLargerAndSmallerTexts) {
  // The order matters: 3 and 5000 grow the document, 70000 grows it further, and 2 must then not
  // show leftovers of the larger trees.
  for (int count : {3, 5000, 70000, 2}) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      text += i ? ",\"s" : "\"s";
      text += std::to_string(i);
      text += '"';
    }
    ASSERT_TRUE(parse(text + "]")) << count;
    const jsonnode_t* root = jsondoc_root(doc);
    ASSERT_EQ(jsonnode_array_size(root), u64(count));
    EXPECT_EQ(jsondoc_num_nodes(doc), u64(count) + 1);
    int i = 0;
    for (const jsonnode_t* n = jsonnode_next(root, nullptr); n; n = jsonnode_next(root, n), ++i)
      ASSERT_EQ(str(jsonnode_string(n)), std::string("s").append(std::to_string(i)));
    EXPECT_EQ(i, count);
    // The root is node 0 and the elements follow in text order, so with a count of 3 the last
    // element, "s2", is node 3.
    EXPECT_EQ(jsondoc_node(doc, u64(count)), jsonnode_array_get(root, u64(count - 1)));
  }
}

// A large document freed leaves its memory with the thread, so the next one parses
// into it instead of into fresh pages; small documents leave nothing behind.
TEST_F(JsonTest, AFreedLargeDocumentLeavesItsMemoryForTheNext) {
  // Each inner array takes three nodes, itself and two numbers, so the whole text gives 1 + 40000
  // * 3 = 120001 nodes in about 360 KB of text.
  std::string text = "[";
  for (int i = 0; i < 40000; ++i) text += i ? ",[1.5,-2]" : "[1.5,-2]";
  text += "]";
  ASSERT_TRUE(parse(text));
  // From here to the next jsondoc_init the fixture's document is in its freed state and must not
  // be parsed into.
  jsondoc_free(doc);
  jsondoc_t next;
  jsondoc_init(next);
  string_t s;
  string_init_const_n(s, text.data(), text.size());
  // Read after the string is set up, so the difference below counts only what the parse itself
  // allocates.
  u32 allocations = memory_alloc_count();
  ASSERT_TRUE(jsondoc_parse(next, s));
  // Only the two smallest node blocks are new: the text copy and the larger blocks
  // are the first document's.
  EXPECT_EQ(memory_alloc_count() - allocations, 2u);
  EXPECT_EQ(jsonnode_float(jsonnode_array_get(jsonnode_array_get(jsondoc_root(next), 39999), 0)), 1.5f);
  jsondoc_free(next);

  // Taken after both large documents are freed, so memory the thread still keeps is already in the
  // count and only the small document can change it.
  u32 blocks = memory_live_blocks();
  jsondoc_init(doc);
  ASSERT_TRUE(parse("[1, 2, 3]"));
  jsondoc_free(doc);
  EXPECT_EQ(memory_live_blocks(), blocks);
  // TearDown frees the document again, so it has to be left initialised.
  jsondoc_init(doc);
}

TEST_F(JsonTest, ParseFailsCleanlyWhenMemoryRunsOut) {
  // 3000 elements make 3001 nodes, which need more than the first block. Without that, the round
  // with a skip of 2 would have no allocation to fail.
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) text += i ? ",1" : "1";
  text += "]";
  // The text copy, then the first block of nodes, then a later one.
  for (u32 skip : {0u, 1u, 2u}) {
    log.clear();
    // The skip value is how many allocations with this tag go through before one fails, so 0 hits
    // the text copy and 1 the first node block.
    memory_fail_inject(tag_make("jsn"), skip, 1);
    EXPECT_FALSE(parse(text)) << skip;
    // Cleared before the checks so that the injected failure cannot reach later allocations.
    memory_fail_clear();
    EXPECT_TRUE(log.contains("JSON parse failed at character", LOGLEVEL_Error)) << skip;
    EXPECT_EQ(jsondoc_root(doc), nullptr) << skip;
    // Starts the next round with a document that holds no memory. One that kept its text copy or
    // nodes would allocate less, and the same skip would then hit a different allocation.
    jsondoc_free(doc);
    jsondoc_init(doc);
  }
  ASSERT_TRUE(parse(text));
  EXPECT_EQ(jsonnode_array_size(jsondoc_root(doc)), 3000u);
}

TEST_F(JsonTest, StringEscapesDecodeToUtf8) {
  struct row_t {
    const char* literal;
    std::string value;
  };
  const row_t rows[] = {
      {R"("a\/b")", "a/b"},
      {R"("\t\n\r\b\f\"\\")", "\t\n\r\b\f\"\\"},
      {R"("caf\u00e9")", "caf\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\ud83d\ude00!")", "\xF0\x9F\x98\x80!"},
      {R"("\ud83d\udc00")", "\xF0\x9F\x90\x80"},  // the lowest low half
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},  // the highest pair
      {R"("\ud83d?")", "\xEF\xBF\xBD?"},         // a high half alone
      {R"("\ude00")", "\xEF\xBF\xBD"},           // a low half alone
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},  // a high half before no low half
      {R"("")", ""},
      {"\"raw \xC3\xA9\"", "raw \xC3\xA9"},
  };
  for (const row_t& r : rows) {
    const jsonnode_t* n = value_of(r.literal);
    ASSERT_NE(n, nullptr) << r.literal;
    EXPECT_EQ(jsonnode_type(n), u32(JSONTYPE_String));
    EXPECT_EQ(str(jsonnode_string(n)), r.value) << r.literal;
  }
  // The caller's text is left as it was.
  string_t text;
  string_init(text);
  string_set_cstr(text, R"({"k\n": "v\u00e9"})");
  std::string before = string_cstr(text);
  ASSERT_TRUE(jsondoc_parse(doc, text));
  EXPECT_EQ(string_cstr(text), before);
  // Escapes are decoded in names too, so the lookup key holds a real line feed and not the
  // backslash and n of the text.
  EXPECT_EQ(str(jsonnode_string(jsonnode_find(jsondoc_root(doc), ZU_STR("k\n")))), "v\xC3\xA9");
  string_free(text);
}

TEST_F(JsonTest, NumberFieldsAndAccessors) {
  struct row_t {
    const char* literal;
    // The three fields mean integer.fraction times ten to the exponent. The fraction is a plain
    // number and cannot hold leading zeros, so they are moved into the other two fields: 1.05 is
    // kept as 10, 5, -1, which is 10.5e-1, and 0.005 as 0, 5, -2. Trailing zeros stay, so 1.50 has
    // the fraction 50.
    s64 integer, fraction, exponent;
    // The integer reading scales the integer part alone and drops the fraction: 1.25e2 gives 1 *
    // 100 = 100, not 125, and 2.5e1 gives 20.
    s64 as_integer;
    f32 as_float;
  };
  // In the row for -0.5 the integer is 0 and the fraction 5, so neither field carries the sign,
  // yet the float must still come out negative.
  const row_t rows[] = {
      {"42", 42, 0, 0, 42, 42.0f},
      {"-7", -7, 0, 0, -7, -7.0f},
      {"1.5", 1, 5, 0, 1, 1.5f},
      {"1.05", 10, 5, -1, 1, 1.05f},
      {"0.005", 0, 5, -2, 0, 0.005f},
      {"1.25e2", 1, 25, 2, 100, 125.0f},
      {"1e3", 1, 0, 3, 1000, 1000.0f},
      {"0.5", 0, 5, 0, 0, 0.5f},
      {"-0.5", 0, 5, 0, 0, -0.5f},
      {"-1.5", -1, 5, 0, -1, -1.5f},
      {"2.5e1", 2, 5, 1, 20, 25.0f},
      {"2e-3", 2, 0, -3, 0, 0.002f},
      {"1.50", 1, 50, 0, 1, 1.5f},
      {"-0", 0, 0, 0, 0, 0.0f},
  };
  for (const row_t& r : rows) {
    const jsonnode_t* n = value_of(r.literal);
    ASSERT_NE(n, nullptr) << r.literal;
    EXPECT_EQ(n->integer, r.integer) << r.literal;
    EXPECT_EQ(n->fraction, r.fraction) << r.literal;
    EXPECT_EQ(n->exponent, r.exponent) << r.literal;
    EXPECT_EQ(jsonnode_integer(n), r.as_integer) << r.literal;
    // This comparison allows a few units in the last place; exact conversion is tested separately
    // below.
    EXPECT_FLOAT_EQ(jsonnode_float(n), r.as_float) << r.literal;
  }
}

TEST_F(JsonTest, ExtremeNumbersClampInsteadOfOverflowing) {
  // The exponent itself is too long for 64 bits, so it has to be limited while it is being read.
  // The integer reading then clamps to the 64-bit limit, while the float becomes infinite.
  const jsonnode_t* n = value_of("1e9999999999999999999999999");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(jsonnode_integer(n), INT64_MAX);
  EXPECT_TRUE(std::isinf(jsonnode_float(n)));
  n = value_of("-1e9999999999");
  EXPECT_EQ(jsonnode_integer(n), INT64_MIN);
  n = value_of("5e-9999999999");
  EXPECT_EQ(jsonnode_integer(n), 0);
  EXPECT_EQ(jsonnode_float(n), 0.0f);
  n = value_of("123456789012345678901234567890");
  EXPECT_EQ(jsonnode_integer(n), INT64_MAX);
  n = value_of("-123456789012345678901234567890");
  EXPECT_EQ(jsonnode_integer(n), INT64_MIN);
  // Leading fraction zeros that the integer part cannot take drop the fraction.
  n = value_of("123456789.000000000000000000001");
  // Moving the zeros into the integer part multiplies it by ten for each one, and 123456789 passes
  // the signed 64-bit range at the eleventh.
  EXPECT_EQ(jsonnode_integer(n), 123456789);
  EXPECT_FLOAT_EQ(jsonnode_float(n), 123456789.0f);
  // Here the integer part is 0 and stays 0 however often it is multiplied by ten, so the zeros go
  // into the exponent and the digits 15 survive.
  n = value_of("0.0000000000000000000000000000015");
  EXPECT_FLOAT_EQ(jsonnode_float(n), 1.5e-30f);
  n = value_of("3.14159265358979323846264338327950288");
  EXPECT_FLOAT_EQ(jsonnode_float(n), 3.14159265f);
  // An exponent of nineteen nines, which overflows a signed 64-bit accumulator.
  n = value_of("1e9999999999999999999");
  EXPECT_EQ(jsonnode_integer(n), INT64_MAX);
  EXPECT_TRUE(std::isinf(jsonnode_double(n)) && jsonnode_double(n) > 0);
  n = value_of("-1e9999999999999999999");
  EXPECT_EQ(jsonnode_integer(n), INT64_MIN);
  EXPECT_TRUE(std::isinf(jsonnode_float(n)) && jsonnode_float(n) < 0);
  n = value_of("1e-9999999999999999999");
  EXPECT_EQ(jsonnode_integer(n), 0);
  EXPECT_EQ(jsonnode_double(n), 0.0);
  // Beyond the range, the digits decide the side, not the exponent's sign alone.
  EXPECT_TRUE(std::isinf(jsonnode_double(value_of(std::string(400, '7') + "e-50"))));
  // 1e-11 times 1e-320 is 1e-331, less than half the smallest subnormal of about 4.9e-324, so it
  // rounds to zero.
  EXPECT_EQ(jsonnode_double(value_of("0.00000000001e-320")), 0.0);
}

// The reference is the C library's conversion, which rounds correctly.
TEST_F(JsonTest, NumbersConvertExactlyWhateverTheirSize) {
  const char* literals[] = {
      "1e20",   "12345678901234567890123", "-98765432109876543210.5", "9223372036854775808", "18446744073709551616",
      "0.1",    "1.7976931348623157e308",  "4.9e-324",                "2.2250738585072014e-308",
      "123456789.000000000000000000001",   "100000002004087734272.000000", "3.4028235e38", "1.4e-45",
      "1e400",  "-1e400",                  "1e-400",                  "0.30000000000000004441",
      "1.05",   "-2.5e-3",                 "123456789012345e7",       "9007199254740993",
      "9007199254740992", "-0.0000001",   "4.35e-22",                "0.000000000000000000000001",
      // Up to 19 significant digits the fields alone give the value; past the kept
      // fraction digits, or where the integer part and fraction do not fit 64 bits
      // together, the literal does.
      "-65.613616999999977", "5.00123", "0.000123456789012345678", "1.123456789012345678",
      "1.1234567890123456789", "9223372036854775807.5", "9007199254740993.0", "4.9406564584124654e-324",
      "2.2250738585072011e-308", "1.7976931348623158e308", "7.2057594037927933e16", "1e23", "-0.0",
  };
  for (const char* l : literals) {
    const jsonnode_t* n = value_of(l);
    ASSERT_NE(n, nullptr) << l;
    EXPECT_EQ(jsonnode_double(n), std::strtod(l, nullptr)) << l;
    // Equality treats -0.0 and 0.0 as the same, so the sign is compared separately.
    EXPECT_EQ(std::signbit(jsonnode_double(n)), std::signbit(std::strtod(l, nullptr))) << l;
    // The reference rounds the text straight to a float. Rounding to a double first and then to a
    // float can land on a neighbouring value.
    EXPECT_EQ(jsonnode_float(n), std::strtof(l, nullptr)) << l;
  }
  // Short literals (the ones the fields convert directly), against the C library.
  std::mt19937_64 digits(1405);
  for (int i = 0; i < 20000; ++i) {
    // Builds up to eight digits on either side of the point and an exponent from -30 to 30, since
    // the remainder by 61 runs from 0 to 60. The generator has a fixed seed, so a failing literal
    // comes up again on the next run.
    std::string l = std::to_string(digits() % 100000000);
    l += '.';
    l += std::to_string(digits() % 100000000);
    l += 'e';
    l += std::to_string(int(digits() % 61) - 30);
    const jsonnode_t* n = value_of(l);
    ASSERT_NE(n, nullptr) << l;
    ASSERT_EQ(jsonnode_double(n), std::strtod(l.c_str(), nullptr)) << l;
  }
  // Any double printed with 17 digits reads back as itself.
  std::mt19937_64 random(14);
  std::string text = "[";
  std::vector<f64> values;
  while (values.size() < 20000) {
    // Random bits spread the values over all exponents, subnormals included, which numbers drawn
    // evenly from a range would hardly reach.
    u64 bits = random();
    f64 v = 0;
    std::memcpy(&v, &bits, sizeof v);
    // Bit patterns for infinity and NaN have no JSON number to be written as.
    if (!std::isfinite(v)) continue;
    char literal[40];
    // Seventeen significant digits are enough to identify every double. The longest text, with
    // sign, point and a three-digit exponent, has 24 characters and fits the buffer.
    snprintf(literal, sizeof literal, "%.17g", v);
    text += values.empty() ? "" : ",";
    text += literal;
    values.push_back(v);
  }
  ASSERT_TRUE(parse(text + "]"));
  const jsonnode_t* root = jsondoc_root(doc);
  u64 i = 0;
  for (const jsonnode_t* n = jsonnode_next(root, nullptr); n; n = jsonnode_next(root, n), ++i)
    ASSERT_EQ(jsonnode_double(n), values[i]) << i;
  EXPECT_EQ(i, values.size());
}

// Short literals (up to 18 digits, no exponent) are read on a path of their own;
// with "e0" appended the general one reads the same digits. Both must give the same
// fields and the correctly rounded double, across the 18-digit bound, leading and
// all-zero fractions.
TEST_F(JsonTest, ShortLiteralsReadAsTheGeneralPathReadsThem) {
  std::mt19937_64 random(77);
  auto digits = [&](u64 count, bool lead_nonzero) {
    std::string d;
    // The first digit of the whole part is drawn from 1 to 9, because the parser refuses a number
    // such as 01.
    for (u64 i = 0; i < count; ++i) d += char('0' + (i == 0 && lead_nonzero ? 1 + random() % 9 : random() % 10));
    return d;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string l = random() % 2 ? "-" : "";
    const u64 whole = 1 + random() % 20;
    l += digits(whole, true);
    if (random() % 4 != 0) {
      // Keeps whole and fraction digits together at 21 or fewer: a whole part of 5 digits gets 1
      // to 16 places, one of 20 digits gets 1. The totals therefore fall on both sides of the
      // 18-digit bound.
      const u64 places = 1 + random() % (whole < 20 ? 21 - whole : 1);
      // In about a third of the fractions some leading places are zeros. When all of them are, the
      // call for the remaining digits adds nothing and the fraction is entirely zero.
      const u64 zeros = random() % 3 == 0 ? random() % (places + 1) : 0;
      l += '.' + std::string(zeros, '0') + digits(places - zeros, false);
    }
    ASSERT_TRUE(parse("[" + l + "," + l + "e0]")) << l;
    const jsonnode_t* a = jsonnode_next(jsondoc_root(doc), nullptr);
    const jsonnode_t* b = jsonnode_next(jsondoc_root(doc), a);
    ASSERT_NE(b, nullptr) << l;
    EXPECT_EQ(a->integer, b->integer) << l;
    EXPECT_EQ(a->fraction, b->fraction) << l;
    EXPECT_EQ(a->exponent, b->exponent) << l;
    // The flag is masked out of the first node only, so the comparison also demands that the node
    // with an exponent does not carry it.
    EXPECT_EQ(a->flags & ~u32(JSONNODEFLAG_Plain), b->flags) << l;
    // The length covers the literal's characters, and "e0" adds two.
    EXPECT_EQ(a->value_length + 2, b->value_length) << l;
    const f64 want = std::strtod(l.c_str(), nullptr);
    const f64 got_a = jsonnode_double(a);
    const f64 got_b = jsonnode_double(b);
    // Compares the bits, so -0.0 read as 0.0 fails.
    ASSERT_EQ(std::memcmp(&got_a, &want, sizeof want), 0) << l;
    ASSERT_EQ(std::memcmp(&got_b, &want, sizeof want), 0) << l;
    s64 whole_a = 0, whole_b = 0;
    // Some of these literals do not fit a signed 64-bit integer, so the two readings are compared
    // with each other instead of being expected to succeed.
    EXPECT_EQ(jsonnode_signed(a, whole_a), jsonnode_signed(b, whole_b)) << l;
    EXPECT_EQ(whole_a, whole_b) << l;
  }
}

// Literals where a rounding shortcut goes wrong, read as array elements and as
// members (the parse takes numbers in containers on a path of their own), against
// both of the C++ library's correctly rounded readings.
TEST_F(JsonTest, TrickyLiteralsReadAsTheCorrectlyRoundedDouble) {
  // 9007199254740993 is 2^53 + 1, halfway between the doubles ending in 992 and 994, and goes to
  // 992, whose last bit is even. With a further 1 many places after the point it lies above the
  // middle and goes to 994.
  const char* literals[] = {
      // Halfway between two doubles: ties go to the even one, a digit more decides.
      "9007199254740993", "9007199254740995", "-9007199254740993", "4503599627370497.5", "4503599627370496.5",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126", "9007199254740993.0000000000000001",
      // 17 to 19 significant digits, as coordinates and printed doubles come.
      "-65.613616999999977", "43.420273000000009", "0.30000000000000004", "8.9884656743115795e307",
      "1.2345678901234567e-100", "9.999999999999999999", "-0.000123456789012345678",
      // Subnormals and the edges of the range.
      "2.2250738585072011e-308", "2.2250738585072012e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
      "2.4703282292062328e-324", "1e-320", "-5e-324", "1.7976931348623157e308", "1.7976931348623158e308",
      "1.7976931348623159e308",
      // Huge exponents and overflow: infinity above the range, zero below it.
      "1e309", "-1e400", "1e-400", "-1e-400", "0.1e99999999999", "123e-9999999999999",
      // Zero with a sign.
      "-0", "-0.0", "-0e5", "-0.000e-3", "0e-5",
      // Integers past 2^53 and past 64 bits.
      "9223372036854775807", "-9223372036854775808", "18446744073709551615", "18446744073709551616",
      "123456789012345678901234567890",
      // Where one multiplication or division is exact, and just past it.
      "1e22", "1e23", "-9007199254740991e-22", "9007199254740992e22", "0.1e-22", "12345.6789e-3",
  };
  for (const char* l : literals) {
    const f64 want = std::strtod(l, nullptr);
    f64 want_chars = 0;
    const std::from_chars_result r = std::from_chars(l, l + std::strlen(l), want_chars);
    // from_chars reports a result out of range instead of rounding it to zero or infinity.
    if (r.ec == std::errc()) {
      EXPECT_EQ(std::memcmp(&want, &want_chars, sizeof want), 0) << l;
    }
    // A second number follows in both containers, so reading it as 1 below shows that the first
    // literal ended where it should and that the link to its neighbour is intact.
    for (const std::string& text : {"[" + std::string(l) + ", 1]", "{\"n\": " + std::string(l) + ", \"m\": 1}"}) {
      ASSERT_TRUE(parse(text)) << text;
      const jsonnode_t* n = jsonnode_next(jsondoc_root(doc), nullptr);
      ASSERT_EQ(jsonnode_type(n), u32(JSONTYPE_Number)) << text;
      const f64 got = jsonnode_double(n);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << " read as " << got << ", not " << want;
      // A number's double shares its place with a container's links: it has no children.
      EXPECT_EQ(jsonnode_next(n, nullptr), nullptr) << text;
      EXPECT_EQ(jsonnode_array_size(n), 0u) << text;
      EXPECT_EQ(jsonnode_integer(jsonnode_next(jsondoc_root(doc), n)), 1) << text;
    }
  }
}

// The edge cases, then finite values of random bits up to 50,000 in all.
template <class T, class Random>
std::vector<T> finite_values(std::vector<T> values, Random random) {
  while (values.size() < 50000) {
    // The bits are cut to the width of T, and the generator has to supply that many. A 32-bit
    // generator used for doubles would leave the upper half zero and yield only tiny subnormals.
    const auto bits = std::conditional_t<sizeof(T) == 4, u32, u64>(random());
    T v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

TEST_F(JsonTest, EveryFiniteFloatTheWriterWritesReadsBackTheSame) {
  const std::vector<f32> values =
      finite_values<f32>({FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 1e20f, 16.0f, std::nextafter(16.0f, 0.0f), 1e-7f,
                          0.1f, -0.0f, 1.5f, 8388609.0f},
                         std::mt19937(15));
  // The lock comes before begin and is held until the result has been taken into the test's own
  // string, since the text returned by end belongs to the writer.
  jsonwriter_lock(w);
  jsonblock_t root;
  jsonwriter_begin(w, JSONTYPE_Array, root, false);
  for (f32 v : values) ASSERT_TRUE(jsonwriter_push_float(w, v));
  string_t text;
  string_init(text);
  string_set(text, jsonwriter_end(w));
  jsonwriter_unlock(w);
  ASSERT_TRUE(jsondoc_parse(doc, text));
  string_free(text);
  u64 i = 0;
  for (const jsonnode_t* n = jsonnode_next(jsondoc_root(doc), nullptr); n; n = jsonnode_next(jsondoc_root(doc), n), ++i) {
    f32 back = jsonnode_float(n);
    ASSERT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << values[i] << " read back as " << back;
  }
  EXPECT_EQ(i, values.size());
}

// Checked against the C library's reading of the same text as well as ours.
TEST_F(JsonTest, EveryFiniteDoubleTheWriterWritesReadsBackTheSame) {
  const std::vector<f64> values =
      finite_values<f64>({DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1e21, 1e22, 0.1, -0.0, 1.0, 5e-324,
                          9007199254740993.0, 2.2250738585072014e-308, 123456789012345678.0, -1.5},
                         std::mt19937_64(52));
  jsonwriter_lock(w);
  jsonblock_t root;
  jsonwriter_begin(w, JSONTYPE_Array, root, false);
  for (f64 v : values) ASSERT_TRUE(jsonwriter_push_double(w, v));
  // Infinity is written as null. It goes last and is not in the list of values, so the output has
  // one element more than the list.
  jsonwriter_push_double(w, INFINITY);
  // This is a reference to the writer's own text, so both the copy and the parse happen before the
  // unlock.
  const string_t& out = jsonwriter_end(w);
  const std::string all(string_cstr(out), string_length(out));
  ASSERT_TRUE(jsondoc_parse(doc, out));
  jsonwriter_unlock(w);
  // "[ a, b, ..., null ]": each value's own text beside the number read back.
  std::vector<std::string> texts;
  // The first value starts after "[ " and the last ends before " ]". For "[ 1.5, null ]", 13
  // characters long, the separator is found at 5, giving "1.5"; the next start is 7, no separator
  // follows, and the end falls back to 13 - 2 = 11, giving "null".
  for (size_t at = 2, next = 0; at < all.size() - 2; at = next + 2) {
    next = std::min(all.find(", ", at), all.size() - 2);
    texts.push_back(all.substr(at, next - at));
  }
  ASSERT_EQ(texts.size(), values.size() + 1);
  EXPECT_EQ(texts.back(), "null");
  u64 i = 0;
  // Stops at the number of values, which leaves out the closing null.
  for (const jsonnode_t* n = jsonnode_next(jsondoc_root(doc), nullptr); n && i < values.size();
       n = jsonnode_next(jsondoc_root(doc), n), ++i) {
    const std::string& written = texts[i];
    const f64 back = jsonnode_double(n), c_back = std::strtod(written.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << values[i] << " written " << written;
    ASSERT_EQ(std::memcmp(&c_back, &values[i], sizeof back), 0) << values[i] << " written " << written;
    // A whole value stays a fraction, in no more digits than the round trip needs.
    ASSERT_NE(written.find_first_of(".e"), std::string::npos) << written;
    // A sign, 17 digits, a point and an exponent such as e-308 take 24 characters, so the bound
    // leaves two to spare.
    ASSERT_LE(written.size(), 26u) << written;
  }
  EXPECT_EQ(i, values.size());
}

TEST_F(JsonTest, UnsignedAndWholeNumbers) {
  u64 u = 0;
  EXPECT_TRUE(jsonnode_unsigned(value_of("18446744073709551615"), u));
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_FALSE(jsonnode_unsigned(value_of("18446744073709551616"), u));
  EXPECT_TRUE(jsonnode_unsigned(value_of("2e3"), u));
  EXPECT_EQ(u, 2000u);
  // 1500e-3 is 1.5 and is refused rather than cut to 1, whereas 700e-2 below is exactly 7 and
  // counts as whole.
  EXPECT_TRUE(jsonnode_unsigned(value_of("1500e-3"), u) == false);
  EXPECT_FALSE(jsonnode_unsigned(value_of("-1"), u));
  EXPECT_TRUE(jsonnode_is_whole(value_of("7.0")));
  EXPECT_TRUE(jsonnode_is_whole(value_of("700e-2")));
  EXPECT_FALSE(jsonnode_is_whole(value_of("1e-3")));
  EXPECT_FALSE(jsonnode_is_whole(value_of("7.5")));
  EXPECT_FALSE(jsonnode_is_whole(value_of("\"7\"")));
  EXPECT_TRUE(jsonnode_is_whole(value_of("2.5e1")));

  // Exact at the 64-bit limits, also where only an exponent reaches them.
  struct row_t {
    const char* literal;
    bool is_unsigned;
    u64 u;
    bool is_signed;
    s64 s;
  };
  // These values must be worked out in integers: a double cannot hold 18446744073709551615 and
  // would round it to 2^64. In 184467440737095516150e-1 the digits alone exceed 64 bits, and only
  // the exponent brings the value back to the limit.
  const row_t rows[] = {
      {"1.8446744073709551615e19", true, UINT64_MAX, false, 0},
      {"1844674407370955161e1", true, 18446744073709551610ull, false, 0},
      {"1.8446744073709551616e19", false, 0, false, 0},
      {"184467440737095516150e-1", true, UINT64_MAX, false, 0},
      {"9.223372036854775807e18", true, u64(INT64_MAX), true, INT64_MAX},
      {"9223372036854775808", true, u64(1) << 63, false, 0},
      {"-9.223372036854775808e18", false, 0, true, INT64_MIN},
      {"-9223372036854775809", false, 0, false, 0},
      {"-0.0e7", true, 0, true, 0},
      {"-12.5e1", false, 0, true, -125},
      {"1e20", false, 0, false, 0},
  };
  for (const row_t& r : rows) {
    const jsonnode_t* n = value_of(r.literal);
    s64 s = 0;
    EXPECT_EQ(jsonnode_unsigned(n, u), r.is_unsigned) << r.literal;
    // The variable is shared by all rows, so a refused row expecting 0 after an accepted one shows
    // that refusal resets the output. The signed variable starts at 0 in each row and does not
    // show this.
    EXPECT_EQ(u, r.u) << r.literal;
    EXPECT_EQ(jsonnode_signed(n, s), r.is_signed) << r.literal;
    EXPECT_EQ(s, r.s) << r.literal;
    // Being whole does not depend on fitting: 1e20 fits neither 64-bit type and is still whole.
    EXPECT_TRUE(jsonnode_is_whole(n)) << r.literal;
  }
}

TEST_F(JsonTest, AccessorsOnMissingOrOtherNodes) {
  // The accessors take a null node, so lookups can be chained without testing each step; a missing
  // member ends in null, an empty string or 0.
  EXPECT_EQ(jsonnode_type(nullptr), 7u);
  EXPECT_EQ(jsonnode_find(nullptr, ZU_STR("a")), nullptr);
  EXPECT_TRUE(string_is_empty(jsonnode_name(nullptr)));
  EXPECT_EQ(jsonnode_integer(nullptr), 0);
  EXPECT_EQ(jsonnode_next(nullptr, nullptr), nullptr);
  ASSERT_TRUE(parse(R"({"n": 5, "s": "t", "o": {}})"));
  const jsonnode_t* root = jsondoc_root(doc);
  EXPECT_EQ(jsonnode_find(root, ZU_STR("missing")), nullptr);
  // Names are matched with regard to case.
  EXPECT_EQ(jsonnode_find(root, ZU_STR("N")), nullptr);
  const jsonnode_t* n = jsonnode_find(root, ZU_STR("n"));
  // Asking a node for a kind of value it does not hold gives the empty value of that kind, not a
  // failure.
  EXPECT_TRUE(string_is_empty(jsonnode_string(n)));
  EXPECT_EQ(jsonnode_find(n, ZU_STR("x")), nullptr);
  EXPECT_EQ(jsonnode_integer(jsonnode_find(root, ZU_STR("s"))), 0);
  // The array accessors treat an object as having no elements, although it has three members that
  // jsonnode_next would visit.
  EXPECT_EQ(jsonnode_array_size(root), 0u);
  EXPECT_EQ(jsonnode_array_get(root, 0), nullptr);
  EXPECT_FALSE(jsonnode_is_true(n));
}

TEST_F(JsonTest, Base64MembersReportTextThatIsNotBase64) {
  // "YWI=" decodes to the two bytes of "ab". "Y===" has a single digit, whose six bits do not make
  // up a byte, and "YW!=" has a character outside the Base64 alphabet.
  ASSERT_TRUE(parse(R"({"good": "YWI=", "fill": "Y===", "foreign": "YW!=", "empty": "", "number": 5})"));
  const jsonnode_t* root = jsondoc_root(doc);
  buffer_t out;
  buffer_init(out);
  EXPECT_TRUE(jsonnode_base64(jsonnode_find(root, ZU_STR("good")), out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer_bytes(out)), buffer_num_bytes(out)), "ab");
  for (const char* name : {"fill", "foreign", "number", "missing"}) {
    string_t key;
    string_init_const(key, name);
    EXPECT_FALSE(jsonnode_base64(jsonnode_find(root, key), out)) << name;
    // The buffer still holds "ab" when the first of these names is tried, so a size of 0 shows
    // that failure empties it.
    EXPECT_EQ(buffer_num_bytes(out), 0u) << name;
  }
  // An empty string is valid Base64 of no bytes, so only the return value tells it from a failure.
  EXPECT_TRUE(jsonnode_base64(jsonnode_find(root, ZU_STR("empty")), out));
  EXPECT_EQ(buffer_num_bytes(out), 0u);
  buffer_free(out);
}

TEST_F(JsonTest, WriterLayouts) {
  jsonwriter_lock(w);
  // Each open container needs a block of its own that stays alive until its end, which is why the
  // nested ones are separate variables.
  jsonblock_t root, list, inner, empty_obj, empty_list;
  ASSERT_TRUE(jsonwriter_begin(w, JSONTYPE_Object, root, true));
  EXPECT_TRUE(jsonwriter_add_int(w, ZU_STR("a"), -3));
  ASSERT_TRUE(jsonwriter_begin_named(w, JSONTYPE_Array, list, ZU_STR("b"), false));
  EXPECT_TRUE(jsonwriter_push_int(w, 1));
  EXPECT_TRUE(jsonwriter_push_bool(w, false));
  // Ending an inner block returns an empty string; the finished text comes from the end of the
  // outermost one.
  EXPECT_TRUE(string_is_empty(jsonwriter_end(w)));
  ASSERT_TRUE(jsonwriter_begin_named(w, JSONTYPE_Object, inner, ZU_STR("c"), true));
  EXPECT_TRUE(jsonwriter_add_bool(w, ZU_STR("d"), true));
  EXPECT_TRUE(jsonwriter_add_float(w, ZU_STR("f"), 1.5f));
  jsonwriter_end(w);
  ASSERT_TRUE(jsonwriter_begin_named(w, JSONTYPE_Object, empty_obj, ZU_STR("e"), true));
  jsonwriter_end(w);
  ASSERT_TRUE(jsonwriter_begin_named(w, JSONTYPE_Array, empty_list, ZU_STR("g"), false));
  jsonwriter_end(w);
  // Blocks begun with true put each member on its own line, two spaces deeper per level, and those
  // begun with false stay on one line. An empty block of the first kind still breaks the line
  // before its closing brace.
  EXPECT_EQ(str(jsonwriter_end(w)),
            "{\n"
            "  \"a\": -3,\n"
            "  \"b\": [ 1, false ],\n"
            "  \"c\": {\n"
            "    \"d\": true,\n"
            "    \"f\": 1.500000\n"
            "  },\n"
            "  \"e\": {\n"
            "  },\n"
            "  \"g\": [ ]\n"
            "}");
  jsonwriter_unlock(w);

  // Locking again starts a new text: the result below holds nothing of the first one.
  jsonwriter_lock(w);
  jsonblock_t flat;
  jsonwriter_begin(w, JSONTYPE_Array, flat, false);
  jsonwriter_push_string(w, ZU_STR("x"));
  jsonwriter_push_uint(w, UINT64_MAX);
  // JSON has no notation for infinity or NaN, so both are written as null to keep the text valid.
  jsonwriter_push_float(w, INFINITY);
  jsonwriter_push_float(w, NAN);
  EXPECT_EQ(str(jsonwriter_end(w)), "[ \"x\", 18446744073709551615, null, null ]");
  jsonwriter_unlock(w);
}

TEST_F(JsonTest, EscapingAlwaysGivesValidJson) {
  struct row_t {
    std::string in, out;
  };
  std::vector<row_t> rows = {
      {"plain / text", "\"plain / text\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"bad \xC3 \xFF end", "\"bad \\ufffd \\ufffd end\""},
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},        // overlong
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate
      {"\xE2\x82", "\"\\ufffd\\ufffd\""},        // cut short
      // Texts of up to 16 bytes are looked at in one piece: the ends of that piece.
      {"", "\"\""},
      {"sixteen-bytes-ok", "\"sixteen-bytes-ok\""},
      {"seventeen-bytes-o", "\"seventeen-bytes-o\""},
      {"sixteen bytes, \"", "\"sixteen bytes, \\\"\""},
      {"\x1f", "\"\\u001f\""},
      {"sixteen bytes \xC3\xA9", "\"sixteen bytes \xC3\xA9\""},
  };
  // Every length up to that piece's and past it, plain and with an escape at either end.
  const std::string letters = "abcdefghijklmnopq";
  for (size_t n = 1; n <= letters.size(); ++n) {
    // The second string drops the first letter, so that with one escaped character added before or
    // after it the input is again n bytes long. For n = 1 it is empty and the escape stands alone.
    const std::string plain = letters.substr(0, n), rest = letters.substr(1, n - 1);
    rows.push_back({plain, "\"" + plain + "\""});
    rows.push_back({"\"" + rest, "\"\\\"" + rest + "\""});
    rows.push_back({rest + "\n", "\"" + rest + "\\n\""});
  }
  // Long texts are escaped in pieces: every byte at its longest escape, and a
  // sequence, whole or cut short, across a piece's end.
  std::string controls, escaped;
  // The bytes run from 1 to 7, none of which has a short escape such as \b for 8, so each takes
  // six characters and 9000 bytes grow to 54000.
  for (int i = 0; i < 9000; ++i) controls += char(1 + i % 7), escaped += "\\u000" + std::to_string(1 + i % 7);
  rows.push_back({controls, "\"" + escaped + "\""});
  const std::string head(4095, 'a');
  // With 4095 letters in front, the first byte of the three-byte sequence is at offset 4095 and
  // the other two lie past 4096.
  rows.push_back({head + "\xE2\x82\xAC" + head, "\"" + head + "\xE2\x82\xAC" + head + "\""});
  rows.push_back({head + "\xE2\x82" + "\n" + head, "\"" + head + "\\ufffd\\ufffd\\n" + head + "\""});
  rows.push_back({head + "\xF0\x9F\x98\x80\"", "\"" + head + "\xF0\x9F\x98\x80\\\"\""});
  for (const row_t& r : rows) {
    string_t in, out;
    string_init(in);
    string_init(out);
    string_set_n(in, r.in.data(), r.in.size());
    json_append_escaped(out, in);
    EXPECT_EQ(str(out), r.out) << r.in;
    string_free(in);
    string_free(out);
  }
}

TEST_F(JsonTest, WriterRefusesMisuse) {
  // The refused calls below raise asserts on purpose. Each one must also return normally, so that
  // its result and the recorded assert text can be checked.
  allow_asserts();
  jsonblock_t b, inner;
  jsonwriter_begin(w, JSONTYPE_Object, b, false);  // not locked
  EXPECT_NE(last_assert().find("obj.is_locked"), std::string::npos);
  // The current block is cleared by hand, because begin refuses a block that is already the
  // current one and b is begun again below.
  w.block = nullptr;
  jsonwriter_lock(w);
  // Only objects and arrays can be begun as blocks.
  EXPECT_FALSE(jsonwriter_begin(w, JSONTYPE_String, b, false));
  ASSERT_TRUE(jsonwriter_begin(w, JSONTYPE_Object, b, false));
  EXPECT_FALSE(jsonwriter_begin(w, JSONTYPE_Object, b, false));
  EXPECT_NE(last_assert().find("&block != obj.block"), std::string::npos);
  // Inside an object every member needs a name, so pushing a bare value, adding under an empty
  // name and beginning an unnamed array are all refused.
  EXPECT_FALSE(jsonwriter_push_int(w, 1));
  EXPECT_FALSE(jsonwriter_add_int(w, string_empty(), 1));
  EXPECT_FALSE(jsonwriter_begin(w, JSONTYPE_Array, inner, false));  // unnamed inside an object
  jsonwriter_lock(w);
  EXPECT_NE(last_assert().find("obj.is_locked == false"), std::string::npos);
  jsonwriter_unlock(w);
  // The object was never ended, yet after the unlock no block is open, so end asserts and returns
  // an empty string.
  EXPECT_TRUE(string_is_empty(jsonwriter_end(w)));
  EXPECT_NE(last_assert().find("obj.block != nullptr"), std::string::npos);
}

TEST_F(JsonTest, WrittenTextReadsBack) {
  const std::string tricky = "tab\t quote\" back\\ nl\n ctl\x02 caf\xC3\xA9 \xF0\x9F\x98\x80";
  string_t s;
  string_init(s);
  string_set_n(s, tricky.data(), tricky.size());
  // Includes a zero byte and values above 127, which could not be stored as plain text and so need
  // the Base64 form.
  u8 bytes[] = {0, 1, 2, 250, 255};
  buffer_t raw, back;
  buffer_init_const(raw, bytes, sizeof bytes);
  buffer_init(back);

  jsonwriter_lock(w);
  jsonblock_t root, list;
  jsonwriter_begin(w, JSONTYPE_Object, root, true);
  jsonwriter_add_string(w, ZU_STR("s"), s);
  jsonwriter_add_int(w, ZU_STR("i"), INT64_MIN);
  jsonwriter_add_uint(w, ZU_STR("u"), UINT64_MAX);
  jsonwriter_add_float(w, ZU_STR("f"), -1234.5678f);
  jsonwriter_add_base64(w, ZU_STR("raw"), raw);
  // The buffer is still empty here, so this writes an empty value; the same buffer later receives
  // the decoded bytes.
  jsonwriter_add_base64(w, ZU_STR("none"), back);
  jsonwriter_begin_named(w, JSONTYPE_Array, list, ZU_STR("l"), false);
  jsonwriter_push_string(w, s);
  jsonwriter_end(w);
  string_t text;
  string_init(text);
  // Taken into the test's own string before the unlock, because the parse below runs without the
  // lock.
  string_set(text, jsonwriter_end(w));
  jsonwriter_unlock(w);

  ASSERT_TRUE(jsondoc_parse(doc, text)) << string_cstr(text);
  const jsonnode_t* r = jsondoc_root(doc);
  EXPECT_EQ(str(jsonnode_string(jsonnode_find(r, ZU_STR("s")))), tricky);
  EXPECT_EQ(jsonnode_integer(jsonnode_find(r, ZU_STR("i"))), INT64_MIN);
  u64 u = 0;
  EXPECT_TRUE(jsonnode_unsigned(jsonnode_find(r, ZU_STR("u")), u));
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_NEAR(jsonnode_float(jsonnode_find(r, ZU_STR("f"))), -1234.5678f, 1e-3);
  EXPECT_TRUE(jsonnode_base64(jsonnode_find(r, ZU_STR("raw")), back));
  ASSERT_EQ(buffer_num_bytes(back), sizeof bytes);
  EXPECT_EQ(std::memcmp(buffer_bytes(back), bytes, sizeof bytes), 0);
  jsonnode_base64(jsonnode_find(r, ZU_STR("none")), back);
  // The buffer held five bytes from the member before, so 0 shows that decoding an empty value
  // replaces the old content.
  EXPECT_EQ(buffer_num_bytes(back), 0u);
  EXPECT_EQ(str(jsonnode_string(jsonnode_array_get(jsonnode_find(r, ZU_STR("l")), 0))), tricky);
  string_free(text);
  string_free(s);
  buffer_free(raw);
  buffer_free(back);
}

}  // namespace
}  // namespace zu
