/*
 * Exercises records that several handles share by slot and name, and the tolerance of float
 * comparison. Handles opened on the same name see one stored value, while each handle tracks for
 * itself whether it has seen the latest store. String records add a default text and compare
 * before storing; plain records are read and written between a lock and an unlock that hands over
 * the object with its free function. Global counters of objects made and freed show when a record
 * lets go of its object.
 */
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_float.h"
#include "zu/core/core_record.h"
#include "counted_object.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::text_t;

// Reading through a handle also marks the current text as seen, so stringrecord_changed is false
// afterwards until another holder stores something new.
std::string get(stringrecord_t& h) { return string_cstr(stringrecord_get(h)); }

using test::counted_atfree;
using test::counted_make;
using test::g_freed;
using test::g_made;

// The made and freed counters are global, so they are reset before each test; otherwise the exact
// counts would include objects from earlier tests.
class RecordTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    test::counted_reset();
  }
  // The closing newline makes the match cover the text to its end, so a longer condition that
  // merely starts the same way is not accepted.
  bool last_is(const std::string& text) { return last_assert().find("ASSERT: " + text + "\n") != std::string::npos; }
};

TEST_F(RecordTest, FirstDefaultWinsAndAChangeIsSeenOnceByEveryOtherHolder) {
  stringrecord_t a, b;
  stringrecord_init(a);
  stringrecord_init(b);
  text_t key("zu.resource_cache");
  ASSERT_TRUE(stringrecord_open_default(a, key, text_t("5")));
  // The record already exists with "5", so this default is dropped and the open still succeeds.
  ASSERT_TRUE(stringrecord_open_default(b, key, text_t("9")));
  EXPECT_TRUE(stringrecord_changed(b));  // a fresh handle reads first
  EXPECT_EQ(get(b), "5");
  EXPECT_EQ(get(a), "5");
  EXPECT_FALSE(stringrecord_changed(b));

  EXPECT_TRUE(stringrecord_set(a, text_t("7")));
  EXPECT_FALSE(stringrecord_changed(a));  // its own store
  EXPECT_TRUE(stringrecord_changed(b));
  EXPECT_EQ(get(b), "7");
  EXPECT_FALSE(stringrecord_changed(b));

  // The same text again changes nothing.
  EXPECT_FALSE(stringrecord_set(a, text_t("7")));
  EXPECT_FALSE(stringrecord_changed(b));

  // A holder that sets the text another holder already set reads that text.
  EXPECT_TRUE(stringrecord_set(b, text_t("8")));
  // This handle has not yet read the "8" that b stored. The store returns false because the text
  // is equal, but it still brings the handle up to date, so no change is reported next.
  EXPECT_FALSE(stringrecord_set(a, text_t("8")));
  EXPECT_FALSE(stringrecord_changed(a));
  EXPECT_EQ(get(a), "8");

  stringrecord_free(a);
  stringrecord_free(b);
}

TEST_F(RecordTest, ADefaultedKeyOutlivesItsHoldersAPlainRecordDoesNot) {
  text_t key("zucamera.test_photo_path");
  {
    stringrecord_t h;
    stringrecord_init(h);
    ASSERT_TRUE(stringrecord_open_default(h, key, text_t("")));
    // No other handle is open, so after the free below only the record's default keeps "/photos"
    // alive for the later open.
    EXPECT_TRUE(stringrecord_set(h, text_t("/photos")));
    stringrecord_free(h);
  }
  stringrecord_t later;
  stringrecord_init(later);
  ASSERT_TRUE(stringrecord_open(later, key));
  EXPECT_EQ(get(later), "/photos");
  stringrecord_free(later);

  // Without a default the last holder takes the record and its object with it.
  text_t name("camera|A|1");
  record_t r1, r2;
  record_init(r1);
  record_init(r2);
  ASSERT_TRUE(record_open(r1, RECORDSLOT_Slot0, name));
  ASSERT_TRUE(record_open(r2, RECORDSLOT_Slot0, name));
  void* data = nullptr;
  ASSERT_TRUE(record_lock(r1, data));
  EXPECT_EQ(data, nullptr);
  // The unlock stores the object together with the function that will free it. The storing handle
  // counts as up to date, while r2 sees a change.
  record_unlock(r1, counted_make(), counted_atfree, nullptr, false);
  EXPECT_FALSE(record_changed(r1));
  EXPECT_TRUE(record_changed(r2));
  // r2 still holds the record, so the object must survive this close and be freed exactly once by
  // the next.
  record_close(r1);
  EXPECT_EQ(g_freed.load(), 0);
  record_close(r2);
  EXPECT_EQ(g_freed.load(), 1);

  // The same name now gives a new record with no object, which shows that the old one really went
  // away.
  ASSERT_TRUE(record_open(r1, RECORDSLOT_Slot0, name));
  ASSERT_TRUE(record_lock(r1, data));
  EXPECT_EQ(data, nullptr);
  record_unlock(r1, nullptr, nullptr, nullptr, false);
  record_close(r1);
}

TEST_F(RecordTest, MisuseIsReportedAndRefused) {
  allow_asserts();
  record_t r;
  record_init(r);
  EXPECT_FALSE(record_open(r, RECORDSLOT_None, text_t("x")));
  EXPECT_TRUE(last_is("recordslot_is_valid(slot)"));
  EXPECT_FALSE(record_open(r, RECORDSLOT_Config, text_t("")));
  EXPECT_FALSE(record_changed(r));
  EXPECT_TRUE(last_is("record_is_valid(obj)"));
  void* data = nullptr;
  EXPECT_FALSE(record_lock(r, data));

  // Storing an object with another free function than the one already held.
  ASSERT_TRUE(record_open(r, RECORDSLOT_Slot0, text_t("x")));
  ASSERT_TRUE(record_lock(r, data));
  void* obj = counted_make();
  record_unlock(r, obj, counted_atfree, nullptr, false);
  // The misuse above has already raised asserts, so the count is taken here and compared as a
  // difference.
  u64 before = asserts();
  ASSERT_TRUE(record_lock(r, data));
  record_unlock(r, obj, stringrecord_atfree, nullptr, false);
  EXPECT_EQ(asserts(), before + 1);
  EXPECT_TRUE(last_is("islot.data == nullptr || islot.atfree_function == function"));
  // The refused store must leave the record usable. Storing the same object again with its own
  // function does not free it, and the close then frees it once.
  ASSERT_TRUE(record_lock(r, data));
  record_unlock(r, obj, counted_atfree, nullptr, false);
  record_close(r);
  EXPECT_EQ(g_freed.load(), 1);
}

// Holders open and close the same records from many threads while each record's
// last holder keeps dropping it: a lookup must never take up a block on its way out.
TEST_F(RecordTest, OpenAndCloseFromManyThreadsNeverReviveADroppedRecord) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      text_t names[2] = {text_t("shared.a"), text_t("shared.b")};
      for (int i = 0; i < kRounds; ++i) {
        record_t r;
        record_init(r);
        // The two names alternate, and threads with odd and even numbers start on different ones,
        // so both records keep gaining and losing holders.
        if (!record_open(r, RECORDSLOT_Slot1, names[(i + t) % 2])) continue;
        void* data = nullptr;
        // An object already there is stored back unchanged, and a new one is made only for an
        // empty record. Each object thus has one record to free it, which the equal counters
        // confirm at the end.
        if (record_lock(r, data)) record_unlock(r, data ? data : counted_make(), counted_atfree, nullptr, false);
        record_close(r);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(g_made.load(), 0);
  EXPECT_EQ(g_made.load(), g_freed.load());
}

// One writer counts up while readers follow: every reader sees the value only
// grow, and ends on the last one.
TEST_F(RecordTest, ReadersOnOtherThreadsFollowAWriter) {
  constexpr int kLast = 500;
  text_t key("zu.test_counter");
  stringrecord_t w;
  stringrecord_init(w);
  // The writer opens first so that "0" is the default in force. If a reader's "-1" ever took hold,
  // it would be below the starting value of seen and set the flag.
  ASSERT_TRUE(stringrecord_open_default(w, key, text_t("0")));
  std::atomic<bool> bad{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      stringrecord_t r;
      stringrecord_init(r);
      stringrecord_open_default(r, key, text_t("-1"));
      long seen = 0;
      // A reader may skip values but cannot miss the end: nothing is stored after 500, so the loop
      // finishes once it reads that.
      while (seen < kLast) {
        long now = std::atol(string_cstr(stringrecord_get(r)));
        if (now < seen) bad = true;
        seen = now;
      }
      stringrecord_free(r);
    });
  }
  for (int i = 1; i <= kLast; ++i) stringrecord_set(w, text_t(std::to_string(i)));
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(bad.load());
  stringrecord_free(w);
}

// At 1000 the tolerance is about 0.00119, so 1000.001 is equal and 1000.002 is not. Near zero the
// floor of about 0.0000012 applies, which accepts 0.000001 and rejects 0.000002. The same floor
// holds for negatives, so -1000 and -1000.001 differ although their positive counterparts are
// equal.
TEST(FloatTest, EqualityIsRelativeWithAnAbsoluteFloor) {
  struct {
    f32 a, b;
    bool eq;
  } cases[] = {
      {1000.0f, 1000.001f, true},     // tolerance 0.0011920929
      {1000.0f, 1000.002f, false},
      {0.0f, 0.000002f, false},       // tolerance 0.0000011920929
      {0.0f, 0.000001f, true},
      {-5.0f, -5.000001f, true},      // negatives: the absolute tolerance
      {-1000.0f, -1000.001f, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(float_eq(c.a, c.b), c.eq) << c.a << " " << c.b;
    EXPECT_EQ(float_ne(c.a, c.b), !c.eq);
  }
}

}  // namespace
}  // namespace zu
