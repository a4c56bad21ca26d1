/*
 * Checks the string array through its free functions: splitting, loading packed bytes, appending,
 * inserting, searching, sorted insertion and copying. The tests share the fixture's array `a`, set
 * up once the core is running, and mostly compare its contents by way of items(), which turns them
 * into a vector of std::string.
 */
#include <string>
#include <vector>

#include "zu/core/core_stringarray.h"
#include "zu_test.h"

namespace zu {
namespace {

class StringArrayTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    stringarray_init(a);
  }
  void TearDown() override {
    // Must come before the base TearDown, which destroys the context and fails the test on blocks
    // still held.
    stringarray_free(a);
    CoreTest::TearDown();
  }
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    for (u64 i = 0; i < stringarray_size(a); ++i) out.push_back(string_cstr(stringarray_get(a, i)));
    return out;
  }
  stringarray_t a;
};

using V = std::vector<std::string>;

TEST_F(StringArrayTest, SplitSkipsEmptyPieces) {
  struct {
    const char* text;
    const char* delims;
    V expect;
  } cases[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"one two\tthree", " \t", {"one", "two", "three"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"solo", ",", {"solo"}},
  };
  for (auto& c : cases) {
    string_t s, d;
    string_init_const(s, c.text);
    string_init_const(d, c.delims);
    // The array is not cleared between cases, so a split has to replace what the last one left:
    // after {"one", "two", "three"}, the empty text must give {}.
    EXPECT_TRUE(stringarray_split(a, s, d));
    EXPECT_EQ(items(), c.expect) << c.text;
  }
}

TEST_F(StringArrayTest, PackedBytesKeepEmptyStringsAndIgnoreAnUnterminatedTail) {
  static const char bytes[] = {'a', 0, 0, 'b', 0, 'c'};
  // sizeof is 6: "a" ends at index 1, the NUL at 2 is an empty string, "b" runs from 3 to 4, and
  // the 'c' at 5 has no NUL and is dropped.
  stringarray_set_packed(a, bytes, sizeof bytes);
  EXPECT_EQ(items(), (V{"a", "", "b"}));
  EXPECT_EQ(stringarray_get(a, 2).buffer.data, static_cast<const void*>(bytes + 3));  // no copy
}

TEST_F(StringArrayTest, InsertKeepsEarlierStringsValidAcrossGrowth) {
  std::vector<std::string> expect;
  for (int i = 0; i < 200; ++i) {
    // `t` is gone after each pass, so the array must not depend on its bytes when items() reads
    // them after the loop.
    std::string t = "item" + std::to_string(i);
    string_t s;
    string_init_const(s, t.c_str());
    ASSERT_TRUE(stringarray_append(a, s));
    expect.push_back(t);
  }
  EXPECT_EQ(items(), expect);
  string_t x;
  string_init_const(x, "front");
  ASSERT_TRUE(stringarray_insert(a, x, 0));
  EXPECT_EQ(items()[0], "front");
  EXPECT_EQ(items()[200], "item199");
  u64 index = 0;
  string_t find;
  string_init_const(find, "item42");
  EXPECT_TRUE(stringarray_lfind(a, find, index));
  // "front" at index 0 moved each element up by one, so "item42" is found at 43.
  EXPECT_EQ(index, 43u);
  // An element of the same array appended to it.
  ASSERT_TRUE(stringarray_append(a, stringarray_get(a, 1)));
  EXPECT_EQ(items().back(), "item0");
}

TEST_F(StringArrayTest, SortedInsertAndCopies) {
  const char* words[] = {"pear", "apple", "fig", "banana"};
  for (const char* w : words) {
    string_t s;
    string_init_const(s, w);
    ASSERT_TRUE(stringarray_insert_sorted(a, s));
  }
  EXPECT_EQ(items(), (V{"apple", "banana", "fig", "pear"}));
  stringarray_t b;
  stringarray_init(b);
  ASSERT_TRUE(stringarray_set(b, a));
  EXPECT_FALSE(stringarray_ne(a, b));
  string_t extra;
  string_init_const(extra, "zz");
  stringarray_append(b, extra);
  EXPECT_TRUE(stringarray_ne(a, b));
  // The fixture frees only `a`; this local array must be released before the leak check.
  stringarray_free(b);

  // Sorted insertion into an appended (unsorted) array is reported.
  allow_asserts();
  // "zz" sorts after "pear", so the contents are still in order; the report expected below comes
  // from the append itself, not from a misplaced element.
  stringarray_append(a, extra);
  stringarray_insert_sorted(a, extra);
  EXPECT_NE(last_assert().find("obj.is_sorted"), std::string::npos);
}

}  // namespace
}  // namespace zu
