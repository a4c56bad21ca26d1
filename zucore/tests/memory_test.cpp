#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "zu/core/core_memory.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::CoreTest;

class MemoryTest : public CoreTest {};

int g_atfree_calls = 0;
void count_atfree(void*, void* user) {
  g_atfree_calls++;
  *static_cast<int*>(user) += 1;
}

TEST_F(MemoryTest, SmallBlockIsAlignedAndGuardedBehindItsRoundedEnd) {
  u8* p = static_cast<u8*>(memory_alloc(5, 1, tag_make("tst"), 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  EXPECT_EQ(memory_num_bytes(p), 5u);
  EXPECT_EQ(memory_refcount(p), 1u);
  p[5] = 0x55;  // inside the rounding: harmless
  memory_free(p);
  EXPECT_FALSE(log.contains("trampling"));

  p = static_cast<u8*>(memory_alloc(5, 1, tag_make("tst"), 0));
  ASSERT_NE(p, nullptr);
  p[8] = 0x55;  // the first byte of the back guard
  memory_free(p);
  EXPECT_EQ(log.count("memory trampling detected post: tag=tst seq=", LOGLEVEL_Error), 1u) << log.dump();
  log.clear();  // the fixture fails on trampling lines it did not expect
}

TEST_F(MemoryTest, LastReferenceRunsTheCallbackOnce) {
  int calls = 0;
  g_atfree_calls = 0;
  void* p = memory_alloc(16, 16, tag_make("tst"), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  memory_set_atfree(p, count_atfree, &calls);
  memory_addref(p);
  memory_addref(p);
  EXPECT_EQ(memory_refcount(p), 3u);
  u32 live = memory_live_blocks();
  memory_free(p);
  memory_free(p);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(memory_live_blocks(), live);
  memory_free(p);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(memory_live_blocks(), live - 1);
}

TEST_F(MemoryTest, DoubleFreeIsDetectedWithoutTouchingTheBlockAgain) {
  memory_set_quarantine(true);  // keeps released blocks ours, so the second release is defined
  int calls = 0;
  void* p = memory_alloc(24, 8, tag_make("dbl"), 0);
  memory_set_atfree(p, count_atfree, &calls);
  memory_free(p);
  u32 live = memory_live_blocks();
  u64 bytes = memory_live_bytes();
  memory_free(p);
  EXPECT_EQ(log.count("double free detected: tag=dbl", LOGLEVEL_Error), 1u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(memory_live_blocks(), live);
  EXPECT_EQ(memory_live_bytes(), bytes);
  log.clear();
  allow_asserts();  // the refcount guard of a released block may report too
}

TEST_F(MemoryTest, ReportListsTrackedLeaksNewestFirstAndCountsThem) {
  void* a = memory_alloc(10, 0, tag_make("lk1"), 0);
  void* b = memory_alloc(20, 0, tag_make("lk2"), 0);
  void* c = memory_alloc(30, 0, tag_make("dnt"), MEMORYFLAG_DoNotTrack);
  // The running core holds tracked blocks of its own (its settings), older than
  // the test's: they follow the test's two in the list.
  log.clear();
  memory_report();
  std::vector<test::logline_t> lines = log.lines();
  size_t n = lines.size();
  ASSERT_GE(n, 4u) << log.dump();
  size_t core_blocks = n - 4;
  EXPECT_EQ(lines[0].text.rfind("memory leak: tag=lk2", 0), 0u);
  EXPECT_EQ(lines[1].text.rfind("memory leak: tag=lk1", 0), 0u);
  for (size_t i = 2; i < n - 2; ++i) EXPECT_EQ(lines[i].text.find("memory leak: tag=lk"), std::string::npos);
  EXPECT_EQ(lines[n - 2].text, std::to_string(core_blocks + 2) + " unfreed memory allocations");
  EXPECT_NE(lines[n - 1].text.find("allocs, " + std::to_string(core_blocks + 2) + " leaks"), std::string::npos)
      << lines[n - 1].text;
  EXPECT_EQ(lines[n - 1].level, LOGLEVEL_Info);
  EXPECT_EQ(log.count("tag=dnt"), 0u);
  memory_free(a);
  memory_free(b);
  memory_free(c);
  log.clear();
}

TEST_F(MemoryTest, InjectedFailureReturnsNullAndLogsUnlessUntracked) {
  u32 seq_before = memory_alloc_count();
  memory_fail_inject(tag_make("fai"), 1, 1);
  void* ok = memory_alloc(8, 0, tag_make("fai"), 0);  // skipped
  void* other = memory_alloc(8, 0, tag_make("oth"), 0);  // other tags pass
  void* bad = memory_alloc(8, 0, tag_make("fai"), 0);
  EXPECT_NE(ok, nullptr);
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(bad, nullptr);
  EXPECT_TRUE(log.contains("FATAL ERROR failed to allocate 8 bytes (tag fai)", LOGLEVEL_Error));
  memory_fail_inject(0, 0, 1);
  log.clear();
  EXPECT_EQ(memory_alloc(8, 0, tag_make("fai"), MEMORYFLAG_DoNotTrack), nullptr);
  EXPECT_TRUE(log.lines().empty());
  // Failed allocations take no sequence number; every success does, tracked or not.
  EXPECT_EQ(memory_alloc_count(), seq_before + 2);
  memory_free(ok);
  memory_free(other);
}

TEST_F(MemoryTest, DumpWritesEveryLiveBlockIncludingUntracked) {
  std::string dir = test::make_temp_dir("memdump");
  void* p = memory_alloc(7, 0, tag_make("dmp"), MEMORYFLAG_DoNotTrack);
  std::string path = dir + "/tavrix4_memdump.csv";
  memory_dump(path.c_str());
  std::ifstream in(path);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "seq, tag, size, ptr");
  std::string first;
  std::getline(in, first);
  char expect[64];
  snprintf(expect, sizeof expect, ", dmp, 7, %p", p);
  EXPECT_NE(first.find(expect), std::string::npos) << first;  // newest first
  u32 rows = 1;
  for (std::string line; std::getline(in, line);) rows++;
  EXPECT_EQ(rows, memory_live_blocks());
  memory_free(p);
}

TEST_F(MemoryTest, ZeroClearAndContractChecks) {
  u8* p = static_cast<u8*>(memory_alloc(100, 0, tag_make("zer"), MEMORYFLAG_ZeroClear));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  memory_free(p);

  allow_asserts();
  void* s = memory_alloc(8, 0, tag_make("nsh"), 4 /* BUFFERFLAG_DoNotShare */);
  memory_addref(s);
  EXPECT_NE(last_assert().find("(ref->flags & BUFFERFLAG_DoNotShare) == 0"), std::string::npos);
  memory_free(s);
  memory_free(s);
  memory_set_atfree(nullptr, nullptr, nullptr);
  EXPECT_NE(last_assert().find("ptr != nullptr"), std::string::npos);
  EXPECT_EQ(memory_refcount(nullptr), 0u);
  EXPECT_EQ(memory_num_bytes(nullptr), 0u);
}

TEST_F(MemoryTest, PagesBlockTakesMemoryWhereWrittenAndReadsZeroOnceGivenBack) {
  constexpr u64 SIZE = 1 << 20;
  u32 blocks = memory_live_blocks();
  u8* p = static_cast<u8*>(memory_alloc(SIZE, 16, tag_make("pgs"), MEMORYFLAG_Pages | MEMORYFLAG_ZeroClear));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memory_live_blocks(), blocks + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_LE(test::resident_pages(p, SIZE), 1u);  // the header's page
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[SIZE - 1], 0);
  std::memset(p + 100000, 0xAB, 200000);
  EXPECT_GE(test::resident_pages(p + 100000, 200000), 200000u / 4096);
  memory_release_pages(p, 50000, 300000);
  EXPECT_EQ(test::resident_pages(p + 100000, 200000), 0u);
  EXPECT_EQ(p[100000], 0);
  EXPECT_EQ(p[299999], 0);
  allow_asserts();
  void* plain = memory_alloc(64, 8, tag_make("pln"), 0);
  memory_release_pages(plain, 0, 64);
  EXPECT_NE(last_assert().find("MEMORYFLAG_Pages block"), std::string::npos);
  memory_release_pages(p, SIZE - 10, 20);
  EXPECT_NE(last_assert().find("offset + n <= size"), std::string::npos);
  memory_free(plain);
  memory_free(p);
  EXPECT_EQ(memory_live_blocks(), blocks);
  EXPECT_FALSE(log.contains("trampling"));
}

TEST_F(MemoryTest, LargeBlockIsGuardedAndComesBackZeroedWhenAsked) {
  // A freed large block may be handed out again as it was: ZeroClear still clears it.
  constexpr u64 SIZE = 3 << 20;
  u8* p = static_cast<u8*>(memory_alloc(SIZE, 16, tag_make("lrg"), 0));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xFF, SIZE);
  memory_free(p);
  u8* q = static_cast<u8*>(memory_alloc(SIZE - 4096, 16, tag_make("lrg"), MEMORYFLAG_ZeroClear));
  ASSERT_NE(q, nullptr);
  bool zero = true;
  for (u64 i = 0; i < SIZE - 4096; ++i) zero = zero && q[i] == 0;
  EXPECT_TRUE(zero);
  q[SIZE - 4096] = 0x55;  // the back guard
  memory_free(q);
  EXPECT_EQ(log.count("memory trampling detected post: tag=lrg", LOGLEVEL_Error), 1u) << log.dump();
  log.clear();
  memory_trim_freed(~u64(0) - 1);
}

// The sanitizers' allocators replace the C library's heap, and the policy with it.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Takes and frees a frame's worth (10 MB) of the software renderer's 64 KB blocks on
// this thread's heap (the main one): what stayed at its top, in MB.
size_t heap_top_mb_after_frame() {
  std::vector<void*> blocks(160);
  for (void*& b : blocks) b = std::malloc(65552);
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
  return mallinfo2().keepcost >> 20;
}

// In a child of its own: the heap's policy is the whole process's.
void keep_freed_then_exit() {
  if (!memory_keep_freed(256 << 10)) std::_Exit(100);
  if (heap_top_mb_after_frame() != 0) std::_Exit(1);
  memory_keep_freed(64 << 20);
  std::_Exit(heap_top_mb_after_frame() >= 8 ? 0 : 2);
}

TEST_F(MemoryTest, TheHeapKeepsAFramesFreedBlocksUpToTheLimit) {
  EXPECT_EXIT(keep_freed_then_exit(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace zu
