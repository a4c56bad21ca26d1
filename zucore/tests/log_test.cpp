/*
 * Checks the logging path by what comes out of it: the text on standard output, the lines the
 * fixture's `log` collects, the records in the log channel, and a hook called while a line is
 * emitted. Most tests log something, then compare one of these outputs with an exact string, a
 * count or a byte limit. Console text is seen by pointing descriptor 1 at a file for the length of
 * a callback. The remaining checks cover the quoting of outside text and the lookups between enum
 * values and names.
 */
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "zu/core/core_ag.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu_test.h"

namespace zu {
namespace {

class LogTest : public test::CoreTest {};

// Runs `fn` with standard output sent to a file and returns what it printed.
template <class Fn>
std::string capture_stdout(Fn fn) {
  // Text already buffered must leave before descriptor 1 is switched, or it would end up in the
  // captured file.
  fflush(stdout);
  std::string path = test::make_temp_dir("stdout") + "/out.txt";
  int saved = dup(1);
  FILE* f = fopen(path.c_str(), "w");
  // Replaces the descriptor rather than the `stdout` stream, so stdio output and direct writes to
  // descriptor 1 both land in the file. `saved` keeps the original open for the way back.
  dup2(fileno(f), 1);
  log_set_console(true);
  fn();
  // Has to come before descriptor 1 is restored: text still buffered at that point would go to the
  // real output and be missing from the result.
  fflush(stdout);
  log_set_console(false);
  dup2(saved, 1);
  close(saved);
  fclose(f);
  std::string out;
  FILE* r = fopen(path.c_str(), "r");
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, r)) out += buf;
  fclose(r);
  return out;
}

TEST_F(LogTest, LineHeaderHasTimeCategoryLevelAndThread) {
  // 14:05:09.042 local time on some day.
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 5;
  tm.tm_mday = 3;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  // A negative value lets mktime work out whether daylight saving time applies, so the hour stays
  // 14 in any time zone.
  tm.tm_isdst = -1;
  // The clock takes microseconds: mktime's seconds are scaled by 1000000, and the added 42000
  // becomes the .042 in the header.
  s64 wall = s64(mktime(&tm)) * 1000000 + 42000;
  clock_override_set(wall, 0);
  std::string out = capture_stdout([] { log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "battery at %d%%", 7); });
  EXPECT_EQ(out, "[14:05:09.042   Camera  Warning:  0] battery at 7%\n");
}

TEST_F(LogTest, DefaultMasksAndLevelSwitches) {
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Debug, LOGCATEGORY_Camera));
  log_printf(LOGLEVEL_Debug, LOGCATEGORY_Camera, "hidden");
  EXPECT_TRUE(log.lines().empty());
  for (u32 level : {LOGLEVEL_Info, LOGLEVEL_Error, LOGLEVEL_Warning}) EXPECT_TRUE(log_is_enabled(level, LOGCATEGORY_App));
  // Levels are bits, so one call can switch several for a category. Clearing Info further down
  // leaves Verbose on.
  log_set_enabled(LOGLEVEL_Debug | LOGLEVEL_Verbose, LOGCATEGORY_Camera, true);
  log_printf(LOGLEVEL_Debug, LOGCATEGORY_Camera, "shown");
  EXPECT_TRUE(log.contains("shown", LOGLEVEL_Debug));
  log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera));
  EXPECT_TRUE(log_is_enabled(LOGLEVEL_Verbose, LOGCATEGORY_Camera));
  // A category number outside the table reads as disabled, even for Info, which is on by default.
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Info, 12));
  EXPECT_FALSE(log_is_enabled(LOGLEVEL_Info, u32(-1)));
}

// A capture hook runs inside the log path, with the log mutex held.
std::atomic<int> g_hook_lines{0};
// Counts each line before reacting to it, and logs only in answer to "outer", so an "inner" that
// did get through would raise the count without nesting further.
void nested_logging_hook(void*, u32, u32, const char* text, u64 length) {
  g_hook_lines++;
  if (std::string(text, length) == "outer") log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "inner");
}

TEST_F(LogTest, ALogCallInsideTheLogPathIsDroppedNotRecursed) {
  // An allocation failure while the line grows logs from inside the log path.
  std::string big(5000, 'x');
  // Tag 0 matches any tag, no allocation is skipped, and the count is large enough that each
  // attempt fails until the clear.
  memory_fail_inject(0, 0, UINT32_MAX);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "%s", big.c_str());
  memory_fail_clear();
  EXPECT_FALSE(log.contains("FATAL ERROR failed to allocate"));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "still logging");
  EXPECT_TRUE(log.contains("still logging"));

  // A log call made while the line is emitted: without the guard it would take the
  // log mutex again and hang, so it runs in a child with a time bound. The exit
  // code counts the lines the hook saw: "outer" and "after", not "inner".
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // If the child hangs, SIGALRM kills it. WIFEXITED is then false in the parent, and the test
    // fails instead of blocking.
    alarm(10);
    log_set_capture(nested_logging_hook, nullptr);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "outer");
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "after");
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers that the child
    // inherited from the parent.
    _exit(g_hook_lines.load());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the nested call did not return (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(LogTest, LinesLoggedBeforeAReaderAttachesWaitForIt) {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "how the run began");
  std::string text(1000, 'y');
  // The three-digit number keeps these lines equally long, which the check against the cap relies
  // on. Together they exceed 400000 bytes, and the cap must be smaller than that for lines to be
  // dropped.
  for (int i = 0; i < 400; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "%03d %s", i, text.c_str());
  log_channel_attach();
  std::vector<std::string> records;
  const void* data = nullptr;
  u64 n = 0;
  while (channel_read(log_channel(), data, n)) {
    // The record is copied out before the release hands its space back to the channel.
    records.emplace_back(static_cast<const char*>(data), n);
    channel_read_release(log_channel());
  }
  log_channel_detach();
  ASSERT_GT(records.size(), 2u);
  EXPECT_NE(records[0].find("] how the run began\n"), std::string::npos) << records[0];
  EXPECT_EQ(records[0].back(), '\0');
  // The first lines are kept, in order, as many as the cap holds; the rest are
  // dropped (a short warning saying so still fits).
  u64 kept_bytes = 0;
  int numbered = 0;
  for (const std::string& r : records) {
    kept_bytes += r.size();
    if (r.find("] how the run began") != std::string::npos || r.find("] log channel full: ") != std::string::npos) continue;
    char number[8];
    // The counter advances only for numbered records, so a gap or a swap makes the next search
    // fail.
    snprintf(number, sizeof number, "] %03d ", numbered++);
    EXPECT_NE(r.find(number), std::string::npos) << r.substr(0, 80);
  }
  EXPECT_LE(kept_bytes, LOG_CHANNEL_EARLY_LIMIT);
  EXPECT_GT(kept_bytes + records[1].size(), LOG_CHANNEL_EARLY_LIMIT);
  EXPECT_LT(numbered, 400);
  EXPECT_TRUE(log.contains("log channel full: ", LOGLEVEL_Warning));
}

TEST_F(LogTest, FailedAssertionIsPrintedLoggedAndExecutionGoesOn) {
  allow_asserts();
  std::string out = capture_stdout([] {
    int x = 3;
    // The macro yields the condition's value, so the caller can carry on and branch on false.
    bool ok = zu_ASSERT(x == 4);
    EXPECT_FALSE(ok);
  });
  EXPECT_EQ(asserts(), 1u);
  EXPECT_NE(last_assert().find("zucore/tests/log_test.cpp:"), std::string::npos) << last_assert();
  EXPECT_NE(last_assert().find(": ASSERT: x == 4\n"), std::string::npos);
  EXPECT_EQ(out.find("zucore/tests/log_test.cpp"), 0u) << out;  // the bare text first, then the log line
  EXPECT_TRUE(log.contains("ASSERT: x == 4", LOGLEVEL_Error));
}

TEST_F(LogTest, LinesReachTheLogChannelWhichStopsGrowingWhenNobodyDrainsIt) {
  log_channel_attach();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "to the panel");
  const void* data = nullptr;
  u64 n = 0;
  ASSERT_TRUE(channel_read(log_channel(), data, n));
  std::string line(static_cast<const char*>(data), n);
  EXPECT_NE(line.find("] to the panel\n"), std::string::npos) << line;
  EXPECT_EQ(line.back(), '\0');  // the record carries the terminating NUL
  channel_read_release(log_channel());

  // The reader's own lines grow the ring up to its limit, then are dropped.
  std::string text(1000, 'x');
  // Nothing is read during this loop, so over 10 MB of text meets a ring that must stop at its
  // limit. The many dropped lines give a single warning.
  for (int i = 0; i < 10000; ++i) log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "%s", text.c_str());
  EXPECT_EQ(channel_ring_bytes(log_channel()), LOG_CHANNEL_LIMIT);
  EXPECT_EQ(log.count("log channel full: ", LOGLEVEL_Warning), 1u);
  EXPECT_EQ(log.count(text), 10000u);  // every line still reached the other outputs
  log_channel_detach();
}

TEST_F(LogTest, OutsideTextIsQuotedUpToAKilobyteWithItsFullSize) {
  const std::string a1024(1024, 'a');
  const std::string big(16777216, 'x');
  // Sizes count bytes, not characters: 1023 + 2 for the accented letter + 2 for "zz" gives 1027.
  // Exactly 1024 bytes pass unmarked, and one more brings the suffix.
  struct {
    std::string text;
    std::string expect;
  } cases[] = {
      {"", ""},
      {"{ not json", "{ not json"},
      {a1024, a1024},
      {a1024 + "b", a1024 + "\u2026 (1025 bytes, first 1024 shown)"},
      {big, std::string(1024, 'x') + "\u2026 (16777216 bytes, first 1024 shown)"},
      // A character that the 1024th byte would split is left out whole.
      {std::string(1023, 'a') + "\u00e9" + "zz", std::string(1023, 'a') + "\u2026 (1027 bytes, first 1023 shown)"},
      {std::string(1022, 'a') + "\u20ac" + "z", std::string(1022, 'a') + "\u2026 (1026 bytes, first 1022 shown)"},
      {std::string(1021, 'a') + "\U0001F600", std::string(1021, 'a') + "\u2026 (1025 bytes, first 1021 shown)"},
      {a1024 + "\u00e9", a1024 + "\u2026 (1026 bytes, first 1024 shown)"},
      // A NUL ends what a line can show; the size still counts every byte.
      {std::string("ab\0cd", 5), "ab\u2026 (5 bytes, first 2 shown)"},
  };
  for (auto& c : cases) {
    logquote_t q;
    EXPECT_EQ(std::string(log_quote_n(q, c.text.data(), c.text.size())), c.expect) << c.text.size();
  }
  logquote_t q;
  EXPECT_STREQ(log_quote_cstr(q, nullptr), "");
}

TEST_F(LogTest, ALineThatQuotesTooMuchIsCutAtItsBound) {
  const std::string big(1048576, 'x');
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring node %s from: %s", big.c_str(), "10.0.0.2");
  // The prefix takes 14 bytes of the bound, and the x's fill the rest. The full size is 14 +
  // 1048576 + 7 for " from: " + 8 for the last argument = 1048605.
  const std::string expect = "ignoring node " + std::string(LOG_LINE_BYTES - 14, 'x') +
                             "\u2026 (1048605 bytes, first " + std::to_string(LOG_LINE_BYTES) + " shown)";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, expect);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "next line");
  EXPECT_TRUE(log.contains("next line", LOGLEVEL_Info));
}

TEST_F(LogTest, NameTables) {
  // Values without a name still give a printable string: "Unknown" for message types, categories
  // and resource slots, "None" for levels. Level 9 has two bits set, so it has no single name.
  struct {
    const string_t& name;
    const char* expect;
  } cases[] = {
      {msgtype_name(7), "Unknown"},
      {logcategory_name(12), "Unknown"},
      {logcategory_name(LOGCATEGORY_Network), "Network"},
      {resourceslot_name(9), "Unknown"},
      {resourceslot_name(RESOURCESLOT_Histogram), "Histogram"},
      {loglevel_name(0), "None"},
      {loglevel_name(9), "None"},
      {loglevel_name(128), "None"},
      {loglevel_name(64), "Verbose"},
      {bufferflag_name(8), "AutoResize"},
      {bufferflag_name(1), "None"},
      {channelflag_name(32), "DisableLogging"},
      {fileflag_name(64), "CreateDir"},
      {timeunit_name(TIMEUNIT_Infinite), "Infinite"},
      {folder_name(FOLDER_ProgramFiles), "ProgramFiles"},
      {tlsslot_name(TLSSLOT_PixelEngine), "PixelEngine"},
      {memoryflag_name(2), "ZeroClear"},
  };
  for (auto& c : cases) EXPECT_STREQ(string_cstr(c.name), c.expect);

  // The whole name has to match: "Events" is not taken for "event". Unmatched and empty names give
  // MSGTYPE_Unknown, the same result as the name "UNKNOWN" itself.
  struct {
    const char* name;
    msgtype_t value;
  } names[] = {{"event", MSGTYPE_Event}, {"UNKNOWN", MSGTYPE_Unknown}, {"", MSGTYPE_Unknown}, {"Events", MSGTYPE_Unknown},
               {"request", MSGTYPE_Request}};
  for (auto& n : names) {
    string_t s;
    string_init_const(s, n.name);
    EXPECT_EQ(msgtype_from_name(s), n.value) << n.name;
  }
  EXPECT_FALSE(logcategory_is_valid(u32(-1)));
  EXPECT_TRUE(msgdatatype_is_valid(10));
  EXPECT_FALSE(msgdatatype_is_valid(11));
  EXPECT_TRUE(recordslot_is_valid(7));
  EXPECT_FALSE(recordslot_is_valid(8));
}

}  // namespace
}  // namespace zu
