// JSON reader and writer throughput, and the same work by RapidJSON in the same
// iterations: each paired benchmark reports ours, RapidJSON's and their ratio
// (above 1 when ours is faster).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "json_docs.h"
#include "zu/core/core_context.h"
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

// Paired runs ----------------------------------------------------------------------

// The calling thread's processor time in seconds (user and system): on a shared
// machine the two sides are then not charged for time other processes took.
f64 thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

// Times `ours` and `theirs` one after the other in every iteration, the side going
// first alternating (the one that goes second finds the caches the first left), and
// reports both rates over `bytes` of document and their ratio.
template <class Ours, class Theirs>
void run_pair(benchmark::State& state, u64 bytes, Ours&& ours, Theirs&& theirs) {
  f64 t_ours = 0, t_theirs = 0;
  bool ours_first = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool ours_now = (side == 0) == ours_first;
      f64 t0 = thread_seconds();
      ours_now ? ours() : theirs();
      (ours_now ? t_ours : t_theirs) += thread_seconds() - t0;
    }
    ours_first = !ours_first;
  }
  f64 total = f64(bytes) * f64(state.iterations());
  state.counters["ours_MB/s"] = total / t_ours / 1e6;
  state.counters["rapidjson_MB/s"] = total / t_theirs / 1e6;
  state.counters["ratio"] = t_theirs / t_ours;
  state.counters["doc_KB"] = f64(bytes) / 1e3;
}

enum shape_t { SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter };

// Documents are made once per shape and size.
const std::string& document(shape_t shape, u64 bytes) {
  static std::map<std::pair<int, u64>, std::string> made;
  std::string& t = made[{int(shape), bytes}];
  if (t.empty()) {
    if (shape == SHAPE_Canada) t = bench::json_doc_canada(bytes);
    if (shape == SHAPE_Citm) t = bench::json_doc_citm(bytes);
    if (shape == SHAPE_Twitter) t = bench::json_doc_twitter(bytes);
  }
  return t;
}

u64 natural_size(shape_t shape) {
  return shape == SHAPE_Canada ? bench::JSONDOC_CanadaBytes
         : shape == SHAPE_Citm ? bench::JSONDOC_CitmBytes
                               : bench::JSONDOC_TwitterBytes;
}

// A document as text for RapidJSON, and as a string and a document of ours.
struct subject_t {
  const std::string& text;
  string_t s;
  jsondoc_t doc;
  subject_t(shape_t shape, u64 bytes) : text(document(shape, bytes)) {
    string_init_const_n(s, text.data(), text.size());
    jsondoc_init(doc);
  }
  ~subject_t() { jsondoc_free(doc); }
};

// RapidJSON in the mode ours works in: the text copied into memory kept between
// parses and parsed there in place, with its default flags. (Its exact number
// reading, kParseFullPrecisionFlag, costs it a second pass over every number while
// parsing; ours rounds every number exactly while parsing, and the pair that reads
// the numbers, BM_JsonParseAndReadNumbersPair, times RapidJSON both ways.)
template <unsigned Flags = rapidjson::kParseDefaultFlags>
void rapidjson_parse(rapidjson::Document& d, const std::string& text, std::vector<char>& copy) {
  copy.assign(text.begin(), text.end());
  copy.push_back(0);
  d.ParseInsitu<Flags>(copy.data());
}

// Our document is kept across parses, as callers that read many texts keep theirs;
// RapidJSON's is made per parse, as its documentation shows.
void parse_pair(benchmark::State& state, shape_t shape, u64 bytes) {
  subject_t x(shape, bytes);
  const std::string& text = x.text;
  jsondoc_t& doc = x.doc;
  const string_t& s = x.s;
  bool ok = jsondoc_parse(doc, s);
  std::vector<char> copy;
  rapidjson::Document check;
  rapidjson_parse(check, text, copy);
  if (!ok || check.HasParseError()) state.SkipWithError("the document does not parse");
  run_pair(
      state, text.size(), [&] { benchmark::DoNotOptimize(jsondoc_parse(doc, s)); },
      [&] {
        rapidjson::Document d;
        rapidjson_parse(d, text, copy);
        benchmark::DoNotOptimize(d.HasParseError());
      });
}

void BM_JsonParsePair(benchmark::State& state) {
  shape_t shape = shape_t(state.range(0));
  parse_pair(state, shape, natural_size(shape));
}

// A document of ours made per parse too, as a caller reading one file does.
void BM_JsonParseFreshPair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  const std::string& text = x.text;
  run_pair(
      state, text.size(),
      [&] {
        jsondoc_t doc;
        jsondoc_init(doc);
        benchmark::DoNotOptimize(jsondoc_parse(doc, x.s));
        jsondoc_free(doc);
      },
      [&] {
        std::vector<char> copy;
        rapidjson::Document d;
        rapidjson_parse(d, text, copy);
        benchmark::DoNotOptimize(d.HasParseError());
      });
}

// Parse speed by document size, for the flat-rate check.
void BM_JsonParseBySize(benchmark::State& state) { parse_pair(state, shape_t(state.range(0)), u64(state.range(1))); }

// Parse, then read every number as a double (both sides convert them while parsing;
// ours rounds them exactly and converts only the longest literals when asked).
f64 sum_numbers(const jsonnode_t* n) {
  if (jsonnode_type(n) == JSONTYPE_Number) return jsonnode_double(n);
  f64 sum = 0;
  for (const jsonnode_t* c = jsonnode_next(n, nullptr); c; c = jsonnode_next(n, c)) sum += sum_numbers(c);
  return sum;
}

f64 sum_numbers(const rapidjson::Value& v) {
  if (v.IsNumber()) return v.GetDouble();
  f64 sum = 0;
  if (v.IsArray())
    for (const rapidjson::Value& e : v.GetArray()) sum += sum_numbers(e);
  if (v.IsObject())
    for (const auto& m : v.GetObject()) sum += sum_numbers(m.value);
  return sum;
}

// Both sides parse and then read every number as a double: RapidJSON with its
// default flags (range(1) 0: numbers read while parsing, at times one unit off in
// the last place) or with exact reading (1: kParseFullPrecisionFlag); ours reads
// exactly either way.
template <unsigned Flags>
void parse_and_read(benchmark::State& state, subject_t& x) {
  const std::string& text = x.text;
  std::vector<char> copy;
  run_pair(
      state, text.size(),
      [&] {
        jsondoc_parse(x.doc, x.s);
        benchmark::DoNotOptimize(sum_numbers(jsondoc_root(x.doc)));
      },
      [&] {
        rapidjson::Document d;
        rapidjson_parse<Flags>(d, text, copy);
        benchmark::DoNotOptimize(sum_numbers(d));
      });
}

void BM_JsonParseAndReadNumbersPair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  if (state.range(1))
    parse_and_read<rapidjson::kParseFullPrecisionFlag>(state, x);
  else
    parse_and_read<rapidjson::kParseDefaultFlags>(state, x);
}

// A parsed document as the calls that write it, so the timed loop measures the
// writer and not the reading of our document (RapidJSON's holds ready values).
// Whole numbers are written as integers, others as doubles in their shortest
// round-trip form, as RapidJSON's Writer writes the same values.
struct writeop_t {
  u32 type;  // JSONTYPE_, or JSONTYPE_Unknown for the end of a block
  bool named;
  string_t name;
  string_t text;
  s64 integer;
  f64 real;
  bool is_whole;
};

void record(std::vector<writeop_t>& ops, const jsonnode_t* n, bool named) {
  writeop_t op{jsonnode_type(n), named, jsonnode_name(n), jsonnode_string(n), 0, 0, false};
  if (op.type == JSONTYPE_Number) {
    op.is_whole = jsonnode_signed(n, op.integer);
    op.real = jsonnode_double(n);
  }
  ops.push_back(op);
  if (op.type != JSONTYPE_Object && op.type != JSONTYPE_Array) return;
  for (const jsonnode_t* c = jsonnode_next(n, nullptr); c; c = jsonnode_next(n, c))
    record(ops, c, op.type == JSONTYPE_Object);
  ops.push_back(writeop_t{JSONTYPE_Unknown, false, ZU_STR(""), ZU_STR(""), 0, 0, false});
}

u64 replay(jsonwriter_t& w, const std::vector<writeop_t>& ops, std::vector<jsonblock_t>& blocks) {
  u64 depth = 0;
  u64 length = 0;
  jsonwriter_lock(w);
  for (const writeop_t& op : ops) {
    const string_t* name = op.named ? &op.name : nullptr;
    switch (op.type) {
      case JSONTYPE_String: name ? jsonwriter_add_string(w, *name, op.text) : jsonwriter_push_string(w, op.text); break;
      case JSONTYPE_Number:
        if (op.is_whole)
          name ? jsonwriter_add_int(w, *name, op.integer) : jsonwriter_push_int(w, op.integer);
        else
          name ? jsonwriter_add_double(w, *name, op.real) : jsonwriter_push_double(w, op.real);
        break;
      case JSONTYPE_True: name ? jsonwriter_add_bool(w, *name, true) : jsonwriter_push_bool(w, true); break;
      case JSONTYPE_False: name ? jsonwriter_add_bool(w, *name, false) : jsonwriter_push_bool(w, false); break;
      case JSONTYPE_Null: name ? jsonwriter_add_null(w, *name) : jsonwriter_push_null(w); break;
      case JSONTYPE_Object:
      case JSONTYPE_Array:
        jsonwriter_begin_named(w, op.type, blocks[depth++], name ? *name : string_empty(), false);
        break;
      default:
        --depth;
        length = string_length(jsonwriter_end(w));
        break;
    }
  }
  jsonwriter_unlock(w);
  return length;
}

// RapidJSON's Writer checking that every string is UTF-8, as ours does (ours writes
// U+FFFD for a byte that is not; RapidJSON stops the document).
using rapidjson_writer_t = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                             rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

void BM_JsonWritePair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  const std::string& text = x.text;
  jsondoc_parse(x.doc, x.s);
  std::vector<writeop_t> ops;
  record(ops, jsondoc_root(x.doc), false);
  std::vector<jsonblock_t> blocks(JSON_MAX_DEPTH);
  std::vector<char> copy;
  rapidjson::Document d;
  rapidjson_parse(d, text, copy);
  {
    rapidjson::StringBuffer out;
    rapidjson_writer_t writer(out);
    if (!d.Accept(writer)) state.SkipWithError("RapidJSON does not write the document");
  }
  jsonwriter_t w;
  jsonwriter_init(w);
  u64 ours_bytes = 0, theirs_bytes = 0;
  run_pair(
      state, text.size(), [&] { ours_bytes = replay(w, ops, blocks); },
      [&] {
        rapidjson::StringBuffer out;
        rapidjson_writer_t writer(out);
        d.Accept(writer);
        theirs_bytes = out.GetSize();
      });
  state.counters["ours_out_KB"] = f64(ours_bytes) / 1e3;
  state.counters["rapidjson_out_KB"] = f64(theirs_bytes) / 1e3;
  jsonwriter_free(w);
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgName("canada0_citm1_twitter2");
  for (int s : {SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter}) b->Arg(s);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"shape", "bytes"});
  for (int s : {SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter})
    for (s64 n : {s64(10000), s64(100000), s64(1000000), s64(10000000), s64(100000000)}) b->Args({s, n});
}

}  // namespace

BENCHMARK(BM_JsonParsePair)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseFreshPair)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseAndReadNumbersPair)
    ->ArgNames({"shape", "exact"})
    ->ArgsProduct({{SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWritePair)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseBySize)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse);
BENCHMARK(BM_JsonParseEscaped);
BENCHMARK(BM_JsonWrite);
BENCHMARK(BM_JsonEscape);
