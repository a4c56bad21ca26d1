#pragma once
// What the JSON pairs check once per run, on what their timed sides left: that our
// reader and RapidJSON's read the same values from a text, and that the texts the
// two writers wrote read back as the same values.
#include <rapidjson/document.h>

#include <string>

#include "zu/core/core_json.h"

namespace zu::bench {

// The first difference between our document and RapidJSON's (where it stands and
// what each side holds), empty when both hold the same values in the same order.
// Numbers must be the same double, or lie within `max_ulps` units in the last place
// of each other (RapidJSON's default reading is not always correctly rounded);
// `inexact` counts the numbers that differ within that. Whole numbers must also be
// the same integer on both sides.
std::string json_difference(const jsonnode_t* ours, const rapidjson::Value& theirs, u64 max_ulps, u64& inexact);

// The first difference between the values two texts hold, both read back by
// RapidJSON reading numbers exactly; empty when they are the same. A whole number
// written as an integer and the same value written as a fraction are the same.
std::string json_text_difference(const std::string& a, const std::string& b);

}  // namespace zu::bench
