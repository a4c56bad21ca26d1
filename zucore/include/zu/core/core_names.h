#pragma once
// Name tables for enumerations and bit-flag sets. An enumeration table holds one
// name per value in value order and ends with "Unknown"; a flag table starts with
// "None" and then names each flag bit from the lowest. Every module declares its
// tables once with the macros below; the generated functions are named after the
// type without "_t" (msgtype_name, msgtype_is_valid, msgtype_from_name).
#include "zu/core/core_string.h"

namespace zu {

struct enumnames_t {
  const string_t* names;  // count values, then "Unknown"
  u32 count;              // number of values (the index of "Unknown")
};

struct flagnames_t {
  const string_t* names;  // "None", then one name per bit
  u32 count;              // number of flag bits
  u32 first_bit;          // value of the flag named names[1]
};

inline bool enumnames_is_valid(const enumnames_t& t, u64 value) { return value < t.count; }
inline const string_t& enumnames_name(const enumnames_t& t, u64 value) {
  return t.names[value < t.count ? value : t.count];
}
u32 enumnames_from_name(const enumnames_t& t, const string_t& name);
const string_t& flagnames_name(const flagnames_t& t, u64 bits);

}  // namespace zu

// Defines PREFIX_is_valid, PREFIX_name and PREFIX_from_name for an enumeration
// from a table of ZU_STR names whose last entry is "Unknown".
#define ZU_ENUM_NAMES(prefix, type, ...)                                                    \
  inline constexpr ::zu::string_t prefix##_names_table[] = {__VA_ARGS__};                   \
  inline constexpr ::zu::enumnames_t prefix##_names{                                        \
      prefix##_names_table, u32(sizeof(prefix##_names_table) / sizeof(::zu::string_t)) - 1}; \
  inline bool prefix##_is_valid(u64 value) { return ::zu::enumnames_is_valid(prefix##_names, value); } \
  inline const ::zu::string_t& prefix##_name(u64 value) {                                   \
    return ::zu::enumnames_name(prefix##_names, value);                                     \
  }                                                                                         \
  inline type prefix##_from_name(const ::zu::string_t& name) {                              \
    return type(::zu::enumnames_from_name(prefix##_names, name));                           \
  }

// Defines PREFIX_name for a bit-flag set from "None" and one name per bit,
// the first naming the bit FIRST_BIT.
#define ZU_FLAG_NAMES(prefix, first_bit, ...)                                               \
  inline constexpr ::zu::string_t prefix##_names_table[] = {__VA_ARGS__};                   \
  inline constexpr ::zu::flagnames_t prefix##_names{                                        \
      prefix##_names_table, u32(sizeof(prefix##_names_table) / sizeof(::zu::string_t)) - 1, \
      first_bit};                                                                           \
  inline const ::zu::string_t& prefix##_name(u64 bits) { return ::zu::flagnames_name(prefix##_names, bits); }
