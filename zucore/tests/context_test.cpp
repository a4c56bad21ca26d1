#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "zu/core/core_ag.h"
#include "zu/core/core_context.h"
#include "zu_test.h"

namespace zu {
namespace {

class ContextTest : public test::CoreTest {};

std::atomic<int> g_allocs{0};
std::atomic<int> g_frees{0};
int g_object = 0;
void* slot_alloc() {
  g_allocs++;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen the race window
  return &g_object;
}
void slot_free(void*) { g_frees++; }
void other_free(void*) {}

TEST_F(ContextTest, NestedReferencesTearDownOnlyAtTheLast) {
  u32 id = get_tls()->id;
  context_create();
  EXPECT_EQ(get_context().ref_count.load(), 2);
  context_destroy();
  EXPECT_EQ(get_context().ref_count.load(), 1);
  EXPECT_EQ(get_tls()->id, id);  // the same thread context
}

TEST_F(ContextTest, ThreadsGetIncreasingNumbersAndOnDemandContexts) {
  EXPECT_EQ(get_tls()->id, 0u);
  u32 worker_id = 0, ondemand_id = 0;
  std::thread([&] {
    context_create();
    worker_id = get_tls()->id;
    context_destroy();
  }).join();
  std::thread([&] {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "from a thread without a context");
    ondemand_id = get_tls()->id;
  }).join();
  EXPECT_EQ(worker_id, 1u);
  EXPECT_EQ(ondemand_id, 2u);
  EXPECT_EQ(array_size(get_context().ondemand), 1u);
  EXPECT_TRUE(log.contains("from a thread without a context"));
}

TEST_F(ContextTest, ProcessSlotIsCreatedOnceUnderContention) {
  g_allocs = 0;
  std::vector<std::thread> threads;
  std::atomic<void*> seen[4];
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { seen[i] = get_userctx(CONTEXTSLOT_Slot2, slot_alloc, slot_free); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_allocs.load(), 1);
  for (auto& s : seen) EXPECT_EQ(s.load(), &g_object);

  allow_asserts();
  EXPECT_EQ(get_userctx(CONTEXTSLOT_Slot2, slot_alloc, other_free), &g_object);
  EXPECT_NE(last_assert().find("userctx.free == free"), std::string::npos);
  EXPECT_EQ(get_userctx(8, slot_alloc, slot_free), nullptr);
  EXPECT_NE(last_assert().find("contextslot_is_valid(slot)"), std::string::npos);
  EXPECT_EQ(get_usertls(u32(-1), slot_alloc, slot_free), nullptr);
  EXPECT_NE(last_assert().find("tlsslot_is_valid(slot)"), std::string::npos);
}

int g_inner = 0;
void* inner_alloc() { return &g_inner; }
void* outer_alloc() {
  // A slot's constructor that uses another slot and logs, from a thread that has
  // no context yet.
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "outer slot made");
  return get_userctx(CONTEXTSLOT_Slot1, inner_alloc, nullptr);
}

TEST_F(ContextTest, SlotConstructorMayUseOtherSlotsAndLog) {
  void* outer = nullptr;
  std::thread([&] { outer = get_userctx(CONTEXTSLOT_Slot0, outer_alloc, nullptr); }).join();
  EXPECT_EQ(outer, &g_inner);
  EXPECT_TRUE(log.contains("outer slot made"));
}

TEST_F(ContextTest, ScratchStringsAreAStackAndAreReused) {
  string_t* a = string_push_temp();
  string_t* b = string_push_temp();
  EXPECT_NE(a, b);
  string_printf(*b, "%d", 42);
  string_pop_temp();
  u32 allocs = memory_alloc_count();
  string_t* again = string_push_temp();
  EXPECT_EQ(again, b);
  EXPECT_STREQ(string_cstr(*again), "42");  // keeps its last text
  string_pop_temp();
  string_pop_temp();
  EXPECT_EQ(memory_alloc_count(), allocs);
}

TEST_F(ContextTest, ThreadContextFreedWithBorrowedScratchReports) {
  allow_asserts();
  std::thread([] {
    context_create();
    string_push_temp();
    string_push_temp();
    string_pop_temp();
    context_destroy();
  }).join();
  EXPECT_NE(last_assert().find("obj.stack_index == 0"), std::string::npos);
}

TEST_F(ContextTest, InitDerivesTheFileStemAndLogsTheIdentity) {
  struct {
    const char* name;
    const char* stem;
  } cases[] = {{"Tavrix 4", "tavrix4"}, {"A-b c_9", "abc_9"}};
  for (auto& c : cases) {
    string_t name, version;
    string_init_const(name, c.name);
    string_init_const(version, "v4.28");
    context_init(name, version, 0);
    EXPECT_STREQ(string_cstr(context_file_stem()), c.stem);
    EXPECT_STREQ(string_cstr(context_app_version()), "v4.28");
  }
  EXPECT_TRUE(log.contains("A-b c_9 linux-x64 v4.28", LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("date: "));
  EXPECT_FALSE(pathparts_not_empty(context_log_path()));
}

TEST_F(ContextTest, AppVersionParsing) {
  struct {
    const char* text;
    bool ok;
    appversion_t v;
  } cases[] = {
      {"v4.28", true, {4, 28, 0, false}},
      {"v4.28-beta-3", true, {4, 28, 3, true}},
      {"Tavrix V5.1 build", true, {5, 1, 0, false}},
      {"4.28", false, {0, 0, 0, false}},
      {"v99999999999.1", false, {0, 0, 0, false}},
  };
  for (auto& c : cases) {
    string_t t;
    string_init_const(t, c.text);
    appversion_t v;
    EXPECT_EQ(appversion_parse(v, t), c.ok) << c.text;
    EXPECT_EQ(v.major, c.v.major) << c.text;
    EXPECT_EQ(v.minor, c.v.minor) << c.text;
    EXPECT_EQ(v.beta, c.v.beta) << c.text;
    EXPECT_EQ(v.is_beta, c.v.is_beta) << c.text;
  }
  EXPECT_FALSE(appversion_ne(appversion_t{4, 28, 1, true}, appversion_t{4, 28, 0, false}));
  EXPECT_TRUE(appversion_ne(appversion_t{4, 28, 0, false}, appversion_t{4, 29, 0, false}));
}

// Outside the fixture: a full teardown and a new first reference start afresh.
TEST(ContextRestartTest, NumbersRestartAndSlotsAreFreedAtTeardown) {
  g_frees = 0;
  context_create();
  get_userctx(CONTEXTSLOT_Slot0, slot_alloc, slot_free);
  std::thread([] { get_usertls(TLSSLOT_Slot1, slot_alloc, slot_free); }).join();
  EXPECT_EQ(g_frees.load(), 0);
  context_destroy();
  EXPECT_EQ(g_frees.load(), 2);  // the on-demand thread's slot and the process slot
  context_create();
  EXPECT_EQ(get_tls()->id, 0u);
  EXPECT_EQ(memory_alloc_count() > 0, true);
  context_destroy();
}

// A worker that logged through an on-demand context outlives a full teardown and
// logs again after a restart: it gets a new context, not the freed one.
TEST(ContextRestartTest, OnDemandContextDoesNotOutliveATeardown) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  u32 ids[2] = {99, 99};
  auto wait_for = [&](int n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step >= n; });
  };
  auto advance = [&] {
    std::lock_guard<std::mutex> lock(m);
    step++;
    cv.notify_all();
  };
  context_create();
  std::thread worker([&] {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "before");
    ids[0] = get_tls()->id;
    advance();  // 1
    wait_for(2);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "after");
    ids[1] = get_tls()->id;
    advance();  // 3
  });
  wait_for(1);
  context_destroy();
  context_create();
  advance();  // 2
  wait_for(3);
  worker.join();
  context_destroy();
  log.uninstall();
  log_set_console(true);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 1u);  // numbered afresh in the new core
  EXPECT_TRUE(log.contains("after"));
}

}  // namespace
}  // namespace zu
