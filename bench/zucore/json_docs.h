#pragma once
// JSON documents for the benchmarks, made here from a fixed seed in the shapes of the
// three documents JSON parsers are usually compared on: a large array of coordinate
// pairs ("canada"), a catalogue of nested objects ("citm") and a feed of strings with
// escapes ("twitter"). Each is about `bytes` long.
#include <cstdint>
#include <string>

namespace zu::bench {

// With `varied`, the coordinates' literals vary in sign and length.
std::string json_doc_canada(uint64_t bytes, bool varied = false);
// The catalogue's events take `events_percent` of its text, and each seat category
// of a performance lists 1 to `max_areas` areas.
std::string json_doc_citm(uint64_t bytes, int events_percent = 30, int max_areas = 6);
std::string json_doc_twitter(uint64_t bytes);

// The sizes of the documents these shapes come from.
constexpr uint64_t JSONDOC_CanadaBytes = 2251051;
constexpr uint64_t JSONDOC_CitmBytes = 1727204;
constexpr uint64_t JSONDOC_TwitterBytes = 631515;

}  // namespace zu::bench
