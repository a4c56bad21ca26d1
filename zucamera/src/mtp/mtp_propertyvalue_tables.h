#pragma once
// The value texts of the properties that have them, per protocol.
#include "zu/mtp/mtp_codenames.h"

namespace zu {

struct mtppropertytexts_t {
  u32 code;           // device property code
  codenames_t texts;  // value -> text
};

struct mtppropertytextset_t {
  const mtppropertytexts_t* properties;
  u32 count;
};

extern const mtppropertytextset_t mtppropertytexts_standard;  // valid for every protocol
extern const mtppropertytextset_t mtppropertytexts_canon;
extern const mtppropertytextset_t mtppropertytexts_nikon;

// The texts of one property in a set, null when it has none.
const codenames_t* mtppropertytextset_find(const mtppropertytextset_t& set, u32 code);

}  // namespace zu
