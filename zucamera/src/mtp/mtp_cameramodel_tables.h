#pragma once
// The model identification tables of each make (indexed by make id).
#include "zu/mtp/mtp_cameramodel.h"

namespace zu {

inline constexpr u32 CAMERAMODELRULE_MAX_TOKENS = 3;

// Matches when every listed token (upper case) is one of the model text's tokens.
struct cameramodelrule_t {
  const char* tokens[CAMERAMODELRULE_MAX_TOKENS];  // unused slots null
  cameramodel_t model;
};

struct cameramodelname_t {
  cameramodel_t model;
  // Null: the name is looked for as a substring, ignoring case. Otherwise the
  // name's upper-case token, which must be a whole token of the model text:
  // Canon's R names occur inside other bodies' texts ("R5" in "R50", "R" in
  // anything with an r), and an unknown body must stay unknown.
  const char* whole_token;
};

struct cameramakemodels_t {
  const cameramodelrule_t* rules;
  u32 num_rules;
  const cameramodelname_t* names;
  u32 num_names;
};

extern const cameramakemodels_t cameramake_models[CAMERAMAKE_Unknown];

}  // namespace zu
