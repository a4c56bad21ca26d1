// The script thread on a thread of its own, driven by RunScript requests from a
// client node on the test's thread: order, answers, stops and the end of the thread.
#include <chrono>
#include <map>
#include <thread>

#include "app_support.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_scriptthread.h"
#include "zu/core/core_stringarray.h"

namespace zu::test {
namespace {

// What the client keeps of an answer; user_id is the number the test gave to send, which links the
// answer to its request.
struct answer_t {
  u32 user_id;
  bool nack;
};

// Runs inside msgchannel_dispatch on the test's thread, so the vector is used by one thread and
// needs no lock.
void record_answer(msgnode_t*, const msg_t* msg, void* userctx) {
  auto& answers = *static_cast<std::vector<answer_t>*>(userctx);
  answers.push_back(answer_t{msg_user_id(msg), msg_is_nack(msg)});
}

// The script thread serves the worker node, and the client sends to it and collects the answers.
// Answers arrive only while the test dispatches, so tests call wait_answers before they look at
// them.
class PythonThreadTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    appids_register_all();
    dir = make_temp_dir("pythonthread");
    // As the logic does: Python starts on this thread before the script thread.
    ASSERT_TRUE(pythoninterp_acquire(interp));
    msgnode_init(worker);
    msgnode_init(client);
    msgnode_attach(client, record_answer, &answers);
    msgwriter_init(w);
    arg.node = &worker;
    // There is no hub in these tests; the scripts read events and check the status but send no
    // requests.
    arg.hub_id = 0;
    ASSERT_TRUE(thread_start(thread, ZU_STR("zu script"), thread_python_main, &arg));
    // The worker node is attached by the new thread, so a request sent before that could find
    // nobody to take it.
    ASSERT_TRUE(msgnode_wait_attached(worker, 10, TIMEUNIT_Seconds));
  }
  void TearDown() override {
    // The thread works with the worker node, so it has to be finished before the node is freed.
    end_thread();
    msgwriter_free(w);
    msgnode_detach(client);
    msgnode_free(client);
    msgnode_free(worker);
    AppTest::TearDown();
  }
  // Asks the thread to end, waits for it without a time limit, then delivers answers already
  // queued for the client. A test may call it before TearDown does; the second call returns at
  // once, which relies on thread.impl being null after thread_free.
  void end_thread() {
    if (!thread.impl) return;
    msg_send_eom(worker.id);
    thread_join(thread, 0, TIMEUNIT_Infinite);
    thread_free(thread);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
  }
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
  }
  // Sends one RunScript request. A null path leaves the script field out, which lets a test send
  // an incomplete request, and empty locals are left out too. Otherwise locals is a flat list of
  // names and values.
  void send(u32 user_id, const std::string* path, const std::vector<std::string>& locals = {}) {
    msgwriter_lock(w);
    msgwriter_push(w, APPMSG_RunScript, MSGDATATYPE_Object);
    if (path) msgwriter_add_str(w, APPFIELD_Script, text_t(*path));
    if (!locals.empty()) {
      stringarray_t l;
      stringarray_init(l);
      for (const std::string& s : locals) stringarray_append(l, text_t(s));
      msgwriter_add_astr(w, APPFIELD_Locals, l);
      stringarray_free(l);
    }
    msg_t* msg = nullptr;
    ASSERT_TRUE(msgwriter_pop(w, &msg));
    EXPECT_TRUE(msgnode_send_request(client, worker.id, user_id, msg));
    msgwriter_unlock(w);
  }
  // Pumps the client until `n` answers came or `seconds` passed.
  bool wait_answers(size_t n, double seconds = 20) {
    // Each dispatch waits at most 5 ms, so the deadline is checked often even when no message
    // comes. The steady clock keeps it unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (answers.size() < n && std::chrono::steady_clock::now() < end) msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
    return answers.size() >= n;
  }
  // Needed before a stop that is meant to hit a script: a stop given while nothing runs is
  // dropped, and the script would then run on.
  bool wait_running() {
    return wait_until([&] { return pythoninterp_is_running(interp); });
  }
  std::vector<bool> nacks() const {
    std::vector<bool> out;
    for (const answer_t& a : answers) out.push_back(a.nack);
    return out;
  }

  std::string dir;
  pythoninterp_t interp{};
  msgnode_t worker{};
  msgnode_t client{};
  msgwriter_t w{};
  appthreadarg_t arg{};
  thread_t thread{};
  std::vector<answer_t> answers;
};

TEST_F(PythonThreadTest, QueuedScriptsRunInTheOrderSentEachAnsweredWhenItEnds) {
  // The sleep gives the second request time to queue behind the first; if the two ran side by
  // side, 'second ran' would be logged first.
  const std::string first = script("first.py", "import time\ntime.sleep(0.2)\nprint('first ran')\n");
  const std::string second = script("second.py", "print('second ran')\n");
  send(1, &first);
  send(2, &second);
  ASSERT_TRUE(wait_answers(2));
  EXPECT_EQ(answers[0].user_id, 1u);
  EXPECT_EQ(answers[1].user_id, 2u);
  EXPECT_EQ(nacks(), (std::vector<bool>{false, false}));
  const std::vector<logline_t> lines = log.lines();
  // The line count stands for not found. The two checks below then prove both lines are present:
  // at_second is below the count, and at_first is below at_second.
  size_t at_first = lines.size(), at_second = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text == "first ran") at_first = i;
    if (lines[i].text == "second ran") at_second = i;
  }
  EXPECT_LT(at_first, at_second) << log.dump();
  EXPECT_LT(at_second, lines.size());
}

// Both requests fail, but for different reasons: the first has no script to start, the second
// starts one that raises. That is why "starting script" appears once.
TEST_F(PythonThreadTest, FailedScriptAndRequestWithoutScriptAreNacked) {
  const std::string failing = script("fail.py", "raise RuntimeError('no')\n");
  send(1, nullptr);
  send(2, &failing);
  ASSERT_TRUE(wait_answers(2));
  EXPECT_EQ(nacks(), (std::vector<bool>{true, true}));
  EXPECT_EQ(log.count("starting script"), 1u) << log.dump();
}

TEST_F(PythonThreadTest, ParametersWithoutAValueAreRefused) {
  const std::string ok = script("params.py", "assert first == '1'\n");
  send(1, &ok, {"first", "1"});
  // Three items leave 'second' without a value, so the request is refused before the script
  // starts, even though the script itself would accept first.
  send(2, &ok, {"first", "1", "second"});
  ASSERT_TRUE(wait_answers(2));
  // Keyed by user id, so the check does not depend on the order of the two answers.
  std::map<u32, bool> nack_of;
  for (const answer_t& a : answers) nack_of[a.user_id] = a.nack;
  EXPECT_EQ(nack_of, (std::map<u32, bool>{{1, false}, {2, true}})) << log.dump();
  EXPECT_EQ(log.count("starting script"), 1u);
}

// The loop calls nothing that could notice a stop, so it must be interrupted from outside, which
// shows as KeyboardInterrupt. Waiting up to 5 s lets a slow stop still answer and then fail on the
// measured time.
TEST_F(PythonThreadTest, StopEndsABusyLoopWithinASecond) {
  const std::string loop = script("loop.py", "n = 0\nwhile True:\n    n += 1\n");
  send(1, &loop);
  ASSERT_TRUE(wait_running());
  const auto start = std::chrono::steady_clock::now();
  pythoninterp_stop(interp);
  ASSERT_TRUE(wait_answers(1, 5));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(answers[0].nack);
  EXPECT_TRUE(log.contains("KeyboardInterrupt", LOGLEVEL_Error)) << log.dump();
  // The stop is spent: the next script runs afresh.
  const std::string quick = script("quick.py", "x = 1\n");
  send(2, &quick);
  ASSERT_TRUE(wait_answers(2));
  EXPECT_FALSE(answers[1].nack);
}

// A stop must not be remembered for later, or the next script would be ended for a request made
// before it began.
TEST_F(PythonThreadTest, StopWhileNothingRunsDoesNotFailTheNextScript) {
  pythoninterp_stop(interp);
  EXPECT_FALSE(pythoninterp_is_stopped(interp));
  const std::string quick = script("quick.py", "x = 1\n");
  send(1, &quick);
  ASSERT_TRUE(wait_answers(1));
  EXPECT_FALSE(answers[0].nack);
}

// One stop ends the running script and also clears the two behind it, which are answered without
// being started. Every request gets an answer, so no sender is left waiting.
TEST_F(PythonThreadTest, StopWithThreeQueuedAnswersAllThreeWithNacks) {
  const std::string waiting = script("wait.py", "import apphooks\nwhile True:\n    apphooks.recv_event()\n");
  const std::string other = script("other.py", "print('must not run')\n");
  send(1, &waiting);
  send(2, &other);
  send(3, &other);
  ASSERT_TRUE(wait_running());
  pythoninterp_stop(interp);
  ASSERT_TRUE(wait_answers(3, 5));
  EXPECT_EQ(nacks(), (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(log.contains("must not run"));
}

// Ending the thread differs from a stop: the running script sees check_status turn False, leaves
// its loop and counts as successful. The queued one is nacked without being run.
TEST_F(PythonThreadTest, EndOfThreadAnswersTheQueuedScriptThatNeverRan) {
  const std::string polling = script("poll.py", "import apphooks\nwhile apphooks.check_status():\n    apphooks.recv_event()\n");
  const std::string other = script("other.py", "print('must not run')\n");
  send(1, &polling);
  send(2, &other);
  ASSERT_TRUE(wait_running());
  end_thread();
  ASSERT_TRUE(wait_answers(2, 5));
  EXPECT_FALSE(answers[0].nack);  // it saw check_status turn False and ended
  EXPECT_TRUE(answers[1].nack);
  EXPECT_FALSE(log.contains("must not run"));
}

}  // namespace
}  // namespace zu::test
