/*
 * Checks how a buffer owns, shares and grows its bytes. The tests read the public fields (data,
 * mem, max_bytes, num_bytes, storage) next to the allocator's own counts, so they pin down when a
 * block is reused, referenced or replaced as well as what the contents are. Each test starts from
 * buffer_init and ends with buffer_free. The later ones cover sources that lie inside the buffer
 * itself and requests that must fail without harming the contents.
 */
#include <cstring>
#include <string>

#include "zu/core/core_buffer.h"
#include "zu/core/core_memory.h"
#include "zu_test.h"

namespace zu {
namespace {

class BufferTest : public test::CoreTest {};

std::string text_of(const buffer_t& b) { return std::string(reinterpret_cast<const char*>(b.data), b.num_bytes); }

TEST_F(BufferTest, LockGrowthFollowsTheAutoResizeRule) {
  // With the flag, 12 gives 18 and 100 gives 150, half as much again, while 10 gives 16 rather
  // than 15. Without it the capacity is exactly what was asked.
  struct {
    u32 flags;
    u64 n;
    u64 capacity;
  } cases[] = {
      {BUFFERFLAG_AutoResize, 10, 16},
      {BUFFERFLAG_AutoResize, 12, 18},
      {BUFFERFLAG_AutoResize, 100, 150},
      {0, 10, 10},
  };
  for (auto& c : cases) {
    buffer_t b;
    buffer_init(b);
    buffer_set_flags(b, c.flags);
    void* out = nullptr;
    ASSERT_TRUE(buffer_lock(b, c.n, out));
    EXPECT_EQ(b.max_bytes, c.capacity) << c.n;
    // A lock only makes room; the bytes count as contents once their number is set.
    EXPECT_EQ(b.num_bytes, 0u);
    // Newly locked room is zero-filled.
    EXPECT_EQ(static_cast<u8*>(out)[c.n - 1], 0);
    buffer_free(b);
  }
}

TEST_F(BufferTest, SharedBlockIsCopiedOnFirstWrite) {
  buffer_t a, b;
  buffer_init(a);
  buffer_init(b);
  buffer_set_bytes(a, "abc", 3);
  buffer_set(b, a);
  EXPECT_EQ(b.data, a.data);
  EXPECT_EQ(memory_refcount(a.mem), 2u);
  // The append moves b to a block of its own and drops its reference on the shared one, so the
  // count of a's block falls from 2 to 1.
  buffer_append_bytes(b, "x", 1);
  EXPECT_EQ(memory_refcount(a.mem), 1u);
  EXPECT_EQ(text_of(a), "abc");
  EXPECT_EQ(text_of(b), "abcx");
  buffer_free(a);
  buffer_free(b);
}

// A writer that fills the block anew: its own block is reused, a shared one is left
// to its other holders, and nothing old counts as contents afterwards.
TEST_F(BufferTest, DiscardLockReusesItsOwnBlockAndLeavesSharedOnesAlone) {
  buffer_t a, b;
  buffer_init(a);
  buffer_init(b);
  buffer_set_bytes(a, "abcdef", 6);
  buffer_set(b, a);
  void* out = nullptr;
  ASSERT_TRUE(buffer_lock_discard(b, 4, out));
  EXPECT_NE(out, a.mem);
  EXPECT_EQ(b.num_bytes, 0u);
  EXPECT_EQ(b.data, nullptr);
  std::memcpy(out, "wxyz", 4);
  // The discarding lock left the count at 0, so the writer has to state how many bytes it filled
  // in.
  buffer_set_num_bytes(b, 4);
  EXPECT_EQ(text_of(a), "abcdef");
  EXPECT_EQ(text_of(b), "wxyz");

  void* own = b.mem;
  // Three bytes fit the block that was locked for four, and nobody else holds it, so the same
  // address comes back.
  ASSERT_TRUE(buffer_lock_discard(b, 3, out));
  EXPECT_EQ(out, own);
  EXPECT_EQ(b.num_bytes, 0u);
  ASSERT_TRUE(buffer_lock_discard(b, 100, out));
  EXPECT_EQ(b.max_bytes, 100u);
  buffer_free(a);
  buffer_free(b);
}

TEST_F(BufferTest, DoNotShareAndConstSourcesAreCopiedOrReferenced) {
  buffer_t a, b, c;
  buffer_init(a);
  buffer_init(b);
  buffer_init(c);
  buffer_set_flags(a, BUFFERFLAG_DoNotShare);
  buffer_set_bytes(a, "abc", 3);
  buffer_set(b, a);
  // The flag on the source forces a copy, which is why a's block still has one reference.
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(memory_refcount(a.mem), 1u);
  EXPECT_EQ(text_of(b), "abc");

  static const char k[] = "const";
  buffer_set_const(c, k, 5);
  // buffer_set_shared keeps pointing at the constant, whereas the plain buffer_set further down
  // copies it into allocated memory.
  buffer_set_shared(b, c);
  EXPECT_EQ(b.data, static_cast<const void*>(k));
  EXPECT_EQ(b.storage, BUFFERSTORAGE_ConstReference);
  buffer_set(b, c);
  EXPECT_NE(b.data, static_cast<const void*>(k));
  EXPECT_EQ(b.storage, BUFFERSTORAGE_DynamicAllocation);
  EXPECT_EQ(text_of(b), "const");

  // Locking a constant for its own length gives a private writable copy.
  void* out = nullptr;
  ASSERT_TRUE(buffer_lock(c, 5, out));
  EXPECT_NE(out, static_cast<const void*>(k));
  EXPECT_EQ(text_of(c), "const");
  buffer_free(a);
  buffer_free(b);
  buffer_free(c);
}

TEST_F(BufferTest, ClearKeepsStorageUnlessFreeOnClear) {
  buffer_t b;
  buffer_init(b);
  buffer_set_bytes(b, "abcdef", 6);
  void* block = b.mem;
  buffer_clear(b);
  EXPECT_EQ(b.max_bytes, 6u);
  // Counted after the clear: three bytes fit the six kept, so the next set must not allocate.
  u32 allocs = memory_alloc_count();
  buffer_set_bytes(b, "xyz", 3);
  EXPECT_EQ(memory_alloc_count(), allocs);
  EXPECT_EQ(b.mem, block);

  buffer_set_flags(b, BUFFERFLAG_FreeOnClear);
  u32 live = memory_live_blocks();
  buffer_clear(b);
  EXPECT_EQ(memory_live_blocks(), live - 1);
  EXPECT_EQ(b.storage, BUFFERSTORAGE_Unknown);
  buffer_free(b);
}

TEST_F(BufferTest, ConsumeDropsLeadingBytes) {
  struct {
    // Consuming 9 of 6 bytes is no error: it empties the buffer and still returns true.
    u64 n;
    const char* left;
  } cases[] = {{0, "abcdef"}, {3, "def"}, {6, ""}, {9, ""}};
  for (auto& c : cases) {
    buffer_t b;
    buffer_init(b);
    buffer_set_bytes(b, "abcdef", 6);
    EXPECT_TRUE(buffer_consume(b, c.n));
    EXPECT_EQ(text_of(b), c.left);
    buffer_free(b);
  }
}

TEST_F(BufferTest, SourceInsideTheOwnBlockSurvivesReallocation) {
  buffer_t b;
  buffer_init(b);
  buffer_set_flags(b, 0);  // exact sizes: every append reallocates
  buffer_set_bytes(b, "0123456789", 10);
  // The source is the block being replaced, so its bytes must be copied before that block is let
  // go.
  buffer_append_bytes(b, b.data, b.num_bytes);
  EXPECT_EQ(text_of(b), "01234567890123456789");
  // Ten bytes from index 5 of the twenty, again read from the buffer's own block.
  buffer_set_bytes(b, buffer_bytes(b) + 5, 10);
  EXPECT_EQ(text_of(b), "5678901234");
  buffer_free(b);
}

TEST_F(BufferTest, FailedLockLeavesTheBufferUnchanged) {
  buffer_t b;
  buffer_init(b);
  buffer_set_bytes(b, "abc", 3);
  // Makes the coming append fail: 3 + 23 bytes exceed the capacity of 3, so it needs a new block.
  memory_fail_inject(tag_make("buf"), 0, 1);
  buffer_append_bytes(b, "defghijklmnopqrstuvwxyz", 23);
  EXPECT_EQ(text_of(b), "abc");
  EXPECT_TRUE(log.contains("FATAL ERROR failed to allocate"));
  // More than a buffer's capacity can say is refused the same way, never cut short.
  log.clear();
  void* out = nullptr;
  EXPECT_FALSE(buffer_lock(b, BUFFER_MaxBytes + 1, out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(text_of(b), "abc");
  EXPECT_EQ(b.max_bytes, 3u);
  EXPECT_TRUE(log.contains("FATAL ERROR failed to allocate"));
  buffer_free(b);
}

TEST_F(BufferTest, SetNumBytesRefusesMoreThanTheCapacity) {
  // The refused call below raises an assert, which this test expects and then reads back.
  allow_asserts();
  buffer_t b;
  buffer_init(b);
  buffer_set_bytes(b, "abc", 3);
  buffer_set_num_bytes(b, 1000);
  EXPECT_EQ(b.num_bytes, 3u);
  EXPECT_NE(last_assert().find("obj.max_bytes >= num_bytes"), std::string::npos);
  buffer_free(b);
}

}  // namespace
}  // namespace zu
