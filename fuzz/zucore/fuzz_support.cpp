#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"

namespace zu::fuzz {

namespace {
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
  // The scratch stack is made deeper than any walk nests, so no round grows it.
  for (int i = 0; i < 8; ++i) string_push_temp();
  for (int i = 0; i < 8; ++i) string_pop_temp();
}

namespace {

// Lists the live blocks numbered from `first_seq` on, through the allocator's dump.
void print_round_blocks(u32 first_seq) {
  char path[64];
  snprintf(path, sizeof(path), "/tmp/zu_fuzz_blocks_%d.csv", int(getpid()));
  memory_dump(path);
  FILE* f = fopen(path, "r");
  if (!f) return;
  char line[256];
  while (fgets(line, sizeof(line), f))
    if (line[0] >= '0' && line[0] <= '9' && strtoul(line, nullptr, 10) >= first_seq) fputs(line, stderr);
  fclose(f);
  unlink(path);
}

}  // namespace

// The thread's scratch strings keep their storage between uses, and a text set from
// a constant drops it: a round may give one back that the next round makes again.
// Both ends count with the scratch storage released, so that is not a leak.
round_t round_begin() {
  string_release_temps();
  return round_t{memory_live_blocks(), assert_count(), memory_alloc_count()};
}

void round_end(const round_t& r) {
  if (assert_count() != r.asserts) {
    fprintf(stderr, "assertion reported: %s\n", assert_last_text().c_str());
    abort();
  }
  string_release_temps();
  if (memory_live_blocks() > r.blocks) {
    fprintf(stderr, "blocks leaked: %u before, %u after; the round's live blocks (seq, tag, size):\n", r.blocks,
            memory_live_blocks());
    print_round_blocks(r.first_seq);
    abort();
  }
}

bool input_json(jsondoc_t& doc, const uint8_t* data, size_t size) {
  string_t text;
  string_init(text);
  size_t n = size ? strnlen(reinterpret_cast<const char*>(data), size) : 0;
  string_set_n(text, data, n);
  bool ok = jsondoc_parse(doc, text);
  string_free(text);
  return ok;
}

void require_json(const string_t& text, u64 nodes) {
  jsondoc_t doc;
  jsondoc_init(doc);
  if (!jsondoc_parse(doc, text) || (nodes != 0 && jsondoc_num_nodes(doc) != nodes)) {
    fprintf(stderr, "written JSON does not read back:\n%s\n", string_cstr(text));
    abort();
  }
  jsondoc_free(doc);
}

void msg_to_json(const msg_t* msg, bool pretty) {
  jsonwriter_t w;
  jsonwriter_init(w);
  jsonwriter_lock(w);
  const string_t& json = jsonwriter_write_msg(w, msg, pretty);
  if (string_not_empty(json)) require_json(json, 0);
  jsonwriter_unlock(w);
  jsonwriter_free(w);
}

}  // namespace zu::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zu::fuzz::start();
  return 0;
}
