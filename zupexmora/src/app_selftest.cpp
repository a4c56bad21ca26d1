// The self-test runner.
#include "zu/app/app_selftest.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zu {
namespace {

// Keeps a list of named test functions and runs them in the order they were registered, printing
// one line for each. A body reports failure through test_fail, which sets a shared flag that is
// cleared before each test. Any failure makes the whole run return 1.
struct selftest_t {
  const char* group;
  const char* name;
  selftest_fn body;
};

std::vector<selftest_t> g_tests;
bool g_failed = false;
u32 g_num_run = 0;
u32 g_num_failed = 0;

}  // namespace

void selftest_register(const char* group, const char* name, selftest_fn body) {
  // Registering the same group and name again replaces the body and keeps its place in the order.
  for (selftest_t& t : g_tests) {
    if (!std::strcmp(t.group, group) && !std::strcmp(t.name, name)) {
      t.body = body;
      return;
    }
  }
  g_tests.push_back(selftest_t{group, name, body});
}

void selftest_clear() { g_tests.clear(); }

int selftest_run() {
  g_num_run = 0;
  g_num_failed = 0;
  g_failed = false;
  for (const selftest_t& t : g_tests) {
    g_num_run++;
    if (selftest_run_test(t.group, t.name, t.body)) g_num_failed++;
  }
  return g_num_failed > 0 ? 1 : 0;
}

// Returns true when the test failed; a null body passes.
bool selftest_run_test(const char* group, const char* name, selftest_fn body) {
  g_failed = false;
  if (body) body();
  std::printf("%s: %s%s\n", g_failed ? "failed" : "passed", group, name);
  std::fflush(stdout);
  return g_failed;
}

void test_fail() { g_failed = true; }

}  // namespace zu
