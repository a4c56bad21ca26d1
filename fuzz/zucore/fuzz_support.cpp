#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  if (memory_live_blocks() > r.blocks) {
    fprintf(stderr, "blocks leaked: %u before, %u after\n", r.blocks, memory_live_blocks());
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
