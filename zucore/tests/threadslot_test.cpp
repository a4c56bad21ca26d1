// Thread slots: handed back when their thread ends, taken again by the next thread,
// their counts kept.
#include <thread>

#include "core/core_threadslot.h"
#include "zu_test.h"

namespace zu {
namespace {

TEST(ThreadSlotTest, AnEndedThreadsSlotIsTakenAgainWithItsCounts) {
  u32 first = 0, second = 0;
  u64 before = 0, bytes_before = 0, after = 0, bytes = 0;
  threadslot_totals(before, bytes_before);
  std::thread([&] {
    threadslot_t* s = threadslot_self();
    ASSERT_NE(s, nullptr);
    first = s->token;
    threadslot_add(s->messages, 5);
    threadslot_add(s->message_bytes, 500);
  }).join();
  std::thread([&] {
    threadslot_t* s = threadslot_self();
    ASSERT_NE(s, nullptr);
    second = s->token;
    EXPECT_EQ(threadslot_self(), s);  // one slot per thread
  }).join();
  EXPECT_EQ(second, first);
  EXPECT_EQ(threadslot_at(first), threadslot_at(second));
  EXPECT_EQ(threadslot_at(0), nullptr);
  threadslot_totals(after, bytes);
  EXPECT_EQ(after - before, 5u);
  EXPECT_EQ(bytes - bytes_before, 500u);
}

}  // namespace
}  // namespace zu
