/*
 * Checks how the manufacturer and model texts a camera reports are turned into a make, a model id
 * and a protocol. The make comes first and selects the rule and name tables that the model text is
 * looked up in, and make and model together then give the protocol. Some tests walk the tables
 * themselves to pin their sizes and their order, and others run literal texts through the lookups.
 * Ids outside the tables are passed in as well, and they must come back as unknown or standard.
 */
#include <string>

#include "mtp/mtp_cameramodel_tables.h"
#include "zu/mtp/mtp_deviceinfo.h"
#include "zu_test.h"

namespace zu {
namespace {

using MtpCameraModelTest = test::CoreTest;

using test::str;

// Callers pass a literal or a std::string that outlives the result, and none of them frees the
// result.
string_t const_text(const char* s) {
  string_t t;
  string_init_const(t, s);
  return t;
}

// Pins the table sizes, so that an entry added or dropped by accident shows up here. Whoever
// changes a table on purpose has to change these numbers too.
TEST_F(MtpCameraModelTest, TablesHoldEveryEntry) {
  EXPECT_EQ(cameramake_names.count, 5u);
  EXPECT_EQ(cameramodel_names.count, 131u);
  // Indexed by make, with CAMERAMAKE_Unknown serving as the number of known makes. If a make were
  // added, its slot here would be zero-filled, and the test would fail until its real counts were
  // entered.
  const u32 rules[CAMERAMAKE_Unknown] = {103, 0, 2, 0, 22};
  // The counts add up to the 131 model names checked above: 54 + 1 + 53 + 1 + 22. A new model
  // therefore raises both its make's count and the total.
  const u32 names[CAMERAMAKE_Unknown] = {54, 1, 53, 1, 22};
  for (u32 make = 0; make < CAMERAMAKE_Unknown; ++make) {
    EXPECT_EQ(cameramake_models[make].num_rules, rules[make]) << make;
    EXPECT_EQ(cameramake_models[make].num_names, names[make]) << make;
  }
}

// Each rule and each name wins for a model text made of exactly its own tokens or
// name: a rule or name placed after a broader one that hides it fails here.
TEST_F(MtpCameraModelTest, NoRuleOrNameIsHiddenByAnEarlierOne) {
  for (u32 make = 0; make < CAMERAMAKE_Unknown; ++make) {
    const cameramakemodels_t& tables = cameramake_models[make];
    // Two of the makes have no rules, so for them this loop does nothing and only the name loop
    // below tests their order.
    for (u32 i = 0; i < tables.num_rules; ++i) {
      std::string joined;
      // Unused token slots are null and skipped. Tokens are joined with one space and no leading
      // space, so two tokens "A" and "B" give "A B".
      for (const char* token : tables.rules[i].tokens)
        if (token) joined += std::string(joined.empty() ? "" : " ") + token;
      const string_t model = const_text(joined.c_str());
      EXPECT_EQ(cameramodel_identify(make, model), tables.rules[i].model) << joined;
    }
    for (u32 i = 0; i < tables.num_names; ++i) {
      const cameramodel_t id = tables.names[i].model;
      // Calls the name lookup directly, so a token rule cannot cover up a badly placed name. The
      // display name of each id has to lead back to that same id.
      EXPECT_EQ(cameramodel_from_string(make, cameramodel_name(id)), id) << str(cameramodel_name(id));
    }
  }
}

// Runs the whole chain for each pair of texts: manufacturer to make, make and model text to id,
// then both ids to the protocol.
TEST_F(MtpCameraModelTest, IdentifiesMakeModelAndProtocol) {
  struct case_t {
    const char* manufacturer;
    const char* model;
    cameramake_t make;
    cameramodel_t model_id;
    mtpprotocol_t protocol;
  };
  // Near misses matter as much as hits. "Canon EOS R50" must not be taken for the R5, nor
  // "ILCE-7RM3A" for a known Alpha body, while the lower-case "canon eos kiss x7i" still matches.
  // The Leica row with "ILCE-7M3" shows that a Sony model text means nothing without the Sony
  // make. An unknown body of a known make keeps that make's protocol.
  const case_t cases[] = {
      // Rebel and Kiss aliases of one body
      {"Canon Inc.", "Canon EOS 2000D", CAMERAMAKE_Canon, CAMERAMODEL_2000D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Rebel T7", CAMERAMAKE_Canon, CAMERAMODEL_2000D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 1500D", CAMERAMAKE_Canon, CAMERAMODEL_2000D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Kiss X90", CAMERAMAKE_Canon, CAMERAMODEL_2000D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Kiss Digital N", CAMERAMAKE_Canon, CAMERAMODEL_350D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Kiss X7i", CAMERAMAKE_Canon, CAMERAMODEL_700D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "canon eos kiss x7i", CAMERAMAKE_Canon, CAMERAMODEL_700D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Kiss X7", CAMERAMAKE_Canon, CAMERAMODEL_100D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 200D II", CAMERAMAKE_Canon, CAMERAMODEL_250D, MTPPROTOCOL_Canon},
      // Mark III before Mark II, 5DS R before 5DS, 60Da before 60D
      {"Canon Inc.", "Canon EOS 5D Mark III", CAMERAMAKE_Canon, CAMERAMODEL_5D_MarkIII, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 5D Mark II", CAMERAMAKE_Canon, CAMERAMODEL_5D_MarkII, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 5D", CAMERAMAKE_Canon, CAMERAMODEL_5D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 5DS R", CAMERAMAKE_Canon, CAMERAMODEL_5DS_R, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 5DS", CAMERAMAKE_Canon, CAMERAMODEL_5DS, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 60Da", CAMERAMAKE_Canon, CAMERAMODEL_60Da, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS 60D", CAMERAMAKE_Canon, CAMERAMODEL_60D, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS-1D X Mark II", CAMERAMAKE_Canon, CAMERAMODEL_1D_X_MarkII, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS-1D X", CAMERAMAKE_Canon, CAMERAMODEL_1D_X, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS-1Ds Mark III", CAMERAMAKE_Canon, CAMERAMODEL_1Ds_MarkIII, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS-1D Mark III", CAMERAMAKE_Canon, CAMERAMODEL_1D_MarkIII, MTPPROTOCOL_Canon},
      // R versus R5; an unknown body stays unknown
      {"Canon Inc.", "Canon EOS R5", CAMERAMAKE_Canon, CAMERAMODEL_R5, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS R", CAMERAMAKE_Canon, CAMERAMODEL_R, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS Ra", CAMERAMAKE_Canon, CAMERAMODEL_Ra, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS R10", CAMERAMAKE_Canon, CAMERAMODEL_R10, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon PowerShot G7 X Mark II", CAMERAMAKE_Canon, CAMERAMODEL_Unknown, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon EOS R50", CAMERAMAKE_Canon, CAMERAMODEL_Unknown, MTPPROTOCOL_Canon},
      {"Canon Inc.", "Canon Digital Camera", CAMERAMAKE_Canon, CAMERAMODEL_Unknown, MTPPROTOCOL_Canon},
      // Nikon: tokens for the second generation, containment for the rest
      {"Nikon Corporation", "Z 6_2", CAMERAMAKE_Nikon, CAMERAMODEL_Z_6_II, MTPPROTOCOL_Nikon},
      {"NIKON CORPORATION", "Z 7_2", CAMERAMAKE_Nikon, CAMERAMODEL_Z_7_II, MTPPROTOCOL_Nikon},
      {"Nikon Corporation", "Z 6", CAMERAMAKE_Nikon, CAMERAMODEL_Z_6, MTPPROTOCOL_Nikon},
      {"Nikon Corporation", "D810A", CAMERAMAKE_Nikon, CAMERAMODEL_D810A, MTPPROTOCOL_Nikon},
      {"Nikon Corporation", "D810", CAMERAMAKE_Nikon, CAMERAMODEL_D810, MTPPROTOCOL_Nikon},
      {"Nikon Corporation", "D3300", CAMERAMAKE_Nikon, CAMERAMODEL_D3300, MTPPROTOCOL_Nikon},
      {"Nikon Corporation", "D3", CAMERAMAKE_Nikon, CAMERAMODEL_D3, MTPPROTOCOL_Nikon},
      // Sony: Alpha bodies and the UMC body with its own protocol
      {"Sony Corporation", "ILCE-7M3", CAMERAMAKE_Sony, CAMERAMODEL_a7_III, MTPPROTOCOL_SonyAlpha},
      {"Sony Corporation", "ILCE-7", CAMERAMAKE_Sony, CAMERAMODEL_a7, MTPPROTOCOL_SonyAlpha},
      {"Sony Corporation", "ILCE-7RM4", CAMERAMAKE_Sony, CAMERAMODEL_a7R_IV, MTPPROTOCOL_SonyAlpha},
      {"Sony Corporation", "ILCE-7RM3A", CAMERAMAKE_Sony, CAMERAMODEL_Unknown, MTPPROTOCOL_SonyAlpha},
      {"Sony Corporation", "UMC-R10C", CAMERAMAKE_Sony, CAMERAMODEL_UMC_R10C, MTPPROTOCOL_SonyUMC},
      {"Sony Corporation", "ZV-E10", CAMERAMAKE_Sony, CAMERAMODEL_ZV_E10, MTPPROTOCOL_SonyAlpha},
      // the other makes
      {"FUJIFILM", "X-T2", CAMERAMAKE_Fujifilm, CAMERAMODEL_X_T2, MTPPROTOCOL_Fujifilm},
      {"FUJIFILM", "X-T3", CAMERAMAKE_Fujifilm, CAMERAMODEL_Unknown, MTPPROTOCOL_Fujifilm},
      {"RICOH IMAGING COMPANY, LTD.", "RICOH THETA S", CAMERAMAKE_Ricoh, CAMERAMODEL_Theta_S,
       MTPPROTOCOL_Standard},
      {"Leica Camera AG", "LEICA SL2", CAMERAMAKE_Unknown, CAMERAMODEL_Unknown, MTPPROTOCOL_Standard},
      {"Leica Camera AG", "ILCE-7M3", CAMERAMAKE_Unknown, CAMERAMODEL_Unknown, MTPPROTOCOL_Standard},
      {"", "", CAMERAMAKE_Unknown, CAMERAMODEL_Unknown, MTPPROTOCOL_Standard},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.manufacturer) + " / " + c.model);
    const cameramake_t make = cameramake_from_manufacturer(const_text(c.manufacturer));
    // Uses the make just found, not the expected one, so the steps are tested as they depend on
    // each other.
    const cameramodel_t model = cameramodel_identify(make, const_text(c.model));
    EXPECT_EQ(make, c.make);
    // Compared by name so that a failure prints readable models instead of numbers.
    EXPECT_EQ(str(cameramodel_name(model)), str(cameramodel_name(c.model_id)));
    EXPECT_EQ(cameramake_protocol(make, model), c.protocol);
  }
}

// The same lookups, started from the strings held in a device info.
TEST_F(MtpCameraModelTest, IdentifiesFromTheDeviceInfo) {
  mtpdeviceinfo_t info;
  mtpdeviceinfo_init(info);
  string_set_cstr(info.manufacturer, "Canon Inc.");
  string_set_cstr(info.model, "Canon EOS Kiss X90");
  const cameramake_t make = mtpdeviceinfo_make(info);
  EXPECT_EQ(make, CAMERAMAKE_Canon);
  EXPECT_EQ(mtpdeviceinfo_model(info, make), CAMERAMODEL_2000D);
  // The make argument decides, not the manufacturer text in info: the same Canon strings give no
  // model under the unknown make.
  EXPECT_EQ(mtpdeviceinfo_model(info, CAMERAMAKE_Unknown), CAMERAMODEL_Unknown);
  mtpdeviceinfo_free(info);
}

// Calls the single steps directly, including with makes and ids that lie outside the tables.
TEST_F(MtpCameraModelTest, ContainmentAndProtocolOnTheirOwn) {
  // The text here is the display name, not the "ILCE-" text that a Sony body reports.
  EXPECT_EQ(cameramodel_from_string(CAMERAMAKE_Sony, const_text("a7R III")), CAMERAMODEL_a7R_III);
  EXPECT_EQ(cameramodel_from_string(CAMERAMAKE_Canon, const_text("EOS R")), CAMERAMODEL_R);
  EXPECT_EQ(cameramodel_from_string(CAMERAMAKE_Canon, const_text("PowerShot G7 X Mark II")), CAMERAMODEL_Unknown);
  EXPECT_EQ(cameramodel_from_string(CAMERAMAKE_Unknown, const_text("5D")), CAMERAMODEL_Unknown);
  // A make beyond the tables must be caught before it is used as an index. The next line does the
  // same for the rule lookup with the largest u32.
  EXPECT_EQ(cameramodel_from_string(99, const_text("5D")), CAMERAMODEL_Unknown);
  EXPECT_EQ(cameramodel_identify(u32(-1), const_text("Canon EOS R5")), CAMERAMODEL_Unknown);

  // The UMC body changes the protocol only under the Sony make. With another make the same model
  // id has no effect.
  EXPECT_EQ(cameramake_protocol(CAMERAMAKE_Canon, CAMERAMODEL_UMC_R10C), MTPPROTOCOL_Canon);
  EXPECT_EQ(cameramake_protocol(CAMERAMAKE_Nikon, CAMERAMODEL_UMC_R10C), MTPPROTOCOL_Nikon);
  EXPECT_EQ(cameramake_protocol(CAMERAMAKE_Sony, CAMERAMODEL_Unknown), MTPPROTOCOL_SonyAlpha);
  EXPECT_EQ(cameramake_protocol(7, 0), MTPPROTOCOL_Standard);

  EXPECT_EQ(str(cameramake_name(CAMERAMAKE_Sony)), "Sony");
  EXPECT_EQ(str(cameramake_name(6)), "Unknown");
  // Valid ids run from 0 to 130, one for each of the 131 names, so 131 is the first one rejected.
  EXPECT_TRUE(cameramodel_is_valid(130));
  EXPECT_FALSE(cameramodel_is_valid(131));
  EXPECT_FALSE(cameramodel_is_valid(u32(-1)));
  EXPECT_EQ(str(cameramodel_name(CAMERAMODEL_ZV_E10)), "ZV-E10");
  EXPECT_EQ(str(cameramodel_name(132)), "Unknown");
}

}  // namespace
}  // namespace zu
