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
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "../bench_turns.h"
#include "json_docs.h"
#include "json_same.h"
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

// The calling thread's page faults so far: new memory shows as faults.
u64 thread_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u64(u.ru_minflt + u.ru_majflt);
}

// Times `ours` and `theirs` one after the other in every iteration, the side going
// first alternating (the one that goes second finds the caches the first left), and
// reports both rates over `bytes` of document, their ratio and each side's page
// faults per run. Each side runs once before, untimed, so that memory a side keeps
// is made outside the timed runs on both. Then `differ` looks at what the last runs
// left and names the first difference between the sides' results: any stops the
// benchmark with an error.
template <class Ours, class Theirs, class Differ>
void run_pair(benchmark::State& state, u64 bytes, Ours&& ours, Theirs&& theirs, Differ&& differ) {
  ours();
  theirs();
  f64 seconds[2] = {0, 0};
  u64 faults[2] = {0, 0};
  bool ours_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (turn == 0) == ours_first ? 0 : 1;
      const u64 f0 = thread_faults();
      const f64 t0 = thread_seconds();
      side == 0 ? ours() : theirs();
      seconds[side] += thread_seconds() - t0;
      faults[side] += thread_faults() - f0;
    }
    ours_first = !ours_first;
  }
  const std::string difference = differ();
  if (!difference.empty()) {
    const std::string message = std::string("the two sides differ") + (difference[0] == '/' ? " at " : "") + difference;
    fprintf(stderr, "%s\n", message.c_str());
    state.SkipWithError(message.c_str());
    return;
  }
  const f64 runs = f64(state.iterations());
  const f64 total = f64(bytes) * runs;
  state.counters["ours_MB/s"] = total / seconds[0] / 1e6;
  state.counters["rapidjson_MB/s"] = total / seconds[1] / 1e6;
  state.counters["ratio"] = seconds[1] / seconds[0];
  state.counters["ours_faults"] = f64(faults[0]) / runs;
  state.counters["rapidjson_faults"] = f64(faults[1]) / runs;
  state.counters["doc_KB"] = f64(bytes) / 1e3;
}

enum shape_t { SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter };

// The same text without the blanks between its tokens.
std::string compact(const std::string& text) {
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size())
        out += text[++i];
      else if (c == '"')
        in_string = false;
    } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      out += c;
      in_string = c == '"';
    }
  }
  return out;
}

// Documents are made once per shape and size. To see how the ratios depend on the
// documents' make-up: ZU_BENCH_JSON_COMPACT=1 takes their blanks out,
// ZU_BENCH_CANADA_VARIED=1 varies the coordinates' signs and lengths, and
// ZU_BENCH_CITM_EVENTS (percent of the text, 30) and ZU_BENCH_CITM_AREAS (most areas
// of a seat category, 6) change the catalogue's proportions.
const std::string& document(shape_t shape, u64 bytes) {
  static std::map<std::pair<int, u64>, std::string> made;
  std::string& t = made[{int(shape), bytes}];
  if (t.empty()) {
    if (shape == SHAPE_Canada) t = bench::json_doc_canada(bytes, env_int("ZU_BENCH_CANADA_VARIED", 0) != 0);
    if (shape == SHAPE_Citm)
      t = bench::json_doc_citm(bytes, env_int("ZU_BENCH_CITM_EVENTS", 30), env_int("ZU_BENCH_CITM_AREAS", 6));
    if (shape == SHAPE_Twitter) t = bench::json_doc_twitter(bytes);
    if (env_int("ZU_BENCH_JSON_COMPACT", 0)) t = compact(t);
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

// RapidJSON in the mode ours works in: the text copied into memory and parsed there
// in place (ParseInsitu), with its default flags or, with kParseFullPrecisionFlag,
// reading every number exactly as ours does (a second pass over each number).
template <unsigned Flags = rapidjson::kParseDefaultFlags, class Document>
void rapidjson_parse(Document& d, const std::string& text, std::vector<char>& copy) {
  copy.assign(text.begin(), text.end());
  copy.push_back(0);
  d.template ParseInsitu<Flags>(copy.data());
}

// RapidJSON keeping its memory between parses, as ours keeps its text copy and node
// blocks: the copy, and its values and parse stack in pools over buffers made once
// (its documented way to parse without allocating), emptied before each parse. The
// buffers are sized by a first parse of the same text.
template <unsigned Flags>
struct rapidjson_kept_t {
  using pool_t = rapidjson::MemoryPoolAllocator<>;
  using document_t = rapidjson::GenericDocument<rapidjson::UTF8<>, pool_t, pool_t>;
  std::vector<char> copy, value_memory, stack_memory;
  std::optional<pool_t> values, stack;
  std::optional<document_t> d;
  size_t capacity = 0;

  explicit rapidjson_kept_t(const std::string& text) {
    pool_t probe_values, probe_stack;
    document_t probe(&probe_values, 1024, &probe_stack);
    rapidjson_parse<Flags>(probe, text, copy);
    value_memory.resize(probe_values.Size() + 4096);
    stack_memory.resize(2 * probe_stack.Size() + 4096);
    values.emplace(value_memory.data(), value_memory.size());
    stack.emplace(stack_memory.data(), stack_memory.size());
    d.emplace(&*values, 1024, &*stack);
    capacity = values->Capacity() + stack->Capacity();
  }
  void parse(const std::string& text) {
    values->Clear();
    stack->Clear();
    rapidjson_parse<Flags>(*d, text, copy);
  }
  // Memory taken beyond the kept buffers would make this side's policy another.
  bool kept_its_memory() const { return values->Capacity() + stack->Capacity() == capacity; }
};

// Our document and RapidJSON's after a parse: the first difference between their
// values (numbers within max_ulps); `inexact` counts the numbers RapidJSON read
// otherwise than ours within that.
std::string parse_difference(const jsondoc_t& doc, const rapidjson::Document::ValueType& theirs, bool theirs_failed,
                             u64 max_ulps, u64* inexact = nullptr) {
  if (!jsondoc_root(doc)) return ": ours did not parse the text";
  if (theirs_failed) return ": RapidJSON did not parse the text";
  u64 count = 0;
  std::string d = bench::json_difference(jsondoc_root(doc), theirs, max_ulps, count);
  if (inexact) *inexact = count;
  return d;
}

// Both sides keep their memory between parses, as a caller that reads many texts.
void parse_pair(benchmark::State& state, shape_t shape, u64 bytes) {
  subject_t x(shape, bytes);
  rapidjson_kept_t<rapidjson::kParseDefaultFlags> theirs(x.text);
  run_pair(
      state, x.text.size(), [&] { jsondoc_parse(x.doc, x.s); }, [&] { theirs.parse(x.text); },
      [&] {
        if (!theirs.kept_its_memory()) return std::string(": RapidJSON took memory beyond its kept buffers");
        // RapidJSON's default reading is within 3 units in the last place.
        return parse_difference(x.doc, *theirs.d, theirs.d->HasParseError(), 3);
      });
}

void BM_JsonParsePair(benchmark::State& state) {
  shape_t shape = shape_t(state.range(0));
  parse_pair(state, shape, natural_size(shape));
}

// Both sides make their document per parse and free it, as a caller reading one
// file does (the one made last is freed at the start of the next run, so that the
// check finds it).
void BM_JsonParseFreshPair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  struct rapidjson_fresh_t {
    std::vector<char> copy;
    rapidjson::Document d;
  };
  std::optional<rapidjson_fresh_t> theirs;
  bool made = false;
  jsondoc_t doc;
  run_pair(
      state, x.text.size(),
      [&] {
        if (made) jsondoc_free(doc);
        jsondoc_init(doc);
        made = true;
        jsondoc_parse(doc, x.s);
      },
      [&] {
        theirs.reset();
        theirs.emplace();
        rapidjson_parse(theirs->d, x.text, theirs->copy);
      },
      [&] {
        if (!made || !theirs) return std::string();
        return parse_difference(doc, theirs->d, theirs->d.HasParseError(), 3);
      });
  if (made) jsondoc_free(doc);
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

// Both sides parse, keeping their memory as in BM_JsonParsePair, and then read every
// number as a double: RapidJSON with its default flags (range(1) 0: numbers read
// while parsing, at times a unit or more off in the last place) or with exact
// reading (1: kParseFullPrecisionFlag); ours reads exactly either way. The check
// holds RapidJSON's exact reading to the same doubles as ours, and counts the
// numbers its default reading gives otherwise (`rapidjson_inexact`).
template <unsigned Flags>
void parse_and_read(benchmark::State& state, subject_t& x) {
  constexpr bool exact = (Flags & rapidjson::kParseFullPrecisionFlag) != 0;
  rapidjson_kept_t<Flags> theirs(x.text);
  f64 ours_sum = 0, theirs_sum = 0;
  u64 inexact = 0;
  run_pair(
      state, x.text.size(),
      [&] {
        jsondoc_parse(x.doc, x.s);
        ours_sum = sum_numbers(jsondoc_root(x.doc));
        benchmark::DoNotOptimize(ours_sum);
      },
      [&] {
        theirs.parse(x.text);
        theirs_sum = sum_numbers(*theirs.d);
        benchmark::DoNotOptimize(theirs_sum);
      },
      [&] {
        if (!theirs.kept_its_memory()) return std::string(": RapidJSON took memory beyond its kept buffers");
        std::string d = parse_difference(x.doc, *theirs.d, theirs.d->HasParseError(), exact ? 0 : 3, &inexact);
        if (d.empty() && exact && ours_sum != theirs_sum) d = ": the sums of the numbers read differ";
        return d;
      });
  state.counters["rapidjson_inexact"] = f64(inexact);
}

void BM_JsonParseAndReadNumbersPair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  if (state.range(1))
    parse_and_read<rapidjson::kParseFullPrecisionFlag>(state, x);
  else
    parse_and_read<rapidjson::kParseDefaultFlags>(state, x);
}

// A parsed document as the calls that write it, so the timed loop measures the
// writers and not the reading of either document: both sides replay this one list.
// Whole numbers are written as integers, others as doubles in their shortest
// round-trip form, on both sides. Each side takes the texts in its own form.
struct writeop_t {
  u32 type;    // JSONTYPE_, or JSONTYPE_Unknown for the end of a block
  u32 closes;  // the end of a block: its type
  bool named;
  bool is_whole;
  string_t name;  // ours
  string_t text;
  const char* name_chars;  // RapidJSON's
  const char* text_chars;
  u32 name_length;
  u32 text_length;
  s64 integer;
  f64 real;
};

writeop_t make_op(u32 type, bool named, const string_t& name, const string_t& text) {
  return writeop_t{type,
                   JSONTYPE_Unknown,
                   named,
                   false,
                   name,
                   text,
                   string_cstr(name),
                   string_cstr(text),
                   u32(string_length(name)),
                   u32(string_length(text)),
                   0,
                   0};
}

void record(std::vector<writeop_t>& ops, const jsonnode_t* n, bool named) {
  writeop_t op = make_op(jsonnode_type(n), named, jsonnode_name(n), jsonnode_string(n));
  if (op.type == JSONTYPE_Number) {
    op.is_whole = jsonnode_signed(n, op.integer);
    op.real = jsonnode_double(n);
  }
  ops.push_back(op);
  if (op.type != JSONTYPE_Object && op.type != JSONTYPE_Array) return;
  for (const jsonnode_t* c = jsonnode_next(n, nullptr); c; c = jsonnode_next(n, c))
    record(ops, c, op.type == JSONTYPE_Object);
  writeop_t end = make_op(JSONTYPE_Unknown, false, string_empty(), string_empty());
  end.closes = op.type;
  ops.push_back(end);
}

// Writes the list with our writer and leaves the writer locked, its text valid until
// the next replay.
void replay(jsonwriter_t& w, const std::vector<writeop_t>& ops, std::vector<jsonblock_t>& blocks) {
  u64 depth = 0;
  if (w.is_locked) jsonwriter_unlock(w);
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
        jsonwriter_end(w);
        break;
    }
  }
}

// The same list with RapidJSON's Writer.
template <class Writer>
void replay(Writer& w, const std::vector<writeop_t>& ops) {
  for (const writeop_t& op : ops) {
    if (op.named) w.Key(op.name_chars, op.name_length);
    switch (op.type) {
      case JSONTYPE_String: w.String(op.text_chars, op.text_length); break;
      case JSONTYPE_Number: op.is_whole ? w.Int64(op.integer) : w.Double(op.real); break;
      case JSONTYPE_True: w.Bool(true); break;
      case JSONTYPE_False: w.Bool(false); break;
      case JSONTYPE_Null: w.Null(); break;
      case JSONTYPE_Object: w.StartObject(); break;
      case JSONTYPE_Array: w.StartArray(); break;
      default: op.closes == JSONTYPE_Object ? w.EndObject() : w.EndArray(); break;
    }
  }
}

// RapidJSON's Writer checking that every string is UTF-8, as ours does (ours writes
// U+FFFD for a byte that is not; RapidJSON stops the document).
using rapidjson_writer_t = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                             rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// Both writers replay the list; with range(1) 0 each keeps its output's memory from
// one text to the next (ours its writer, RapidJSON its StringBuffer and Writer), with
// 1 each lets its output's memory go and grows it anew for every text. The texts must read back as the same values,
// and as the document's own.
void BM_JsonWritePair(benchmark::State& state) {
  subject_t x(shape_t(state.range(0)), natural_size(shape_t(state.range(0))));
  const bool new_memory = state.range(1) != 0;
  if (!jsondoc_parse(x.doc, x.s)) {
    state.SkipWithError("the document does not parse");
    return;
  }
  std::vector<writeop_t> ops;
  record(ops, jsondoc_root(x.doc), false);
  std::vector<jsonblock_t> blocks(JSON_MAX_DEPTH);
  jsonwriter_t w;
  jsonwriter_init(w);
  rapidjson::StringBuffer out;
  rapidjson_writer_t writer(out);
  run_pair(
      state, x.text.size(),
      [&] {
        if (new_memory) {
          jsonwriter_free(w);
          jsonwriter_init(w);
        }
        replay(w, ops, blocks);
      },
      [&] {
        out.Clear();
        // An empty buffer gives its memory back and grows it again from the start.
        if (new_memory) out.ShrinkToFit();
        writer.Reset(out);
        replay(writer, ops);
      },
      [&] {
        if (!writer.IsComplete()) return std::string(": RapidJSON did not write the whole document");
        const std::string ours(string_cstr(w.output), string_length(w.output));
        const std::string theirs(out.GetString(), out.GetSize());
        state.counters["ours_out_KB"] = f64(ours.size()) / 1e3;
        state.counters["rapidjson_out_KB"] = f64(theirs.size()) / 1e3;
        std::string d = bench::json_text_difference(ours, theirs);
        if (d.empty()) d = bench::json_text_difference(theirs, x.text);
        return d;
      });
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
BENCHMARK(BM_JsonWritePair)
    ->ArgNames({"shape", "new_memory"})
    ->ArgsProduct({{SHAPE_Canada, SHAPE_Citm, SHAPE_Twitter}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseBySize)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse);
BENCHMARK(BM_JsonParseEscaped);
BENCHMARK(BM_JsonWrite);
BENCHMARK(BM_JsonEscape);
