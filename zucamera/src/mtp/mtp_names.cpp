/*
 * Finds the readable name of a numeric PTP code, given the protocol the camera speaks. The public
 * functions each pick one table of the vocabulary by member pointer and share a single lookup,
 * which tries the standard vocabulary before the vendor's. A miss yields "Unknown", so callers can
 * print the result without a check.
 */
#include "mtp/mtp_vocabulary.h"

namespace zu {

namespace {

// Static storage lets the lookups return it by reference.
constexpr string_t kUnknown = ZU_STR("Unknown");

// Indexed by the flag value, so the order matters: flag 2 gives "Enumeration", and flag 8 is past
// the end and gives "Unknown".
constexpr string_t kFormFlags[] = {
    ZU_STR("None"),     ZU_STR("Range"),     ZU_STR("Enumeration"),       ZU_STR("DateTime"),
    ZU_STR("FixedLengthArray"), ZU_STR("RegularExpression"), ZU_STR("ByteArray"), ZU_STR("LongString"),
};

using vocabulary_table_t = codenames_t mtpvocabulary_t::*;

// Standard codes first, whatever the protocol; then the vendor's own codes.
const string_t* vocabulary_find(vocabulary_table_t table, u32 protocol, u32 code) {
  if (const string_t* name = codenames_find(mtpvocabulary_standard.*table, code)) return name;
  if (const mtpvocabulary_t* vendor = mtpvocabulary_vendor(protocol)) return codenames_find(vendor->*table, code);
  return nullptr;
}

const string_t& vocabulary_name(vocabulary_table_t table, u32 protocol, u32 code) {
  const string_t* name = vocabulary_find(table, protocol, code);
  return name ? *name : kUnknown;
}

}  // namespace

const mtpvocabulary_t* mtpvocabulary_vendor(u32 protocol) {
  switch (protocol) {
    case MTPPROTOCOL_Canon: return &mtpvocabulary_canon;
    case MTPPROTOCOL_Fujifilm: return &mtpvocabulary_fujifilm;
    case MTPPROTOCOL_Nikon: return &mtpvocabulary_nikon;
    case MTPPROTOCOL_SonyAlpha: return &mtpvocabulary_sonyalpha;
    case MTPPROTOCOL_SonyUMC: return &mtpvocabulary_sonyumc;
    default: return nullptr;
  }
}

const string_t& mtpoperation_name(u32 protocol, u32 code) {
  return vocabulary_name(&mtpvocabulary_t::operations, protocol, code);
}

const string_t& mtpresponse_name(u32 protocol, u32 code) {
  return vocabulary_name(&mtpvocabulary_t::responses, protocol, code);
}

const string_t& mtpevent_name(u32 protocol, u32 code) {
  return vocabulary_name(&mtpvocabulary_t::events, protocol, code);
}

const string_t& mtpobjectformat_name(u32 protocol, u32 code) {
  return vocabulary_name(&mtpvocabulary_t::objectformats, protocol, code);
}

const string_t& mtpproperty_name(u32 protocol, u32 code) {
  return vocabulary_name(&mtpvocabulary_t::properties, protocol, code);
}

bool mtpproperty_is_known(u32 protocol, u32 code) {
  return vocabulary_find(&mtpvocabulary_t::properties, protocol, code) != nullptr;
}

// Looks in the vendor's table alone, unlike the name lookup. 0xD218 under Fujifilm gives Fujifilm;
// 0xD20D, missing from that table, gives Standard, as does a code no table knows.
mtpprotocol_t mtpproperty_protocol(u32 protocol, u32 code) {
  const mtpvocabulary_t* vendor = mtpvocabulary_vendor(protocol);
  if (vendor && codenames_find(vendor->properties, code)) return mtpprotocol_t(protocol);
  return MTPPROTOCOL_Standard;
}

const string_t& mtpdatatype_name(u32 code) {
  const string_t* name = codenames_find(mtpdatatype_names, code);
  return name ? *name : kUnknown;
}

const string_t& mtpformflag_name(u32 flag) {
  return flag < std::size(kFormFlags) ? kFormFlags[flag] : kUnknown;
}

}  // namespace zu
