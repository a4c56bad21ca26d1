// Outside bytes -> the CR3 box reader and the box-tree check LibRaw's input passes.
// A JPEG the reader finds must lie inside the input and start like one; the check
// must pass every file laid out as the reader expects it to be.
#include <cstdio>
#include <cstdlib>

#include "fuzz_image_support.h"

using namespace zu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  buffer_t bytes = fuzz::input_view(data, size);
  cr3parser_t parser;
  cr3parser_init(parser);
  u64 offset = 0, length = 0;
  if (cr3_find_jpeg(parser, bytes, offset, length)) {
    if (offset > size || length > size - offset || length < 2 || data[offset] != 0xFF || data[offset + 1] != 0xD8) {
      fprintf(stderr, "JPEG at %llu+%llu of %zu bytes\n", static_cast<unsigned long long>(offset),
              static_cast<unsigned long long>(length), size);
      abort();
    }
  }
  for (const cr3box_t* b = array_cbegin(parser.boxes); b != array_cend(parser.boxes); ++b)
    if (b->size > size || b->depth > CR3_MAX_DEPTH) abort();
  bool looks = bmff_looks_like(bytes);
  bool holds = bmff_holds_together(bytes);
  if (holds && !looks) abort();
  cr3parser_free(parser);
  fuzz::round_end(round);
  return 0;
}
