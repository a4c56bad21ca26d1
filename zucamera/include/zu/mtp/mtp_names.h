#pragma once
// Vendor protocols and the names of PTP codes. Vendors reuse the same code ranges
// for different things, so every code that vendors extend is named together with
// the protocol of the camera. Every name is a constant string: never free it.
#include "zu/core/core_names.h"
#include "zu/mtp/mtp_codenames.h"

namespace zu {

enum mtpprotocol_t : u32 {
  MTPPROTOCOL_Standard = 0,
  MTPPROTOCOL_Canon = 1,
  MTPPROTOCOL_Fujifilm = 2,
  MTPPROTOCOL_Nikon = 3,
  MTPPROTOCOL_SonyAlpha = 4,
  MTPPROTOCOL_SonyUMC = 5,
  MTPPROTOCOL_Unknown = 6,
};

ZU_ENUM_NAMES(mtpprotocol, mtpprotocol_t, ZU_STR("Standard"), ZU_STR("Canon"), ZU_STR("Fujifilm"),
              ZU_STR("Nikon"), ZU_STR("SonyAlpha"), ZU_STR("SonyUMC"), ZU_STR("Unknown"))

// Protocol-dependent vocabularies. A standard code is named whatever the protocol
// (also one outside 0-5); a vendor code only under its own vendor's protocol; any
// other code is "Unknown". Codes are compared in full (PTP codes are 16-bit).
const string_t& mtpoperation_name(u32 protocol, u32 code);
const string_t& mtpresponse_name(u32 protocol, u32 code);
const string_t& mtpevent_name(u32 protocol, u32 code);
const string_t& mtpobjectformat_name(u32 protocol, u32 code);
const string_t& mtpproperty_name(u32 protocol, u32 code);

// True when mtpproperty_name gives a name other than "Unknown"; callers that want
// a hexadecimal fallback ask this first and print the code with "%04x".
bool mtpproperty_is_known(u32 protocol, u32 code);

// The protocol whose vocabulary owns a device property code: the given vendor
// protocol (1-5) when the code is one of that vendor's properties, else Standard.
mtpprotocol_t mtpproperty_protocol(u32 protocol, u32 code);

// Protocol-independent vocabularies.
const string_t& mtpdatatype_name(u32 code);
const string_t& mtpformflag_name(u32 flag);

}  // namespace zu
