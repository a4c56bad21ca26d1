// Message builder, validator and JSON-form throughput.
#include <benchmark/benchmark.h>

#include <string>

#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"

using namespace zu;

namespace {

constexpr string_t k_name = ZU_STR("Studio camera 12");

// A typical grid message: a dozen scalar fields, a name, a list and a nested record.
msg_t* build(msgwriter_t& w, const stringarray_t& list) {
  // What is added between a push and its pop belongs to that record. Field i holds i * 1000, so
  // field 12 holds 12000.
  msgwriter_push(w, 1, MSGDATATYPE_Object);
  for (u16 i = 1; i <= 12; ++i) msgwriter_add_u32(w, i, i * 1000u);
  msgwriter_add_str(w, 13, k_name);
  msgwriter_add_astr(w, 14, list);
  msgwriter_push(w, 15, MSGDATATYPE_Object);
  msgwriter_add_f32(w, 16, 0.5f);
  msgwriter_add_u64(w, 17, 0x123456789ull);
  msgwriter_add_bool(w, 18, true);
  msgwriter_pop(w);
  msg_t* msg = nullptr;
  // This pop closes the outer record and hands out the finished message, which lies in the writer
  // and is read before the writer is unlocked.
  msgwriter_pop(w, &msg);
  return msg;
}

struct fixture_t {
  msgwriter_t w;
  stringarray_t list;
  jsonwriter_t jw;
  string_t text;
  fixture_t() {
    msgwriter_init(w);
    jsonwriter_init(jw);
    string_init(text);
    stringarray_init(list);
    stringarray_append(list, ZU_STR("ISO 100"));
    stringarray_append(list, ZU_STR("ISO 200"));
    stringarray_append(list, ZU_STR("ISO 400"));
    // A static initialiser runs once per process, while a fixture is made for each run of each
    // benchmark. Ids 1 to 18 are the ones `build` uses, so each field has a name for the JSON
    // form.
    static bool registered = [] {
      msg_register_id(1, ZU_STR("CameraUpdated"));
      for (u16 i = 1; i <= 18; ++i) {
        std::string name = "field" + std::to_string(i);
        string_t s;
        string_init_const(s, name.c_str());
        msgdata_register_field(i, s);
      }
      return true;
    }();
    (void)registered;
  }
  // The sample message, built in the locked writer.
  msg_t* built() {
    // The lock is left held on return, because callers go on using the message; the destructor
    // releases it unless the caller has done so.
    msgwriter_lock(w);
    return build(w, list);
  }
  ~fixture_t() {
    if (w.is_locked) msgwriter_unlock(w);
    msgwriter_free(w);
    jsonwriter_free(jw);
    string_free(text);
    stringarray_free(list);
  }
};

// The JSON text of a message, into `text`.
void write_json(jsonwriter_t& jw, const msg_t* msg, string_t& text) {
  jsonwriter_lock(jw);
  // The text is taken over before the unlock, while the writer still holds it.
  string_set(text, jsonwriter_write_msg(jw, msg, false));
  jsonwriter_unlock(jw);
}

void BM_MsgBuild(benchmark::State& state) {
  fixture_t f;
  u64 bytes = 0;
  for (auto _ : state) {
    msgwriter_lock(f.w);
    msg_t* msg = build(f.w, f.list);
    bytes += msg->num_bytes;
    msgwriter_unlock(f.w);
  }
  state.SetBytesProcessed(s64(bytes));
}

void BM_MsgValidate(benchmark::State& state) {
  fixture_t f;
  msg_t* msg = f.built();
  for (auto _ : state) benchmark::DoNotOptimize(msg_validate(msg));
  state.SetBytesProcessed(s64(state.iterations()) * msg->num_bytes);
}

void BM_MsgToJson(benchmark::State& state) {
  fixture_t f;
  msg_t* msg = f.built();
  for (auto _ : state) {
    write_json(f.jw, msg, f.text);
    benchmark::DoNotOptimize(string_length(f.text));
  }
}

void BM_MsgFromJson(benchmark::State& state) {
  fixture_t f;
  write_json(f.jw, f.built(), f.text);
  // `built` left the writer locked. The message has been turned into text by now, and the loop
  // takes the lock itself in each round, so it must be released here.
  msgwriter_unlock(f.w);
  const string_t& text = f.text;
  jsondoc_t doc;
  jsondoc_init(doc);
  for (auto _ : state) {
    jsondoc_parse(doc, text);
    msgwriter_lock(f.w);
    benchmark::DoNotOptimize(msgwriter_from_json(f.w, doc));
    msgwriter_unlock(f.w);
  }
  // The rate counts bytes of JSON text read, not bytes of the message built from it.
  state.SetBytesProcessed(s64(state.iterations()) * s64(string_length(text)));
  jsondoc_free(doc);
}

}  // namespace

BENCHMARK(BM_MsgBuild);
BENCHMARK(BM_MsgValidate);
BENCHMARK(BM_MsgToJson);
BENCHMARK(BM_MsgFromJson);
