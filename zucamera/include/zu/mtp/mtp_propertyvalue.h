#pragma once
// Texts of device property values as the operator sees them. Five standard
// properties have texts for every protocol, some Canon and Nikon properties only
// under their own protocol; every other value is shown as its decimal number.
#include "zu/mtp/mtp_names.h"

namespace zu {

struct mtpvalue_t;

// Replaces `text` with the text of `value`: a string value as it is, an array
// value "[]", a number through the tables or as "%d".
void mtppropertyvalue_str(u32 protocol, u32 code, const mtpvalue_t& value, string_t& text);

// Replaces `text` with the table text of an integer value, or its decimal number.
void mtppropertyvalue_int_str(u32 protocol, u32 code, s32 value, string_t& text);

// The table text of an integer value (standard tables first), null when none.
const string_t* mtppropertyvalue_text(u32 protocol, u32 code, s32 value);

}  // namespace zu
