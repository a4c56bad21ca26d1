#pragma once
// PTP data type codes and the form flags of a property description.
#include "zu/core/core_types.h"

namespace zu {

// An array type is its element type with bit 0x4000 set. ASTR (a list of strings)
// is this program's own code: PTP has no array of strings, but the values of a
// string property's Enumeration need one.
enum mtpdatatype_t : u32 {
  MTPDATATYPE_INT8 = 0x0001,
  MTPDATATYPE_UINT8 = 0x0002,
  MTPDATATYPE_INT16 = 0x0003,
  MTPDATATYPE_UINT16 = 0x0004,
  MTPDATATYPE_INT32 = 0x0005,
  MTPDATATYPE_UINT32 = 0x0006,
  MTPDATATYPE_INT64 = 0x0007,
  MTPDATATYPE_UINT64 = 0x0008,
  MTPDATATYPE_INT128 = 0x0009,
  MTPDATATYPE_UINT128 = 0x000A,
  MTPDATATYPE_AINT8 = 0x4001,
  MTPDATATYPE_AUINT8 = 0x4002,
  MTPDATATYPE_AINT16 = 0x4003,
  MTPDATATYPE_AUINT16 = 0x4004,
  MTPDATATYPE_AINT32 = 0x4005,
  MTPDATATYPE_AUINT32 = 0x4006,
  MTPDATATYPE_AINT64 = 0x4007,
  MTPDATATYPE_AUINT64 = 0x4008,
  MTPDATATYPE_AINT128 = 0x4009,
  MTPDATATYPE_AUINT128 = 0x400A,
  MTPDATATYPE_ASTR = 0x4FFF,
  MTPDATATYPE_STR = 0xFFFF,
};

enum mtpformflag_t : u32 {
  MTPFORMFLAG_None = 0,
  MTPFORMFLAG_Range = 1,
  MTPFORMFLAG_Enumeration = 2,
  MTPFORMFLAG_DateTime = 3,
  MTPFORMFLAG_FixedLengthArray = 4,
  MTPFORMFLAG_RegularExpression = 5,
  MTPFORMFLAG_ByteArray = 6,
  MTPFORMFLAG_LongString = 7,
};

inline bool mtpdatatype_is_array(u32 type) { return (type & 0x4000) != 0 && type != MTPDATATYPE_STR; }
inline u32 mtpdatatype_to_array(u32 type) {
  if (type == MTPDATATYPE_STR) return MTPDATATYPE_ASTR;
  return type == 0 ? 0 : (type | 0x4000);
}
inline u32 mtpdatatype_from_array(u32 type) {
  if (type == MTPDATATYPE_ASTR) return MTPDATATYPE_STR;
  return type & ~u32(0x4000);
}
// INT8 .. UINT64: the types a value holds as one number.
inline bool mtpdatatype_is_integer(u32 type) { return type >= MTPDATATYPE_INT8 && type <= MTPDATATYPE_UINT64; }
// Byte width of an integer type or of an integer array's elements; 0 for anything else.
u32 mtpdatatype_width(u32 type);

}  // namespace zu
