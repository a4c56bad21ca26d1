// JSON reader and writer throughput.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "zu/core/core_json.h"

using namespace zu;

namespace {

// An options-like document: about a hundred members of every kind, some nesting.
std::string sample_document(bool escaped) {
  std::string t = "{\n";
  for (int i = 0; i < 100; ++i) {
    char head[64];
    snprintf(head, sizeof head, "  \"member%d\": ", i);
    t += head;
    switch (i % 5) {
      case 0: snprintf(head, sizeof head, "%d", i * 1234567), t += head; break;
      case 1: snprintf(head, sizeof head, "-%d.125e-2", i), t += head; break;
      case 2: t += escaped ? "\"caf\\u00e9 \\\"quoted\\\" \\ud83d\\ude00 line\\n\"" : "\"PXM_[S] camera name text\""; break;
      case 3: t += "[1, 2, 3, true, false, null]"; break;
      default: t += "{\"red\": 0.25, \"green\": 1.0, \"blue\": 0, \"alpha\": 1}"; break;
    }
    t += i < 99 ? ",\n" : "\n";
  }
  return t + "}";
}

void parse(benchmark::State& state, bool escaped) {
  std::string text = sample_document(escaped);
  string_t s;
  string_init_const(s, text.c_str());
  jsondoc_t doc;
  jsondoc_init(doc);
  for (auto _ : state) {
    bool ok = jsondoc_parse(doc, s);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(text.size()));
  jsondoc_free(doc);
}

void BM_JsonParse(benchmark::State& state) { parse(state, false); }
void BM_JsonParseEscaped(benchmark::State& state) { parse(state, true); }

void BM_JsonWrite(benchmark::State& state) {
  jsonwriter_t w;
  jsonwriter_init(w);
  string_t names[100];
  std::string texts[100];
  for (int i = 0; i < 100; ++i) {
    texts[i] = "member" + std::to_string(i);
    string_init_const(names[i], texts[i].c_str());
  }
  u64 bytes = 0;
  for (auto _ : state) {
    jsonwriter_lock(w);
    jsonblock_t root;
    jsonwriter_begin(w, JSONTYPE_Object, root, true);
    for (int i = 0; i < 100; ++i) {
      switch (i % 4) {
        case 0: jsonwriter_add_int(w, names[i], i * 1234567); break;
        case 1: jsonwriter_add_float(w, names[i], f32(i) * 0.125f); break;
        case 2: jsonwriter_add_string(w, names[i], ZU_STR("caf\xC3\xA9 \"quoted\" line\n")); break;
        default: {
          jsonblock_t list;
          jsonwriter_begin_named(w, JSONTYPE_Array, list, names[i], false);
          for (int k = 0; k < 3; ++k) jsonwriter_push_int(w, k);
          jsonwriter_end(w);
        }
      }
    }
    bytes += string_length(jsonwriter_end(w));
    jsonwriter_unlock(w);
  }
  state.SetBytesProcessed(s64(bytes));
  jsonwriter_free(w);
}

void BM_JsonEscape(benchmark::State& state) {
  std::string text;
  while (text.size() < 1024) text += "plain text with caf\xC3\xA9, a \"quote\" and a tab\t. ";
  string_t in, out;
  string_init_const(in, text.c_str());
  string_init(out);
  for (auto _ : state) {
    string_clear(out);
    json_append_escaped(out, in);
    benchmark::DoNotOptimize(string_cstr(out));
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(text.size()));
  string_free(out);
}

}  // namespace

BENCHMARK(BM_JsonParse);
BENCHMARK(BM_JsonParseEscaped);
BENCHMARK(BM_JsonWrite);
BENCHMARK(BM_JsonEscape);
