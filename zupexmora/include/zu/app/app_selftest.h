#pragma once
// The built-in self-test (`--test`): runs the registered test bodies in order and
// prints one line per test. The bodies belong to the code they check, which
// registers them at start-up.
#include "zu/core/core_types.h"

namespace zu {

using selftest_fn = void (*)();

// Registers a body under its group and name; a second registration of the same
// group and name replaces the body.
void selftest_register(const char* group, const char* name, selftest_fn body);
void selftest_clear();
// 1 when at least one test failed, else 0.
int selftest_run();
// True when the test failed.
bool selftest_run_test(const char* group, const char* name, selftest_fn body);
// Marks the running test as failed; the test goes on to its end.
void test_fail();

}  // namespace zu
