#pragma once
// Settings values (records under dotted keys) given from outside the program:
// each key can be set by an environment variable named after it, upper case with
// the dots as underscores ("zucamera.num_test_devices" is
// ZUCAMERA_NUM_TEST_DEVICES). A headless run gets simulated cameras this way.
#include "zu/core/core_string.h"

namespace zu {

// Whether the key is one of the settings given from outside (environment, SetConfig).
bool appsettings_is_known(const string_t& key);
// The variable's name for a key.
void appsettings_variable(string_t& out, const string_t& key);
// Sets every known key whose variable is present; returns how many were set.
u32 appsettings_from_environment();

}  // namespace zu
