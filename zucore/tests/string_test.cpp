#include <atomic>
#include <clocale>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_regex.h"
#include "zu/core/core_string.h"
#include "zu/core/core_stringshare.h"
#include "zu_test.h"

namespace zu {
namespace {

class StringTest : public test::CoreTest {};
class StringShareTest : public test::CoreTest {};

struct str_t {
  string_t s;
  str_t() { string_init(s); }
  explicit str_t(const char* t) {
    string_init(s);
    string_set_cstr(s, t);
  }
  ~str_t() { string_free(s); }
  std::string text() const { return string_cstr(s); }
};

TEST_F(StringTest, NewStringIsEmptyWithoutAllocating) {
  u32 allocs = memory_alloc_count();
  str_t a;
  EXPECT_EQ(string_length(a.s), 0u);
  EXPECT_STREQ(string_cstr(a.s), "");
  EXPECT_TRUE(string_is_empty(a.s));
  static constexpr string_t k = ZU_STR("literal");
  string_set_shared(a.s, k);
  EXPECT_EQ(string_cstr(a.s), string_cstr(k));
  EXPECT_EQ(memory_alloc_count(), allocs);
}

TEST_F(StringTest, SetConstNChecksTheTerminator) {
  allow_asserts();
  string_t s;
  string_init_const_n(s, "abc", 2);
  EXPECT_NE(last_assert().find("cstr[length] == 0"), std::string::npos);
  EXPECT_STREQ(string_cstr(s), "abc");  // still references the text
  string_init_const_n(s, "abc", 3);
}

TEST_F(StringTest, PrintfGrowsForLongResultsAndAppendKeepsTheFront) {
  std::string long_text(1000, 'x');
  str_t a;
  string_printf(a.s, "%s", long_text.c_str());
  EXPECT_EQ(a.text(), long_text);
  string_printf(a.s, "%d-%s", 42, "z");
  EXPECT_EQ(a.text(), "42-z");
  std::string big(5000, 'y');
  string_appendf(a.s, "[%s]", big.c_str());
  EXPECT_EQ(a.text(), "42-z[" + big + "]");
  string_appendf(a.s, "%s", "");
  EXPECT_EQ(string_length(a.s), 4u + 5002u);
}

TEST_F(StringTest, NumbersAreFormattedWithAPointWhateverTheLocale) {
  const char* prev = setlocale(LC_NUMERIC, nullptr);
  std::string saved = prev ? prev : "C";
  bool switched = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  str_t a;
  string_printf(a.s, "%.1f", 5.6);
  string_appendf(a.s, " %.2f", 0.25);
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(a.text(), "5.6 0.25");
  if (!switched) GTEST_SKIP() << "no comma locale installed to prove it";
}

TEST_F(StringTest, ComparisonOrdersBytesUnsigned) {
  struct {
    const char* a;
    const char* b;
    int cmp;
    bool ieq;
  } cases[] = {
      {"a", "b", -1, false}, {"ab", "a", 1, false}, {"abc", "abc", 0, true},
      {"\xc3\xa9", "z", 1, false}, {"ABC", "abc", -1, true}, {"", "", 0, true},
  };
  for (auto& c : cases) {
    str_t a(c.a), b(c.b);
    EXPECT_EQ(string_cmp(a.s, b.s), c.cmp) << c.a << " vs " << c.b;
    EXPECT_EQ(string_ieq(a.s, b.s), c.ieq) << c.a << " vs " << c.b;
    EXPECT_EQ(string_eq(a.s, b.s), c.cmp == 0);
  }
  str_t hay("Hello World"), pat("WORLD"), empty;
  EXPECT_FALSE(string_contains(hay.s, pat.s));
  EXPECT_TRUE(string_icontains(hay.s, pat.s));
  EXPECT_TRUE(string_contains(hay.s, empty.s));
}

TEST_F(StringTest, CodePointEditingKeepsNonAsciiBytes) {
  str_t a("stra\xc3\x9f" "e 1");
  string_map(a.s, utf8_toupper);
  EXPECT_EQ(a.text(), "STRA\xc3\x9f" "E 1");
  string_map(a.s, utf8_tolower);
  EXPECT_EQ(a.text(), "stra\xc3\x9f" "e 1");

  str_t b(" \t\r\n  ");
  string_trim(b.s, utf8_is_space);
  EXPECT_EQ(b.text(), "");
  str_t c("  x \xe2\x82\xac y \n");
  string_trim(c.s, utf8_is_space);
  EXPECT_EQ(c.text(), "x \xe2\x82\xac y");
  str_t d("A-b c_9\xc3\xa9");
  string_remove_if(d.s, [](u32 cp) { return !context_is_stem_char(cp); });
  EXPECT_EQ(d.text(), "Abc_9");
}

TEST_F(StringTest, SharedTextIsPrivateBeforeEditing) {
  str_t a("Shared");
  str_t b;
  string_set(b.s, a.s);
  EXPECT_EQ(string_cstr(a.s), string_cstr(b.s));
  string_map(b.s, utf8_toupper);
  EXPECT_EQ(a.text(), "Shared");
  EXPECT_EQ(b.text(), "SHARED");
  string_set_n(b.s, string_cstr(b.s) + 2, 3);  // source inside its own block
  EXPECT_EQ(b.text(), "ARE");
  string_append(b.s, b.s);
  EXPECT_EQ(b.text(), "AREARE");
}

// Texts gathered into one block read, copy and change as texts of their own, and
// the block goes with its last text.
TEST_F(StringTest, PackedTextsShareOneBlockAndStayIndependent) {
  const u32 blocks = memory_live_blocks();
  {
    str_t a("first text"), b("second"), c("third, a longer text"), empty;
    string_t literal = ZU_STR("a literal");
    string_t* texts[] = {&a.s, nullptr, &b.s, &empty.s, &literal, &c.s};
    EXPECT_EQ(memory_live_blocks(), blocks + 3);
    ASSERT_TRUE(string_pack(texts, std::size(texts), tag_make("tst")));
    EXPECT_EQ(memory_live_blocks(), blocks + 1);
    EXPECT_EQ(a.text(), "first text");
    EXPECT_EQ(b.text(), "second");
    EXPECT_EQ(c.text(), "third, a longer text");
    EXPECT_EQ(string_length(b.s), 6u);
    EXPECT_EQ(std::string(string_cstr(literal)), "a literal");
    EXPECT_TRUE(string_is_empty(empty.s));

    // Growing a text in the middle never writes over the one after it.
    string_append_cstr(b.s, " grown well past its room");
    EXPECT_EQ(b.text(), "second grown well past its room");
    EXPECT_EQ(c.text(), "third, a longer text");
    // A copy shares the block and outlives the texts that leave it.
    str_t copy;
    string_set(copy.s, a.s);
    string_set_cstr(a.s, "replaced");
    string_clear(c.s);
    EXPECT_EQ(copy.text(), "first text");
    EXPECT_EQ(a.text(), "replaced");
    // Set from a piece of itself while it is the block's last holder: the source
    // is kept until copied (the sanitizer sees a read of freed memory otherwise).
    string_set_n(copy.s, string_cstr(copy.s) + 6, 4);
    EXPECT_EQ(copy.text(), "text");
  }
  EXPECT_EQ(memory_live_blocks(), blocks);
}

// A name that ends a path, an extension, and a repeated text take no bytes of their
// own; each still reads alone and changes alone.
TEST_F(StringTest, PackedTextsThatEndOthersShareTheirBytes) {
  str_t name("PXM_00001.jpg"), path("/photos/PXM_00001.jpg"), ext(".jpg"), again("PXM_00001.jpg"),
      other("f/5.6"), unlike("PXM_00001");
  string_t* texts[] = {&name.s, &path.s, &ext.s, &again.s, &other.s, &unlike.s};
  ASSERT_TRUE(string_pack(texts, std::size(texts), tag_make("tst")));
  EXPECT_EQ(memory_num_bytes(path.s.buffer.mem), sizeof "/photos/PXM_00001.jpg" + sizeof "f/5.6" + sizeof "PXM_00001");
  EXPECT_EQ(string_cstr(name.s), string_cstr(path.s) + 8);
  EXPECT_EQ(string_cstr(again.s), string_cstr(name.s));
  EXPECT_EQ(string_cstr(ext.s), string_cstr(path.s) + 17);
  EXPECT_EQ(unlike.text(), "PXM_00001");
  EXPECT_EQ(ext.text(), ".jpg");
  string_append_cstr(name.s, ".xmp");
  EXPECT_EQ(name.text(), "PXM_00001.jpg.xmp");
  EXPECT_EQ(path.text(), "/photos/PXM_00001.jpg");
  EXPECT_EQ(again.text(), "PXM_00001.jpg");
}

TEST_F(StringTest, PackingFailsWithoutMemoryAndLeavesTheTextsAsTheyWere) {
  str_t a("one"), b("two");
  string_t* texts[] = {&a.s, &b.s};
  const u32 blocks = memory_live_blocks();
  memory_fail_inject(tag_make("tst"), 0, 1);
  EXPECT_FALSE(string_pack(texts, 2, tag_make("tst")));
  memory_fail_clear();
  EXPECT_EQ(memory_live_blocks(), blocks);
  EXPECT_EQ(a.text(), "one");
  EXPECT_EQ(b.text(), "two");
  // More texts than one pack takes are refused whole: none of them moves.
  std::vector<str_t> many(65);
  std::vector<string_t*> all;
  for (str_t& t : many) {
    string_printf(t.s, "text %zu", all.size());
    all.push_back(&t.s);
  }
  const void* first = many[0].s.buffer.data;
  EXPECT_FALSE(string_pack(all.data(), all.size(), tag_make("tst")));
  EXPECT_EQ(many[0].s.buffer.data, first);
  EXPECT_EQ(many[64].text(), "text 64");
}

// Records that repeat a text keep one copy; each record's text still changes
// alone, and packing a record leaves its shared texts where they are.
TEST_F(StringShareTest, RepeatedTextsAreKeptOnceAndChangeAlone) {
  const u32 blocks = memory_live_blocks();
  {
    str_t a("/photos/session 1"), b("/photos/session 1"), other("/photos/session 2"), name("IMG_0001.JPG");
    string_t literal = ZU_STR("/photos/session 1");
    for (string_t* t : {&a.s, &b.s, &other.s, &literal}) string_share(*t);
    EXPECT_EQ(a.s.buffer.data, b.s.buffer.data);
    EXPECT_NE(a.s.buffer.data, other.s.buffer.data);
    EXPECT_TRUE(string_is_shared(a.s));
    EXPECT_FALSE(string_is_shared(literal));
    EXPECT_EQ(literal.buffer.storage, u16(BUFFERSTORAGE_ConstReference));
    EXPECT_EQ(memory_live_blocks(), blocks + 3);  // two shared texts and the name

    str_t key("5f0c6c2e-8d7b-4c1e-9a33-2b6a1f0e7d10");
    string_t* record[] = {&a.s, &key.s, &name.s};
    const void* shared = a.s.buffer.data;
    ASSERT_TRUE(string_pack(record, std::size(record), tag_make("tst")));
    EXPECT_EQ(a.s.buffer.data, shared);
    EXPECT_EQ(memory_num_bytes(key.s.buffer.mem), sizeof "5f0c6c2e-8d7b-4c1e-9a33-2b6a1f0e7d10" + sizeof "IMG_0001.JPG");

    string_append_cstr(b.s, "/day 2");
    string_set_cstr(other.s, "/elsewhere");
    EXPECT_EQ(a.text(), "/photos/session 1");
    EXPECT_EQ(b.text(), "/photos/session 1/day 2");
    EXPECT_EQ(other.text(), "/elsewhere");
    EXPECT_EQ(std::string(string_cstr(literal)), "/photos/session 1");
  }
  EXPECT_EQ(memory_live_blocks(), blocks);
}

// The shared block goes with its last text, and the same bytes shared again later
// get a block of their own (the sanitizer sees the table read a freed block
// otherwise). Copies hold the block like texts.
TEST_F(StringShareTest, SharedBlockGoesWithItsLastTextAndIsMadeAgain) {
  const u32 blocks = memory_live_blocks();
  for (int round = 0; round < 2; ++round) {
    auto* a = new str_t("camera 0007");
    auto* b = new str_t("camera 0007");
    string_share(a->s);
    string_share(b->s);
    str_t copy;
    string_set(copy.s, a->s);
    delete a;
    EXPECT_EQ(b->text(), "camera 0007");
    delete b;
    EXPECT_EQ(copy.text(), "camera 0007");
    EXPECT_EQ(memory_live_blocks(), blocks + 1);
    string_clear(copy.s);
    EXPECT_EQ(memory_live_blocks(), blocks);
  }
  // Without memory a text keeps its own block.
  str_t c("camera 0008");
  const void* own = c.s.buffer.data;
  memory_fail_inject(tag_make("shr"), 0, 1);
  string_share(c.s);
  memory_fail_clear();
  EXPECT_EQ(c.s.buffer.data, own);
  EXPECT_EQ(c.text(), "camera 0008");
}

// Threads share and let go of the same few texts at once: a text that asks while
// another lets the block's last reference go gets a block that lives.
TEST_F(StringShareTest, ThreadsShareAndReleaseTheSameTextsAtOnce) {
  const u32 blocks = memory_live_blocks();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&wrong, t] {
      for (int i = 0; i < 2000; ++i) {
        str_t s((i + t) % 3 == 0 ? "owner A" : "owner B");
        const std::string expect = s.text();
        string_share(s.s);
        if (s.text() != expect || !string_is_shared(s.s)) wrong++;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(memory_live_blocks(), blocks);
}

TEST_F(StringTest, HexDumpLayout) {
  str_t a;
  const u8 bytes[] = {0x41, 0x42, 0x7F};
  string_append_hexdump(a.s, bytes, 3);
  std::string expect = "00000000  41 42 7F" + std::string(15, ' ') + " " + std::string(24, ' ') + "  |AB.|\n";
  EXPECT_EQ(a.text(), expect);
}

// The dump is `hexdump -C` but for the case of the hex digits and its closing offset line.
TEST_F(StringTest, HexDumpMatchesHexdumpC) {
  std::string dir = test::make_temp_dir("hexdump");
  std::string path = dir + "/bytes.bin";
  u8 bytes[53];
  for (u32 i = 0; i < sizeof bytes; ++i) bytes[i] = u8(i * 37 + 11);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes, 1, sizeof bytes, f);
  fclose(f);
  FILE* p = popen(("hexdump -C " + path + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string reference;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) reference += buf;
  if (pclose(p) != 0 || reference.empty()) GTEST_SKIP() << "hexdump is not installed";
  reference = reference.substr(0, reference.rfind("00000035"));  // the closing offset line
  str_t a;
  string_append_hexdump(a.s, bytes, sizeof bytes);
  std::string ours = a.text();
  // Compare with the hex digits of the byte columns folded to one case.
  auto fold = [](std::string s) {
    for (char& c : s) c = char(std::toupper(u8(c)));
    return s;
  };
  EXPECT_EQ(fold(ours), fold(reference));
}

TEST_F(StringTest, UuidIsVersion4Text) {
  str_t a, b;
  string_set_uuid(a.s);
  string_set_uuid(b.s);
  EXPECT_TRUE(std::regex_match(a.text(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a.text();
  EXPECT_NE(a.text(), b.text());
}

TEST_F(StringTest, HashIsCityHash32) {
  // CityHash32 v1.1 of the empty text is the published dc56d17a; the short inputs
  // follow the 0-4 byte branch of the algorithm.
  struct {
    const char* text;
    u32 hash;
  } cases[] = {{"", 0xdc56d17au}, {"a", 0x3c973d4du}, {"abc", 0x2f635ec7u}};
  for (auto& c : cases) {
    str_t s(c.text);
    EXPECT_EQ(string_hash(s.s), c.hash) << c.text;
    EXPECT_EQ(hash32(c.text, strlen(c.text)), c.hash);
    EXPECT_EQ(buffer_hash(s.s.buffer), hash32(c.text, strlen(c.text) + 1));  // the buffer counts the NUL
  }
}

TEST_F(StringTest, WideAndStdConversionsSkipInvalidSequences) {
  str_t a;
  string_set_wide(a.s, u"caf\u00e9 \u20ac");
  EXPECT_EQ(a.text(), "caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(string_to_wide(a.s), u"caf\u00e9 \u20ac");
  string_set_std(a.s, std::string("ok\xff!", 4));
  EXPECT_EQ(a.text(), "ok!");
  EXPECT_EQ(string_to_std(a.s), "ok!");
  string_set_wcstr(a.s, nullptr);
  EXPECT_EQ(a.text(), "");
}

}  // namespace
}  // namespace zu
