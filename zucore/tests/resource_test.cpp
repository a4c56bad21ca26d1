#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_fileresource.h"
#include "zu/core/core_record.h"
#include "zu/core/core_resource.h"
#include "counted_object.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::text_t;
using test::counted_atfree;
using test::counted_make;
using test::g_freed;
using test::g_made;

// A handle on a named resource with what it last read from a slot.
struct handle_t {
  resource_t h;
  void* data = nullptr;
  u64 value = 0;
  version_t version{};
  explicit handle_t(const std::string& name) {
    resource_init(h);
    resource_open(h, text_t(name));
  }
  ~handle_t() { resource_close(h); }
  bool acquire(u32 slot) { return resource_acquire(h, slot, data, value, version); }
  bool lock(u32 slot) { return resource_lock(h, slot, data, value, version); }
  // Stores the locked object, or a new one in an empty slot.
  void unlock(u32 slot, u64 new_value) {
    if (!data) version_new(version);
    resource_unlock(h, slot, data ? data : counted_make(), new_value, version, counted_atfree, nullptr);
  }
};

// Fills a slot of the named resource with a new object, as a loader does.
void fill(resource_t& h, u32 slot, u64 value = 1) {
  void* data = nullptr;
  u64 old = 0;
  version_t version{};
  ASSERT_TRUE(resource_lock(h, slot, data, old, version));
  version_new(version);
  resource_unlock(h, slot, data ? data : counted_make(), value, version, counted_atfree, nullptr);
}

// Opens, fills and closes: the slot's last holder lets go.
void fill_and_close(const std::string& name, u32 slot = RESOURCESLOT_Image) {
  resource_t h;
  resource_init(h);
  ASSERT_TRUE(resource_open(h, text_t(name)));
  fill(h, slot);
  resource_close(h);
}

void set_cache_limit(const std::string& text) {
  stringrecord_t h;
  stringrecord_init(h);
  stringrecord_open_default(h, text_t("zu.resource_cache"), text_t("5"));
  stringrecord_set(h, text_t(text));
  stringrecord_free(h);
}

class ResourceTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    test::counted_reset();
    log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
  }
  bool last_is(const std::string& text) { return last_assert().find("ASSERT: " + text + "\n") != std::string::npos; }
};

TEST_F(ResourceTest, TheCacheKeepsTheLastFiveAndDropsTheFirstCachedFirst) {
  for (int i = 0; i < 6; ++i) fill_and_close("img" + std::to_string(i));
  EXPECT_EQ(log.count("Image cached: img", LOGLEVEL_Verbose), 6u);
  EXPECT_EQ(log.count("Image purged: ", LOGLEVEL_Verbose), 1u);
  EXPECT_TRUE(log.contains("Image purged: img0", LOGLEVEL_Verbose));
  EXPECT_EQ(g_freed.load(), 1);

  // Used again, a cached entry keeps its data and its place in the line.
  {
    handle_t again("img2");
    ASSERT_TRUE(again.acquire(RESOURCESLOT_Image));
    EXPECT_NE(again.data, nullptr);
    resource_release(again.h, RESOURCESLOT_Image);
  }
  EXPECT_EQ(log.count("Image cached: img2"), 1u);
  fill_and_close("img6");
  EXPECT_TRUE(log.contains("Image purged: img1"));
  EXPECT_FALSE(log.contains("Image purged: img2"));
  EXPECT_EQ(g_freed.load(), 2);
  EXPECT_EQ(g_made.load(), 7);

  // Kinds are counted apart, and the Reserved0 kind is cached without a word.
  fill_and_close("img0", RESOURCESLOT_File);
  fill_and_close("r", RESOURCESLOT_Reserved0);
  EXPECT_TRUE(log.contains("File cached: img0"));
  EXPECT_FALSE(log.contains("Reserved0"));
  EXPECT_EQ(g_freed.load(), 2);
}

TEST_F(ResourceTest, TheLimitIsReadFromTheConfigurationValue) {
  struct {
    const char* text;
    int kept;
  } cases[] = {{"  3", 3}, {"+2", 2}, {"1x", 1}, {"0", 0}, {"-4", 0}, {"many", 0}, {"5", 5}};
  int round = 0;
  for (auto& c : cases) {
    set_cache_limit(c.text);
    int freed = g_freed.load();
    for (int i = 0; i < 6; ++i) {
      char name[32];  // not "r" + std::to_string(): g++ 12 -O3 warns falsely (-Wrestrict) inside it
      std::snprintf(name, sizeof name, "r%d_%d", round, i);
      fill_and_close(name);
    }
    round++;
    // The six new entries, less what is still cached of every round.
    EXPECT_EQ(g_freed.load() - freed, 6 + (round > 1 ? cases[round - 2].kept : 0) - c.kept) << c.text;
  }
  // Purging turns caching off for good: the next last release frees at once.
  resource_purge_cache();
  EXPECT_EQ(log.count("Image purged: r6_", LOGLEVEL_Verbose), 6u);  // one by the limit, five by the purge
  EXPECT_EQ(g_freed.load(), g_made.load());
  fill_and_close("after");
  EXPECT_EQ(g_freed.load(), g_made.load());
  EXPECT_FALSE(log.contains("Image cached: after"));
}

TEST_F(ResourceTest, TheLimitHasItsDefaultEvenWhenTheKeyIsFirstOpenedWithoutOne) {
  stringrecord_t h;
  stringrecord_init(h);
  ASSERT_TRUE(stringrecord_open(h, text_t("zu.resource_cache")));
  EXPECT_STREQ(string_cstr(stringrecord_get(h)), "5");
  stringrecord_free(h);
  for (int i = 0; i < 6; ++i) fill_and_close("img" + std::to_string(i));
  EXPECT_EQ(g_freed.load(), 1);  // five kept
}

TEST_F(ResourceTest, AnEmptySlotIsAcquiredAndClosedWithoutAFreeFunction) {
  resource_t h;
  resource_init(h);
  ASSERT_TRUE(resource_open(h, text_t("empty")));
  void* data = &h;
  u64 value = 9;
  version_t version{};
  EXPECT_TRUE(resource_acquire(h, RESOURCESLOT_Histogram, data, value, version));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(value, 0u);
  resource_release(h, RESOURCESLOT_Histogram);
  resource_close(h);

  // The typed handle turns an empty slot into false and holds nothing.
  fileresource_t f;
  typedresource_init(f);
  ASSERT_TRUE(typedresource_open(f, text_t("empty")));
  EXPECT_FALSE(fileresource_acquire(f));
  EXPECT_FALSE(fileresource_is_valid(f));
  fileresource_free(f);
  EXPECT_FALSE(log.contains("cached"));
}

TEST_F(ResourceTest, TypedLockCreatesUnlockStoresOrDrops) {
  fileresource_t f, g;
  typedresource_init(f);
  typedresource_init(g);
  text_t name("typed");
  ASSERT_TRUE(typedresource_open(f, name));
  file_t* ptr = nullptr;
  u64 value = 0;
  version_t version{};
  ASSERT_TRUE(fileresource_lock(f, ptr, value, version));
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(value, 0u);
  // Unlocking without an object frees the new one and leaves the slot empty.
  EXPECT_FALSE(fileresource_unlock(f, nullptr, 0, version));
  EXPECT_FALSE(fileresource_is_valid(f));

  ASSERT_TRUE(fileresource_lock(f, ptr, value, version));
  buffer_set_bytes(ptr->buffer, "abc", 3);
  version_new(version);
  ASSERT_TRUE(fileresource_unlock(f, ptr, 42, version));
  EXPECT_EQ(fileresource_get(f), ptr);
  EXPECT_EQ(typedresource_value(f), 42u);

  // A second handle shares the same object.
  ASSERT_TRUE(typedresource_open(g, name));
  ASSERT_TRUE(fileresource_acquire(g));
  EXPECT_EQ(fileresource_get(g), ptr);
  EXPECT_TRUE(version_eq(g.version, version));
  fileresource_free(g);

  // Closing a handle that still has the slot locked gives the slot up, so others do not wait forever.
  fileresource_release(f);
  ASSERT_TRUE(fileresource_lock(f, ptr, value, version));
  fileresource_close(f);
  ASSERT_TRUE(typedresource_open(g, name));
  EXPECT_FALSE(fileresource_acquire(g));  // the half-made contents were dropped
  fileresource_free(g);
  fileresource_free(f);
}

TEST_F(ResourceTest, PinsCarryTheHandlesSlotsAndAreTakenBackOnce) {
  resource_purge_cache();  // every last release frees at once, so a wrong count shows
  resource_t h, back, none;
  resource_init(h);
  resource_init(back);
  resource_init(none);
  EXPECT_EQ(resource_pin(none), 0u);
  ASSERT_TRUE(resource_open(h, text_t("pinned")));
  fill(h, RESOURCESLOT_File);
  fill(h, RESOURCESLOT_Image);
  u64 id = resource_pin(h);
  EXPECT_EQ(id & 0xFFFFFFFFu, 1u);  // entry 0 is never used
  EXPECT_EQ((id >> 32) & 0x1FF, 3u);
  resource_close(h);
  EXPECT_EQ(g_freed.load(), 0);

  ASSERT_TRUE(resource_unpin(back, id));
  EXPECT_EQ(back.mask, 3u);
  allow_asserts();
  resource_t again;
  resource_init(again);
  EXPECT_FALSE(resource_unpin(again, id));
  EXPECT_TRUE(last_is("id < array_size(ctx.pinned)"));

  // A new pin takes the same index: the old id, or one with another mask, is refused.
  u64 id2 = resource_pin(back);
  EXPECT_EQ(id2 & 0xFFFFFFFFu, 1u);
  EXPECT_NE(id2, id);
  EXPECT_FALSE(resource_unpin(again, id));
  EXPECT_TRUE(last_is("pinned.mask == mask && pinned.generation == generation"));
  EXPECT_FALSE(resource_unpin(again, id2 ^ (u64(1) << 33)));
  EXPECT_FALSE(resource_unpin(again, id2 & 0xFFFFFFFF00000000u));
  EXPECT_TRUE(last_is("impl != nullptr"));
  EXPECT_FALSE(resource_unpin(again, 0));
  EXPECT_FALSE(resource_is_open(again));

  resource_close(back);
  EXPECT_EQ(g_freed.load(), 0);  // the pin still holds both slots
  ASSERT_TRUE(resource_unpin(again, id2));
  resource_close(again);
  EXPECT_EQ(g_freed.load(), 2);
}

TEST_F(ResourceTest, ATypedPinIsUnpinnedIntoSharedAccess) {
  fileresource_t f, g;
  typedresource_init(f);
  typedresource_init(g);
  EXPECT_EQ(typedresource_pin(f), 0u);  // holds nothing
  ASSERT_TRUE(typedresource_open(f, text_t("typedpin")));
  file_t* ptr = nullptr;
  u64 value = 0;
  version_t version{};
  ASSERT_TRUE(fileresource_lock(f, ptr, value, version));
  ASSERT_TRUE(fileresource_unlock(f, ptr, 7, version));
  u64 id = typedresource_pin(f);
  ASSERT_NE(id, 0u);
  fileresource_free(f);
  ASSERT_TRUE(fileresource_unpin(g, id));
  EXPECT_EQ(fileresource_get(g), ptr);
  EXPECT_EQ(typedresource_value(g), 7u);
  fileresource_free(g);
}

// A reader holds the slot: a locker on another thread waits until it lets go.
TEST_F(ResourceTest, SharedAccessHoldsOffALockOnAnotherThread) {
  handle_t reader("shared");
  fill(reader.h, RESOURCESLOT_Image, 5);
  ASSERT_TRUE(reader.acquire(RESOURCESLOT_Image));
  std::atomic<bool> locked{false};
  std::thread writer([&] {
    handle_t w("shared");
    if (!w.lock(RESOURCESLOT_Image)) return;
    locked = true;
    w.unlock(RESOURCESLOT_Image, w.value + 1);
  });
  EXPECT_TRUE(test::wait_until([&] { return resource_slot_waiters(reader.h, RESOURCESLOT_Image) > 0; }));
  EXPECT_FALSE(locked.load());
  resource_release(reader.h, RESOURCESLOT_Image);
  writer.join();
  EXPECT_TRUE(locked.load());
  ASSERT_TRUE(reader.acquire(RESOURCESLOT_Image));
  EXPECT_EQ(reader.value, 6u);
  resource_release(reader.h, RESOURCESLOT_Image);
}

// Readers wait while the slot is locked; the unlock lets them all in together.
TEST_F(ResourceTest, AnUnlockLetsEveryWaitingReaderIn) {
  handle_t filler("together");
  ASSERT_TRUE(filler.lock(RESOURCESLOT_Histogram));
  constexpr int kReaders = 3;
  std::atomic<int> inside{0};
  std::atomic<int> saw_data{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      handle_t r("together");
      if (!r.acquire(RESOURCESLOT_Histogram)) return;
      if (r.data) saw_data++;
      // Hold on until every reader is in: only possible if they share the slot.
      inside++;
      EXPECT_TRUE(test::wait_until([&] { return inside.load() == kReaders; }));
      resource_release(r.h, RESOURCESLOT_Histogram);
    });
  }
  EXPECT_TRUE(test::wait_until([&] { return resource_slot_waiters(filler.h, RESOURCESLOT_Histogram) == u32(kReaders); }));
  filler.unlock(RESOURCESLOT_Histogram, 1);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(inside.load(), kReaders);
  EXPECT_EQ(saw_data.load(), kReaders);
}

// Threads load, share and drop a few resources while the cache keeps one entry
// per kind, and pass some on through pins: blocks and slots keep dying and
// coming back.
TEST_F(ResourceTest, ManyThreadsFillShareAndDropWithoutLosingCount) {
  set_cache_limit("1");
  constexpr int kThreads = 6;
  constexpr int kRounds = 600;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "s%d", (i + t) % 3);
        handle_t h(name);
        u32 slot = (i % 2) ? RESOURCESLOT_Image : RESOURCESLOT_File;
        if (!h.acquire(slot)) continue;
        resource_release(h.h, slot);
        if (!h.data && h.lock(slot)) h.unlock(slot, 1);
        if (i % 7 == 0) {
          u64 id = resource_pin(h.h);
          resource_close(h.h);
          handle_t back("");
          resource_unpin(back.h, id);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  resource_purge_cache();
  EXPECT_GT(g_made.load(), 0);
  EXPECT_EQ(g_made.load(), g_freed.load());
}

// Outside the fixture: the core goes down with a pin nobody took back.
TEST(ResourceShutdownTest, AnUnreturnedPinIsReportedAndItsDataStillFreed) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  assert_reset();
  test::counted_reset();
  context_create();
  log_set_enabled(LOGLEVEL_Verbose, LOGCATEGORY_General, true);
  {
    resource_t h;
    resource_init(h);
    ASSERT_TRUE(resource_open(h, text_t("lost")));
    fill(h, RESOURCESLOT_Image);
    EXPECT_NE(resource_pin(h), 0u);
    resource_close(h);
  }
  fill_and_close("cached");
  context_destroy();
  EXPECT_TRUE(log.contains("1 pinned resources", LOGLEVEL_Error));
  EXPECT_FALSE(log.contains("purged"));  // shutdown drops the cache without a word
  EXPECT_EQ(log.count("memory leak:"), 0u) << log.dump();
  EXPECT_EQ(g_freed.load(), 2);
  EXPECT_EQ(assert_count(), 0u) << assert_last_text();
  log.uninstall();
  log_set_console(true);
}

}  // namespace
}  // namespace zu
