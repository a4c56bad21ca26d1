// The JSON pairs' check that both sides produced the same values. A difference is
// reported as the path to it ("/performances/3/prices") and what each side holds.
#include "json_same.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace zu::bench {
namespace {

// Pieces of a message joined (the compiler warns, wrongly, about text + string).
std::string join(std::initializer_list<std::string_view> parts) {
  // The pieces are only views. Temporaries such as std::to_string's result live until the caller's
  // whole expression ends, which is long enough for this copy.
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// The table is indexed by the JSONTYPE values, so its order must follow theirs. Any value from 7
// up reads "nothing".
const char* type_name(u32 type) {
  static const char* const names[] = {"string", "number", "object", "array", "true", "false", "null", "nothing"};
  return names[type < 7 ? type : 7];
}

u32 type_of(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType: return JSONTYPE_Null;
    case rapidjson::kFalseType: return JSONTYPE_False;
    case rapidjson::kTrueType: return JSONTYPE_True;
    case rapidjson::kObjectType: return JSONTYPE_Object;
    case rapidjson::kArrayType: return JSONTYPE_Array;
    case rapidjson::kStringType: return JSONTYPE_String;
    // RapidJSON has one type for numbers of every kind, so integers and doubles meet here and are
    // told apart only when their values are compared.
    default: return JSONTYPE_Number;
  }
}

std::string text(const char* p, u64 n) {
  std::string t(1, '"');
  // Shortens only the message, to 40 bytes; the comparisons look at the whole text. The cut may
  // fall inside a multi-byte character.
  t.append(p, n < 40 ? n : 40);
  t += '"';
  return t;
}

std::string number(f64 v) {
  char t[40];
  // 17 significant digits tell any two different doubles apart: 0.1 prints as 0.10000000000000001.
  snprintf(t, sizeof t, "%.17g", v);
  return t;
}

// How many doubles lie between a and b (a and b of the same sign; else "many").
u64 ulps_apart(f64 a, f64 b) {
  // Must come before the sign test, so that 0.0 and -0.0 count as equal.
  if (a == b) return 0;
  if (std::signbit(a) != std::signbit(b)) return ~u64(0);
  s64 x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  // For doubles of one sign the bit patterns, read as integers, grow with the magnitude, so their
  // difference counts the steps between them. 1.0 and the next double above it are 1 apart. With
  // equal signs the subtraction cannot overflow.
  return x > y ? u64(x - y) : u64(y - x);
}

// A place in the document: a member's name or an element's index.
std::string member_path(const char* name, u64 len) { return join({"/", std::string_view(name, len)}); }
std::string element_path(u64 index) { return join({"/", std::to_string(index)}); }

// Integers must match exactly, whatever max_ulps is. Every number then goes through the comparison
// as doubles, where max_ulps applies.
std::string number_difference(const jsonnode_t* n, const rapidjson::Value& v, u64 max_ulps, u64& inexact) {
  if (v.IsInt64()) {
    s64 x = 0;
    if (!jsonnode_signed(n, x) || x != v.GetInt64())
      return join({": ours ", number(jsonnode_double(n)), ", RapidJSON's ", std::to_string(v.GetInt64())});
  } else if (v.IsUint64()) {
    u64 x = 0;
    if (!jsonnode_unsigned(n, x) || x != v.GetUint64())
      return join({": ours ", number(jsonnode_double(n)), ", RapidJSON's ", std::to_string(v.GetUint64())});
  }
  const f64 a = jsonnode_double(n), b = v.GetDouble();
  const u64 apart = ulps_apart(a, b);
  if (apart > max_ulps) return join({": ours ", number(a), ", RapidJSON's ", number(b)});
  // Counts the numbers that differ but are within the tolerance; one beyond it has already been
  // returned as a difference.
  if (apart) ++inexact;
  return {};
}

std::string text_difference(const string_t& s, const char* p, u64 n) {
  // The length is compared first so that memcmp stays within both texts. Zero bytes inside a text
  // are compared like any others.
  if (string_length(s) == n && std::memcmp(string_cstr(s), p, n) == 0) return {};
  return join({": ours ", text(string_cstr(s), string_length(s)), ", RapidJSON's ", text(p, n)});
}

// Values read back from two texts.
std::string value_difference(const rapidjson::Value& a, const rapidjson::Value& b) {
  if (type_of(a) != type_of(b)) return join({": ", type_name(type_of(a)), " against ", type_name(type_of(b))});
  switch (type_of(a)) {
    case JSONTYPE_String:
      if (a.GetStringLength() == b.GetStringLength() &&
          std::memcmp(a.GetString(), b.GetString(), a.GetStringLength()) == 0)
        return {};
      return join(
          {": ", text(a.GetString(), a.GetStringLength()), " against ", text(b.GetString(), b.GetStringLength())});
    case JSONTYPE_Number: {
      // Integers are compared as integers because doubles merge large ones: 9007199254740993 would
      // equal 9007199254740992. Mixed kinds are compared as doubles, so 1 and 1.0 are the same.
      bool same = a.IsInt64() && b.IsInt64()     ? a.GetInt64() == b.GetInt64()
                  : a.IsUint64() && b.IsUint64() ? a.GetUint64() == b.GetUint64()
                                                 : ulps_apart(a.GetDouble(), b.GetDouble()) == 0;
      return same ? std::string() : join({": ", number(a.GetDouble()), " against ", number(b.GetDouble())});
    }
    case JSONTYPE_Object: {
      // With the counts known to be equal, the loop needs to test only x for its end.
      if (a.MemberCount() != b.MemberCount())
        return join({": ", std::to_string(a.MemberCount()), " members against ", std::to_string(b.MemberCount())});
      // Members are paired by position, so the same members in another order are a difference.
      for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y) {
        std::string d = value_difference(x->name, y->name);
        if (d.empty()) d = value_difference(x->value, y->value);
        // The path grows from the inside out as the calls return: ": 1 against 2" becomes "/3: 1
        // against 2", then "/prices/3: 1 against 2".
        if (!d.empty()) return member_path(x->name.GetString(), x->name.GetStringLength()) + d;
      }
      return {};
    }
    case JSONTYPE_Array: {
      if (a.Size() != b.Size())
        return join({": ", std::to_string(a.Size()), " elements against ", std::to_string(b.Size())});
      for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
        std::string d = value_difference(a[i], b[i]);
        if (!d.empty()) return element_path(i) + d;
      }
      return {};
    }
    default: return {};
  }
}

}  // namespace

// Returns an empty string when the values agree, else the first difference found. inexact is added
// to and never reset here, so the caller must set it before the first call.
std::string json_difference(const jsonnode_t* ours, const rapidjson::Value& theirs, u64 max_ulps, u64& inexact) {
  const u32 type = jsonnode_type(ours);
  if (type != type_of(theirs)) return join({": ours ", type_name(type), ", RapidJSON's ", type_name(type_of(theirs))});
  switch (type) {
    case JSONTYPE_String: return text_difference(jsonnode_string(ours), theirs.GetString(), theirs.GetStringLength());
    case JSONTYPE_Number: return number_difference(ours, theirs, max_ulps, inexact);
    case JSONTYPE_Object: {
      auto m = theirs.MemberBegin();
      for (const jsonnode_t* c = jsonnode_next(ours, nullptr); c; c = jsonnode_next(ours, c), ++m) {
        // Tested before m is read, since our object may have more members than theirs.
        if (m == theirs.MemberEnd())
          return member_path(string_cstr(jsonnode_name(c)), string_length(jsonnode_name(c))) + ": ours only";
        std::string d = text_difference(jsonnode_name(c), m->name.GetString(), m->name.GetStringLength());
        if (d.empty()) d = json_difference(c, m->value, max_ulps, inexact);
        if (!d.empty()) return member_path(m->name.GetString(), m->name.GetStringLength()) + d;
      }
      // Our members have run out; if m is not at its end, it names the first one that only
      // RapidJSON has.
      return m == theirs.MemberEnd()
                 ? std::string()
                 : member_path(m->name.GetString(), m->name.GetStringLength()) + ": RapidJSON's only";
    }
    case JSONTYPE_Array: {
      rapidjson::SizeType i = 0;
      for (const jsonnode_t* c = jsonnode_next(ours, nullptr); c; c = jsonnode_next(ours, c), ++i) {
        // The index must be checked before theirs[i], which requires it to be in range.
        if (i == theirs.Size()) return element_path(i) + ": ours only";
        std::string d = json_difference(c, theirs[i], max_ulps, inexact);
        if (!d.empty()) return element_path(i) + d;
      }
      return i == theirs.Size() ? std::string() : element_path(i) + ": RapidJSON's only";
    }
    default: return {};
  }
}

std::string json_text_difference(const std::string& a, const std::string& b) {
  rapidjson::Document x, y;
  // Full precision rounds each number to the nearest double. The faster default may be slightly
  // off, and value_difference allows no distance between doubles.
  x.Parse<rapidjson::kParseFullPrecisionFlag>(a.data(), a.size());
  y.Parse<rapidjson::kParseFullPrecisionFlag>(b.data(), b.size());
  if (x.HasParseError()) return "the first text does not read back";
  if (y.HasParseError()) return "the second text does not read back";
  return value_difference(x, y);
}

}  // namespace zu::bench
