#pragma once
// The code tables behind the PTP name lookups: one vocabulary of five tables per
// protocol. A vendor leaves a table empty when it adds no codes of that kind.
#include "zu/mtp/mtp_names.h"

namespace zu {

struct mtpvocabulary_t {
  codenames_t operations;
  codenames_t responses;
  codenames_t events;
  codenames_t objectformats;
  codenames_t properties;
};

extern const mtpvocabulary_t mtpvocabulary_standard;
extern const mtpvocabulary_t mtpvocabulary_canon;
extern const mtpvocabulary_t mtpvocabulary_fujifilm;
extern const mtpvocabulary_t mtpvocabulary_nikon;
extern const mtpvocabulary_t mtpvocabulary_sonyalpha;
extern const mtpvocabulary_t mtpvocabulary_sonyumc;
extern const codenames_t mtpdatatype_names;

// The vendor vocabulary of a protocol, null for Standard and for values outside 1-5.
const mtpvocabulary_t* mtpvocabulary_vendor(u32 protocol);

}  // namespace zu
