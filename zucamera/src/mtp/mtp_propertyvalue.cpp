/*
 * Turns the numeric value of a camera property into text for display. The lookup goes from the
 * property code to its list of texts, then from the value to one text, trying the standard set
 * before the maker's own. Values without a text are shown as plain numbers.
 */
#include "zu/mtp/mtp_propertyvalue.h"

#include "mtp/mtp_propertyvalue_tables.h"
#include "zu/mtp/mtp_value.h"

namespace zu {

namespace {

// Null means either that the set lacks the property or that its list lacks the value. The value is
// compared as unsigned, so -1 is looked up as 0xFFFFFFFF.
const string_t* textset_find(const mtppropertytextset_t& set, u32 code, s32 value) {
  const codenames_t* texts = mtppropertytextset_find(set, code);
  return texts ? codenames_find(*texts, u32(value)) : nullptr;
}

}  // namespace

// Scans in order, so the first row with the code wins and rows need no sorting.
const codenames_t* mtppropertytextset_find(const mtppropertytextset_t& set, u32 code) {
  for (u32 i = 0; i < set.count; ++i)
    if (set.properties[i].code == code) return &set.properties[i].texts;
  return nullptr;
}

const string_t* mtppropertyvalue_text(u32 protocol, u32 code, s32 value) {
  // Also serves vendor protocols: code 0x500A with value 0x8010 gives "AF Single" for Canon and
  // Nikon too. If the standard set has no text for the value, the vendor set is still tried.
  if (const string_t* text = textset_find(mtppropertytexts_standard, code, value)) return text;
  switch (protocol) {
    case MTPPROTOCOL_Canon: return textset_find(mtppropertytexts_canon, code, value);
    case MTPPROTOCOL_Nikon: return textset_find(mtppropertytexts_nikon, code, value);
    default: return nullptr;
  }
}

void mtppropertyvalue_int_str(u32 protocol, u32 code, s32 value, string_t& text) {
  if (const string_t* known = mtppropertyvalue_text(protocol, code, value))
    string_set(text, *known);
  else
    string_printf(text, "%d", value);
}

// Replaces the content of text. Arrays are not spelled out and show as "[]"; any other type that
// is not a string goes through mtpvalue_to_int.
void mtppropertyvalue_str(u32 protocol, u32 code, const mtpvalue_t& value, string_t& text) {
  if (value.type == MTPDATATYPE_STR)
    string_set(text, value.str);
  else if (mtpdatatype_is_array(value.type))
    string_set_cstr(text, "[]");
  else
    mtppropertyvalue_int_str(protocol, code, mtpvalue_to_int(value), text);
}

}  // namespace zu
