/*
 * Works out a camera's make, model and protocol from the texts it reports about itself. The make
 * comes first, since it selects the tables for the model. Identification tries the token rules of
 * that make and falls back to its name list, and in both the first match in table order wins. The
 * protocol then follows from the make, with the model deciding only for Sony.
 */
#include "zu/mtp/mtp_cameramodel.h"

#include <string_view>

#include "mtp/mtp_cameramodel_tables.h"
#include "zu/mtp/mtp_deviceinfo.h"

namespace zu {

namespace {

bool is_model_separator(char c) { return c == ' ' || c == '-' || c == '_' || c == ',' || c == '.' || c == '\t'; }

// Done by hand so that the locale has no say and bytes beyond ASCII pass through unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Equal when the token, its ASCII letters upper-cased, is `upper`.
bool token_equals(std::string_view token, std::string_view upper) {
  if (token.size() != upper.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (ascii_upper(token[i]) != upper[i]) return false;
  return true;
}

// Whether one of the model text's tokens is `upper`. Tokens are read in place, so
// matching allocates nothing.
bool has_token(std::string_view model, std::string_view upper) {
  size_t i = 0;
  while (i < model.size()) {
    while (i < model.size() && is_model_separator(model[i])) ++i;
    const size_t start = i;
    while (i < model.size() && !is_model_separator(model[i])) ++i;
    // Text that ends in separators leaves an empty token here, which the first test skips. "EOS
    // R50" gives EOS and R50, so a search for R5 fails.
    if (i > start && token_equals(model.substr(start, i - start), upper)) return true;
  }
  return false;
}

// The tokens may stand in any order and with others between them. Null slots are skipped, so a
// rule with no tokens at all would match every text.
bool rule_matches(const cameramodelrule_t& rule, std::string_view model) {
  for (const char* token : rule.tokens)
    if (token && !has_token(model, token)) return false;
  return true;
}

// The view borrows the string's storage, so the string must outlive it and stay unchanged.
std::string_view string_view_of(const string_t& s) { return {string_cstr(s), size_t(string_length(s))}; }

}  // namespace

cameramake_t cameramake_from_manufacturer(const string_t& manufacturer) {
  // Makes are tried in id order and the first name contained in the text wins.
  for (u32 make = 0; make <= CAMERAMAKE_Unknown; ++make)
    if (string_icontains(manufacturer, cameramake_name(make))) return cameramake_t(make);
  return CAMERAMAKE_Unknown;
}

cameramake_t mtpdeviceinfo_make(const mtpdeviceinfo_t& info) { return cameramake_from_manufacturer(info.manufacturer); }

cameramodel_t cameramodel_from_string(u32 make, const string_t& model) {
  // Also protects the table lookup below, which has no entry for the unknown make.
  if (make >= CAMERAMAKE_Unknown) return CAMERAMODEL_Unknown;
  const cameramakemodels_t& tables = cameramake_models[make];
  for (u32 i = 0; i < tables.num_names; ++i) {
    const cameramodelname_t& entry = tables.names[i];
    // As the first hit ends the search, a name that contains another one has to stand before it in
    // the table when matched as a substring.
    const bool found = entry.whole_token ? has_token(string_view_of(model), entry.whole_token)
                                         : string_icontains(model, cameramodel_name(entry.model));
    if (found) return entry.model;
  }
  return CAMERAMODEL_Unknown;
}

cameramodel_t cameramodel_identify(u32 make, const string_t& model) {
  // An unknown make skips the rules, and cameramodel_from_string then returns the unknown model.
  if (make < CAMERAMAKE_Unknown) {
    const cameramakemodels_t& tables = cameramake_models[make];
    const std::string_view text = string_view_of(model);
    for (u32 i = 0; i < tables.num_rules; ++i)
      if (rule_matches(tables.rules[i], text)) return tables.rules[i].model;
  }
  return cameramodel_from_string(make, model);
}

cameramodel_t mtpdeviceinfo_model(const mtpdeviceinfo_t& info, u32 make) {
  return cameramodel_identify(make, info.model);
}

mtpprotocol_t cameramake_protocol(u32 make, u32 model) {
  switch (make) {
    case CAMERAMAKE_Canon: return MTPPROTOCOL_Canon;
    case CAMERAMAKE_Fujifilm: return MTPPROTOCOL_Fujifilm;
    case CAMERAMAKE_Nikon: return MTPPROTOCOL_Nikon;
    case CAMERAMAKE_Sony: return model == CAMERAMODEL_UMC_R10C ? MTPPROTOCOL_SonyUMC : MTPPROTOCOL_SonyAlpha;
    default: return MTPPROTOCOL_Standard;
  }
}

}  // namespace zu
