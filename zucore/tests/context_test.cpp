#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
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

TEST_F(ContextTest, DestroyOnAThreadWithOnlyAnOnDemandContextIsRefused) {
  allow_asserts();
  u32 ids[2] = {99, 99};
  std::thread([&] {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "on demand");
    ids[0] = get_tls()->id;
    context_destroy();  // the implicit reference is not this thread's to drop
    context_create();   // an own reference on top of the on-demand context
    context_destroy();
    context_destroy();
    ids[1] = get_tls()->id;
  }).join();
  EXPECT_EQ(asserts(), 2u);
  EXPECT_NE(last_assert().find(": ASSERT: tlsctx.ref_count > 0\n"), std::string::npos) << last_assert();
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 1u);  // the same context all along
  EXPECT_EQ(get_context().ref_count.load(), 1);
  EXPECT_EQ(array_size(get_context().ondemand), 1u);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "the core is still up");
  EXPECT_TRUE(log.contains("the core is still up"));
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

TEST_F(ContextTest, ReleasingScratchStringsFreesOnlyThoseNotInUse) {
  string_t* held = string_push_temp();
  string_printf(*held, "%0200d", 1);
  string_t* spare = string_push_temp();
  string_printf(*spare, "%0300d", 2);
  string_pop_temp();
  const u32 blocks = memory_live_blocks();
  string_release_temps();
  EXPECT_EQ(memory_live_blocks(), blocks - 1);  // the spare's storage, not the held one's
  EXPECT_EQ(string_length(*held), 200u);
  EXPECT_EQ(string_push_temp(), spare);
  EXPECT_STREQ(string_cstr(*spare), "");
  string_printf(*spare, "%s", "again");
  EXPECT_STREQ(string_cstr(*spare), "again");
  string_pop_temp();
  string_pop_temp();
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

// Numbered steps that two threads take in turn.
struct steps_t {
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  void wait_for(int n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step >= n; });
  }
  void advance() {
    std::lock_guard<std::mutex> lock(m);
    step++;
    cv.notify_all();
  }
};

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
  u32 startup_allocs = memory_alloc_count();
  EXPECT_GT(startup_allocs, 0u);
  context_destroy();
  // The allocation counter restarts from zero with the core: the same start-up
  // makes the same count again.
  context_create();
  EXPECT_EQ(memory_alloc_count(), startup_allocs);
  void* block = memory_alloc(8, 8, tag_make("tst"), 0);
  EXPECT_EQ(memory_alloc_count(), startup_allocs + 1);
  memory_free(block);
  context_destroy();
}

// A thread that logged on demand and then took its own reference may hold the last
// one: dropping it tears the core down through that thread's context.
TEST(ContextRestartTest, TheLastReferenceOnAnOnDemandThreadTearsTheCoreDown) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  context_create();
  steps_t steps;
  std::thread worker([&] {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "on demand");
    context_create();
    steps.advance();  // 1
    steps.wait_for(2);
    context_destroy();
  });
  steps.wait_for(1);
  context_destroy();
  steps.advance();  // 2
  worker.join();
  log.uninstall();
  log_set_console(true);
  EXPECT_EQ(context_raw().ref_count.load(), 0);
  EXPECT_TRUE(log.contains("memory usage: ")) << log.dump();
  EXPECT_FALSE(log.contains("memory leak"));
}

// Runs in a fresh copy of the test program, where nothing has started the core:
// the allocator and the log work before the first context_create.
TEST(ContextPrestartTest, AllocationAndLogLineBeforeTheFirstCreate) {
  if (!std::getenv("ZU_PRESTART_CHILD")) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("ZU_PRESTART_CHILD", "1", 1);
      char self[] = "/proc/self/exe";
      char filter[] = "--gtest_filter=ContextPrestartTest.AllocationAndLogLineBeforeTheFirstCreate";
      char* args[] = {self, filter, nullptr};
      execv(self, args);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the fresh program died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return;
  }
  ASSERT_EQ(context_raw().ref_count.load(), 0);
  log_set_console(false);
  assert_reset();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "before the core");
  void* block = memory_alloc(16, 8, tag_make("pre"), 0);
  EXPECT_NE(block, nullptr);
  memory_free(block);
  EXPECT_GE(assert_count(), 1u);  // the allocation says the core is down
  EXPECT_NE(assert_last_text().find("ref_count > 0"), std::string::npos) << assert_last_text();
  context_create();
  block = memory_alloc(16, 8, tag_make("pre"), 0);
  memory_free(block);
  context_destroy();
  assert_reset();
  log_set_console(true);
}

// A worker that logged through an on-demand context outlives a full teardown and
// logs again after a restart: it gets a new context, not the freed one.
TEST(ContextRestartTest, OnDemandContextDoesNotOutliveATeardown) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  steps_t steps;
  u32 ids[2] = {99, 99};
  context_create();
  std::thread worker([&] {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "before");
    ids[0] = get_tls()->id;
    steps.advance();  // 1
    steps.wait_for(2);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Test, "after");
    ids[1] = get_tls()->id;
    steps.advance();  // 3
  });
  steps.wait_for(1);
  context_destroy();
  context_create();
  steps.advance();  // 2
  steps.wait_for(3);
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
