#pragma once
// The contact card a scanned barcode may carry: property names and values in the
// order of the text.
#include "zu/core/core_stringarray.h"

namespace zu {

struct vcard_t {
  stringarray_t names;
  stringarray_t values;  // entry i belongs to names entry i
};

void vcard_init(vcard_t& card);
void vcard_free(vcard_t& card);
void vcard_clear(vcard_t& card);
void vcard_copy(vcard_t& dst, const vcard_t& src);
// Reads "BEGIN:VCARD" ... "END:VCARD"; on false both arrays are empty.
bool vcard_parse(vcard_t& card, const string_t& text);
inline bool vcard_not_empty(const vcard_t& card) { return stringarray_not_empty(card.names); }
// The value of the first property named `name` (ASCII case ignored), or the
// shared empty string.
const string_t& vcard_value(const vcard_t& card, const string_t& name);

}  // namespace zu
