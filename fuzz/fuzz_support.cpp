/*
 * Keeps process-wide counts of live blocks and assertions honest around each fuzz input. start()
 * has to run before the first round_begin(), since what it allocates would otherwise count as that
 * round's leak. round_end() compares the counts with the snapshot and aborts on a mismatch, which
 * the fuzzer records as a crash.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_msgregistry.h"

namespace zu::fuzz {

namespace {
// A field's id is its position plus one, so "name" is 1 and "y" is 20; reordering changes which
// field an id in a saved input names.
const char* const k_fields[] = {"name", "count", "ratio", "list", "flag", "inner", "blob", "big", "a", "b",
                                "c", "d", "id", "value", "items", "camera", "photo", "status", "x", "y"};
}

void start() {
  log_set_console(false);
  context_create();
  std::atexit([] { context_destroy(); });
  for (u16 i = 0; i < sizeof(k_fields) / sizeof(k_fields[0]); ++i) {
    string_t s;
    string_init_const(s, k_fields[i]);
    msgdata_register_field(u16(i + 1), s);
  }
  msg_register_id(1, ZU_STR("Shoot"));
  msg_register_id(2, ZU_STR("Status"));
  msgnode_set_name(1, ZU_STR("logic"));
  // Storage that is made once and then kept (a thread's log line and scratch
  // strings) is made here, so a round sees only what an input leaves behind.
  log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "fuzzing %s", "warm-up line that is long enough");
  string_t* t = string_push_temp();
  if (t) string_set_cstr(*t, "warm-up");
  string_pop_temp();
}

round_t round_begin() { return round_t{memory_live_blocks(), assert_count()}; }

void round_end(const round_t& r) {
  if (assert_count() != r.asserts) {
    fprintf(stderr, "assertion reported: %s\n", assert_last_text().c_str());
    abort();
  }
  // Only growth fails: a round may end with fewer blocks than it began with.
  if (memory_live_blocks() > r.blocks) {
    fprintf(stderr, "blocks leaked: %u before, %u after\n", r.blocks, memory_live_blocks());
    abort();
  }
}

void input_string(string_t& s, const uint8_t* data, size_t size) {
  // The input has no terminator, so size bounds the search: the bytes a, b, 0, c give n = 2.
  size_t n = size ? strnlen(reinterpret_cast<const char*>(data), size) : 0;
  string_set_n(s, data, n);
}

}  // namespace zu::fuzz
