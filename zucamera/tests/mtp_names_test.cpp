/*
 * Checks the tables that map MTP codes to names and the public lookups that read them. A lookup
 * takes a protocol and a code, tries the standard vocabulary, then the one belonging to that
 * protocol, and falls back to "Unknown". One test walks the tables entry by entry to prove that
 * the lookups agree with them, while fixed counts and hand-picked cases pin down the contents
 * themselves. The tests read constant tables and leave no state behind, so they can run in any
 * order.
 */
#include <string>

#include "mtp/mtp_vocabulary.h"
#include "zu_test.h"

namespace zu {
namespace {

using MtpNamesTest = test::CoreTest;

using test::str;

// Ties a protocol to the table it must select and the prefix its names must carry. The table walk
// below covers just the vendors listed in kVendors, so a new vendor needs a row there to be
// checked.
struct vendor_t {
  mtpprotocol_t protocol;
  const mtpvocabulary_t* vocabulary;
  const char* prefix;
};

const vendor_t kVendors[] = {
    {MTPPROTOCOL_Canon, &mtpvocabulary_canon, "Canon_"},
    {MTPPROTOCOL_Fujifilm, &mtpvocabulary_fujifilm, "Fujifilm_"},
    {MTPPROTOCOL_Nikon, &mtpvocabulary_nikon, "Nikon_"},
    {MTPPROTOCOL_SonyAlpha, &mtpvocabulary_sonyalpha, "SonyAlpha_"},
    {MTPPROTOCOL_SonyUMC, &mtpvocabulary_sonyumc, "SonyUMC_"},
};

// The expected counts are literals, not derived from the tables, so adding or dropping a code
// fails here until its row is updated.
TEST_F(MtpNamesTest, TablesHoldEveryCode) {
  struct count_t {
    const mtpvocabulary_t* vocabulary;
    u32 operations, responses, events, objectformats, properties;
  };
  // Columns follow count_t. The Nikon row, for example, expects 42 operations, 19 responses, 5
  // events, no object formats and 285 properties.
  const count_t counts[] = {
      {&mtpvocabulary_standard, 36, 44, 18, 73, 67}, {&mtpvocabulary_canon, 95, 1, 24, 5, 121},
      {&mtpvocabulary_fujifilm, 0, 0, 0, 0, 7},      {&mtpvocabulary_nikon, 42, 19, 5, 0, 285},
      {&mtpvocabulary_sonyalpha, 7, 0, 4, 2, 19},    {&mtpvocabulary_sonyumc, 6, 0, 1, 2, 47},
  };
  for (const count_t& c : counts) {
    EXPECT_EQ(c.vocabulary->operations.count, c.operations);
    EXPECT_EQ(c.vocabulary->responses.count, c.responses);
    EXPECT_EQ(c.vocabulary->events.count, c.events);
    EXPECT_EQ(c.vocabulary->objectformats.count, c.objectformats);
    EXPECT_EQ(c.vocabulary->properties.count, c.properties);
  }
  EXPECT_EQ(mtpdatatype_names.count, 22u);
}

// Every vendor name is found through the public lookup under its own protocol,
// carries its vendor prefix and does not collide with a standard code (the
// lookup tries standard codes first).
TEST_F(MtpNamesTest, EveryVendorCodeIsNamedUnderItsProtocol) {
  using lookup_t = const string_t& (*)(u32, u32);
  // Pairs a vocabulary member with the lookup that must read it, so one loop can check each kind
  // of code in the standard and vendor vocabularies alike.
  struct table_t {
    codenames_t mtpvocabulary_t::*table;
    lookup_t lookup;
  };
  const table_t tables[] = {
      {&mtpvocabulary_t::operations, mtpoperation_name}, {&mtpvocabulary_t::responses, mtpresponse_name},
      {&mtpvocabulary_t::events, mtpevent_name},         {&mtpvocabulary_t::objectformats, mtpobjectformat_name},
      {&mtpvocabulary_t::properties, mtpproperty_name},
  };
  for (const table_t& t : tables) {
    const codenames_t& standard = mtpvocabulary_standard.*t.table;
    // Comparing addresses, not text, proves that the lookup returns a reference to the table's own
    // string. The protocol must make no difference for a standard code, even when it is a number
    // without a name, such as 6.
    for (u32 i = 0; i < standard.count; ++i)
      for (u32 protocol : {0u, 3u, 6u, 0xFFFFFFFFu})
        EXPECT_EQ(&t.lookup(protocol, standard.entries[i].code), &standard.entries[i].name);
    for (const vendor_t& v : kVendors) {
      const codenames_t& names = v.vocabulary->*t.table;
      for (u32 i = 0; i < names.count; ++i) {
        const codename_t& e = names.entries[i];
        SCOPED_TRACE(str(e.name));
        EXPECT_EQ(str(t.lookup(v.protocol, e.code)), str(e.name));
        // rfind with position 0 can match only at the start, so 0 means that the prefix is there;
        // a prefix found later in the name would give npos.
        EXPECT_EQ(str(e.name).rfind(v.prefix, 0), 0u);
        // A vendor code that repeated a standard one could not be reached, as the standard name
        // would be returned first.
        EXPECT_EQ(codenames_find(standard, e.code), nullptr);
        EXPECT_EQ(str(t.lookup(MTPPROTOCOL_Standard, e.code)), "Unknown");
      }
    }
  }
}

TEST_F(MtpNamesTest, OneCodeMeansDifferentThingsPerVendor) {
  using lookup_t = const string_t& (*)(u32, u32);
  struct case_t {
    lookup_t lookup;
    u32 protocol;
    u32 code;
    const char* name;
  };
  // Code 0x9201 has a SonyAlpha and a Nikon meaning and none elsewhere. Code 0x11001 shares its
  // low 16 bits with 0x1001, GetDeviceInfo, yet must stay unknown: codes are compared at full
  // width, not cut to 16 bits.
  const case_t cases[] = {
      {mtpoperation_name, MTPPROTOCOL_SonyAlpha, 0x9201, "SonyAlpha_SetPCMode"},
      {mtpoperation_name, MTPPROTOCOL_Nikon, 0x9201, "Nikon_StartLiveView"},
      {mtpoperation_name, MTPPROTOCOL_Standard, 0x9201, "Unknown"},
      {mtpoperation_name, MTPPROTOCOL_Fujifilm, 0x9201, "Unknown"},
      {mtpoperation_name, MTPPROTOCOL_Canon, 0x9201, "Unknown"},
      {mtpoperation_name, MTPPROTOCOL_Canon, 0x90C1, "Unknown"},
      {mtpoperation_name, MTPPROTOCOL_SonyUMC, 0x96FE, "SonyUMC_SDIO_Connect"},
      {mtpoperation_name, 6, 0x1001, "GetDeviceInfo"},
      {mtpoperation_name, MTPPROTOCOL_Nikon, 0x11001, "Unknown"},
      {mtpevent_name, MTPPROTOCOL_Canon, 0xC101, "Canon_RequestGetEvent"},
      {mtpevent_name, MTPPROTOCOL_Nikon, 0xC101, "Nikon_ObjectAddedInSdram"},
      {mtpevent_name, MTPPROTOCOL_SonyAlpha, 0xC101, "Unknown"},
      {mtpevent_name, MTPPROTOCOL_SonyUMC, 0xC204, "SonyUMC_CaptureComplete"},
      {mtpevent_name, MTPPROTOCOL_SonyAlpha, 0xC204, "Unknown"},
      {mtpobjectformat_name, MTPPROTOCOL_Canon, 0xB101, "Canon_CRW"},
      {mtpobjectformat_name, MTPPROTOCOL_SonyAlpha, 0xB101, "SonyAlpha_ARW"},
      {mtpobjectformat_name, MTPPROTOCOL_SonyUMC, 0xB101, "SonyUMC_ARW"},
      {mtpobjectformat_name, MTPPROTOCOL_Nikon, 0xB101, "Unknown"},
      {mtpobjectformat_name, MTPPROTOCOL_Nikon, 0x3801, "EXIF_JPEG"},
      {mtpresponse_name, MTPPROTOCOL_Standard, 0x0001, "TriggerLatchCancelled"},
      {mtpresponse_name, MTPPROTOCOL_SonyUMC, 0x0001, "TriggerLatchCancelled"},
      {mtpresponse_name, 0xFFFFFFFF, 0x0001, "TriggerLatchCancelled"},
      {mtpresponse_name, 7, 0x2001, "OK"},
      {mtpresponse_name, MTPPROTOCOL_Canon, 0xA001, "Unknown"},
      {mtpresponse_name, MTPPROTOCOL_Nikon, 0xA001, "Nikon_Hardware_Error"},
      {mtpresponse_name, MTPPROTOCOL_Canon, 0xA102, "Canon_ObjectNotReady"},
      {mtpresponse_name, MTPPROTOCOL_Nikon, 0x0000, "Unknown"},
      {mtpproperty_name, MTPPROTOCOL_Fujifilm, 0xD018, "Fujifilm_Quality"},
      {mtpproperty_name, MTPPROTOCOL_Nikon, 0xD018, "Nikon_WbTuneIncandescent"},
      {mtpproperty_name, MTPPROTOCOL_Canon, 0xD018, "Unknown"},
      {mtpproperty_name, MTPPROTOCOL_Nikon, 0xD20D, "Nikon_ElectronicFrontCurtainShutter"},
      {mtpproperty_name, MTPPROTOCOL_SonyAlpha, 0xD20D, "SonyAlpha_ShutterSpeed"},
      {mtpproperty_name, MTPPROTOCOL_Canon, 0xDC41, "PersistentUniqueObjectIdentifier"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(str(c.lookup(c.protocol, c.code)), c.name);
  }
}

TEST_F(MtpNamesTest, PropertyOwnership) {
  // An unknown code reports Standard as its owner, just as a standard one does. Under Canon,
  // 0x5007 and 0xD300 both give Standard, and only the known flag tells them apart.
  struct case_t {
    u32 protocol;
    u32 code;
    mtpprotocol_t owner;
    bool known;
  };
  const case_t cases[] = {
      {MTPPROTOCOL_Nikon, 0xD100, MTPPROTOCOL_Nikon, true},
      {MTPPROTOCOL_Canon, 0x5007, MTPPROTOCOL_Standard, true},
      {MTPPROTOCOL_Canon, 0xD300, MTPPROTOCOL_Standard, false},
      {MTPPROTOCOL_Fujifilm, 0xD018, MTPPROTOCOL_Fujifilm, true},
      {MTPPROTOCOL_SonyUMC, 0xD6F2, MTPPROTOCOL_SonyUMC, true},
      {MTPPROTOCOL_SonyAlpha, 0xD6F2, MTPPROTOCOL_Standard, false},
      {MTPPROTOCOL_Standard, 0xD100, MTPPROTOCOL_Standard, false},
      {6, 0xD100, MTPPROTOCOL_Standard, false},
      {6, 0x5001, MTPPROTOCOL_Standard, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.protocol << " " << std::hex << c.code);
    EXPECT_EQ(mtpproperty_protocol(c.protocol, c.code), c.owner);
    EXPECT_EQ(mtpproperty_is_known(c.protocol, c.code), c.known);
    // The name lookup must agree with the known flag: "Unknown" comes back exactly when the flag
    // is false.
    EXPECT_EQ(str(mtpproperty_name(c.protocol, c.code)) != "Unknown", c.known);
  }
}

TEST_F(MtpNamesTest, ProtocolFreeNames) {
  EXPECT_EQ(str(mtpdatatype_name(0x0001)), "INT8");
  EXPECT_EQ(str(mtpdatatype_name(0x400A)), "AUINT128");
  EXPECT_EQ(str(mtpdatatype_name(0x4FFF)), "ASTR");
  EXPECT_EQ(str(mtpdatatype_name(0xFFFF)), "STR");
  EXPECT_EQ(str(mtpdatatype_name(0x0000)), "Unknown");
  EXPECT_EQ(str(mtpdatatype_name(0x000B)), "Unknown");
  EXPECT_EQ(str(mtpformflag_name(0)), "None");
  EXPECT_EQ(str(mtpformflag_name(7)), "LongString");
  // 7 is the last form flag with a name, so 8 tests the first value past the end.
  EXPECT_EQ(str(mtpformflag_name(8)), "Unknown");
  EXPECT_EQ(str(mtpprotocol_name(MTPPROTOCOL_SonyUMC)), "SonyUMC");
  EXPECT_EQ(str(mtpprotocol_name(6)), "Unknown");
  EXPECT_EQ(str(mtpprotocol_name(-1)), "Unknown");
  EXPECT_EQ(str(mtpprotocol_name(u32(-1))), "Unknown");
}

TEST_F(MtpNamesTest, CodeTableSearchEdges) {
  // The entries are in ascending code order. They are static because a constexpr table can hold a
  // pointer only to an object with static storage.
  static constexpr codename_t entries[] = {{1, ZU_STR("a")}, {5, ZU_STR("b")}, {0xFFFFFFFF, ZU_STR("c")}};
  static constexpr codenames_t table = codenames_make(entries);
  EXPECT_EQ(codenames_find(table, 1), &entries[0].name);
  EXPECT_EQ(codenames_find(table, 5), &entries[1].name);
  EXPECT_EQ(codenames_find(table, 0xFFFFFFFF), &entries[2].name);
  // These misses fall before the first entry, in both gaps and just below the last one. The
  // largest u32 is an ordinary code here, not an end marker.
  for (u32 missing : {0u, 2u, 6u, 0xFFFFFFFEu}) EXPECT_EQ(codenames_find(table, missing), nullptr);
  // An empty table has no entries to point to, so the search must return before it reads through
  // the null pointer.
  EXPECT_EQ(codenames_find(codenames_t{nullptr, 0}, 1), nullptr);
}

}  // namespace
}  // namespace zu
