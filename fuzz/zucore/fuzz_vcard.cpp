// Outside text (a scanned barcode) -> vCard properties. A card that parses has a
// non-empty value for every name, names of letters, digits and '-', the first value
// of each name found again by name in any case, and copies that read the same.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "fuzz_support.h"
#include "zu/core/core_vcard.h"

using namespace zu;

namespace {

void check(const uint8_t* data, size_t size);

// The storage string arrays keep between calls on a thread is made by a first card.
void warm_up() {
  static bool done = [] {
    static const char card[] = "BEGIN:VCARD\nN:Doe\nEND:VCARD";
    check(reinterpret_cast<const uint8_t*>(card), sizeof card - 1);
    return true;
  }();
  (void)done;
}

void check(const uint8_t* data, size_t size) {
  string_t text;
  string_init(text);
  // Texts end at their first NUL.
  string_set_n(text, data, size ? strnlen(reinterpret_cast<const char*>(data), size) : 0);
  vcard_t card;
  vcard_init(card);
  if (vcard_parse(card, text)) {
    u64 n = stringarray_size(card.names);
    if (n != stringarray_size(card.values)) abort();
    vcard_t copy;
    vcard_init(copy);
    vcard_copy(copy, card);
    string_t upper;
    string_init(upper);
    for (u64 i = 0; i < n; ++i) {
      const string_t& name = stringarray_get(card.names, i);
      if (string_is_empty(name) || string_is_empty(stringarray_get(card.values, i))) abort();
      const char* s = string_cstr(name);
      u64 len = string_length(name);
      char up[256];
      if (len >= sizeof up) len = sizeof up - 1;
      for (u64 k = 0; k < string_length(name); ++k) {
        if (!std::isalnum(static_cast<unsigned char>(s[k])) && s[k] != '-') abort();
        if (k < len) up[k] = char(std::toupper(static_cast<unsigned char>(s[k])));
      }
      if (len != string_length(name)) continue;
      // The first property of that name answers, whatever the case asked with.
      string_set_n(upper, up, len);
      u64 j = 0;
      while (strcasecmp(string_cstr(stringarray_get(card.names, j)), s) != 0) ++j;
      if (!string_eq(vcard_value(copy, upper), stringarray_get(card.values, j))) abort();
    }
    string_free(upper);
    vcard_free(copy);
  } else if (vcard_not_empty(card) || stringarray_size(card.values) != 0) {
    abort();
  }
  vcard_free(card);
  string_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  warm_up();
  fuzz::round_t round = fuzz::round_begin();
  check(data, size);
  fuzz::round_end(round);
  return 0;
}
