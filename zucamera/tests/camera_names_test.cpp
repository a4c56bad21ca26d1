/*
 * Tests the tables that turn message ids, field ids and enumeration values into names and back. An
 * id table covers one block of consecutive ids that may contain gaps, and register_all passes its
 * assigned entries to the message layer, where JSON keys are looked up. Enumerations count up from
 * 0 and use their count as the answer for a name they do not know, while update flags give a name
 * to single bits. The expected names and numbers are spelled out here, so a change to a table
 * needs the same change in these lists.
 */
#include <set>
#include <string>
#include <vector>

#include "zu/camera/camera_ag.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"
#include "zu_test.h"

namespace zu {
namespace {

using CameraNamesTest = test::CoreTest;

using test::str;

// Enters the names of all four tables into the field and message registries. Tests that look names
// up through msgdata_field_* or msg_id_* call this first, and calling it again is allowed.
void register_all() {
  camerafield_register();
  gridfield_register();
  gridmsg_register();
  transportmsg_register();
}

struct idtable_t {
  const char* label;
  const idnames_t* table;
  // The block runs from first to last, both included; assigned counts the ids in it that have a
  // name, so it is smaller than the block where there are gaps.
  u32 first, last, assigned;
  bool is_field;
};

// Grid fields span 34 ids with 30 assigned, which leaves 4 gaps. Grid messages span 61 with 59
// assigned, the gaps being 2034 and 2043. The other two blocks are full.
const idtable_t kIdTables[] = {
    {"camera fields", &camerafield_names, 1000, 1125, 126, true},
    {"grid fields", &gridfield_names, 2000, 2033, 30, true},
    {"grid messages", &gridmsg_names, 2000, 2060, 59, false},
    {"transport messages", &transportmsg_names, 1000, 1001, 2, false},
};

TEST_F(CameraNamesTest, IdTablesSpanTheirBlocksWithTheirGaps) {
  for (const idtable_t& t : kIdTables) {
    SCOPED_TRACE(t.label);
    EXPECT_EQ(t.table->first, t.first);
    // The name list has a slot for gaps too, so its count is the width of the block: 2033 - 2000 +
    // 1 = 34 for the grid fields.
    EXPECT_EQ(t.table->names.count, t.last - t.first + 1);
    EXPECT_EQ(idnames_num_assigned(*t.table), t.assigned);
    std::set<std::string> seen;
    for (u32 id = t.first; id <= t.last; ++id) {
      // Gaps share the name "Unknown", so a second one would be taken for a doubled name.
      if (!idnames_is_assigned(*t.table, id)) continue;
      const std::string name = str(idnames_name(*t.table, id));
      EXPECT_TRUE(seen.insert(name).second) << "doubled name " << name;
      EXPECT_NE(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
      EXPECT_EQ(name.find(' '), std::string::npos) << name;
    }
    // The ids just outside each end and the largest 64-bit value must all fall back to "Unknown"
    // and not index past the names.
    EXPECT_EQ(str(idnames_name(*t.table, t.first - 1)), "Unknown");
    EXPECT_EQ(str(idnames_name(*t.table, t.last + 1)), "Unknown");
    EXPECT_EQ(str(idnames_name(*t.table, u64(-1))), "Unknown");
  }
}

TEST_F(CameraNamesTest, IdsNameTheirEntries) {
  struct row_t {
    // Each row brings its own lookup function, because the same number means different things in
    // different tables: 2000 is both a field and a message.
    const string_t& (*name)(u64);
    u64 id;
    const char* expected;
  };
  // The rows probe the two ends of the blocks, the ids just past them, and the neighbours of the
  // gaps, where an entry left out or added would shift the names that follow.
  const row_t rows[] = {
      {camerafield_name, 999, "Unknown"},
      {camerafield_name, 1000, "CameraInfo"},
      {camerafield_name, 1044, "CameraLiveviewImage"},
      {camerafield_name, 1077, "CameraMetadataTimestamp"},
      {camerafield_name, 1103, "InternalPinID"},
      {camerafield_name, 1107, "CameraLiveviewFocusIsSupported"},
      {camerafield_name, 1125, "CameraTriggerInterval"},
      {camerafield_name, 1126, "Unknown"},
      {transportmsg_name, 1000, "DownloadInternal"},
      {transportmsg_name, 1001, "LatchInternal"},
      {transportmsg_name, 1002, "Unknown"},
      {gridfield_name, 2000, "NetworkTimestamp"},
      {gridfield_name, 2021, "NodeInfo"},
      {gridfield_name, 2022, "Unknown"},
      {gridfield_name, 2025, "Unknown"},
      {gridfield_name, 2026, "NodeDiskSpace"},
      {gridfield_name, 2033, "DeleteFiles"},
      {gridfield_name, 2034, "Unknown"},
      {gridmsg_name, 2000, "NetworkDiscovery"},
      {gridmsg_name, 2033, "TransferPhoto"},
      {gridmsg_name, 2034, "Unknown"},
      {gridmsg_name, 2035, "LiveviewFPS"},
      {gridmsg_name, 2042, "RelayCustomText"},
      {gridmsg_name, 2043, "Unknown"},
      {gridmsg_name, 2044, "IncrementProperty"},
      {gridmsg_name, 2060, "CancelTrigger"},
      {gridmsg_name, 2061, "Unknown"},
  };
  for (const row_t& r : rows) EXPECT_EQ(str(r.name(r.id)), r.expected) << r.id;
  // The constants must agree with the tables' positions. A value inserted in only one of them
  // would pair later constants with the wrong names.
  EXPECT_EQ(u32(CAMERAFIELD_CameraTriggerInterval), 1125u);
  EXPECT_EQ(u32(GRIDFIELD_NodeDiskSpace), 2026u);
  EXPECT_EQ(u32(GRIDMSG_LiveviewFPS), 2035u);
  EXPECT_EQ(u32(GRIDMSG_CancelTrigger), 2060u);
}

TEST_F(CameraNamesTest, RegisteredNamesMapBothWaysAndGapsStayUnregistered) {
  register_all();
  for (const idtable_t& t : kIdTables) {
    SCOPED_TRACE(t.label);
    for (u32 id = t.first; id <= t.last; ++id) {
      const string_t& registered = t.is_field ? msgdata_field_name(u16(id)) : msg_id_name(u16(id));
      if (!idnames_is_assigned(*t.table, id)) {
        // A gap is empty in the registry, although its own table answers "Unknown" for it.
        EXPECT_TRUE(string_is_empty(registered)) << id;
        continue;
      }
      EXPECT_EQ(str(registered), str(idnames_name(*t.table, id)));
      const u16 back = t.is_field ? msgdata_field_by_name(registered) : msg_id_by_name(registered);
      EXPECT_EQ(back, id);
    }
  }
  // 0 is the answer for a name that is not registered. Had the gaps been registered, "Unknown"
  // would find one of them.
  EXPECT_EQ(msgdata_field_by_name(ZU_STR("Unknown")), 0u);
  EXPECT_EQ(msg_id_by_name(ZU_STR("Unknown")), 0u);
  // Field and message ids are separate spaces: 2000 is both.
  EXPECT_EQ(str(msgdata_field_name(2000)), "NetworkTimestamp");
  EXPECT_EQ(str(msg_id_name(2000)), "NetworkDiscovery");
  register_all();  // a second start-up reports nothing
}

TEST_F(CameraNamesTest, AJsonKeyUnknownNeverBecomesAField) {
  register_all();
  jsondoc_t doc;
  jsondoc_init(doc);
  // One key is a registered field and the other is the text the tables use for gaps, which must
  // not turn into a field id.
  ASSERT_TRUE(jsondoc_parse(doc, ZU_STR("{\"msg_type\":\"Event\",\"msg_id\":\"NetworkDiscovery\","
                                        "\"NetworkTimestamp\":7,\"Unknown\":5}")));
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  const msg_t* msg = msgwriter_from_json(w, doc);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg_id(msg), GRIDMSG_NetworkDiscovery);
  u32 n = 0;
  // Passing nullptr yields the first field, and a null result ends the walk.
  for (const msgdata_t* c = msgdata_next(msg_data(msg), nullptr); c; c = msgdata_next(msg_data(msg), c)) {
    EXPECT_EQ(msgdata_field(c), GRIDFIELD_NetworkTimestamp);
    n++;
  }
  // Exactly one field shows both that the known key was kept and that "Unknown" was dropped.
  EXPECT_EQ(n, 1u);
  msgwriter_unlock(w);
  msgwriter_free(w);
  jsondoc_free(doc);
}

struct enumtable_t {
  const char* label;
  const enumnames_t* table;
  // The position in this list is the enumeration value, so the order matters as much as the
  // spelling.
  std::vector<const char*> names;
};

TEST_F(CameraNamesTest, EnumerationsNameEveryValueAndReadNamesBack) {
  const enumtable_t tables[] = {
      {"camera selection", &cameraselectionmode_names, {"None", "Single", "Group", "Multiple", "All"}},
      {"photo selection", &photoselectionmode_names, {"None", "Single", "Multiple", "All"}},
      {"node selection", &nodeselectionmode_names, {"None", "Single", "Multiple", "All"}},
      {"camera status", &camerastatus_names, {"Absent", "Lost", "Disconnected", "Ready", "Busy", "Error"}},
      {"photo location", &photolocation_names, {"Orphaned", "Deleted", "Camera", "Local Disk"}},
      {"property type",
       &camerapropertytype_names,
       {"Aperture", "ShutterSpeed", "ISO", "Exposure", "Quality", "ProgramMode", "MeteringMode", "FocusMode",
        "DriveMode", "WhiteBalance", "ColourTemperature", "Storage", "MirrorLockup", "PixelShiftMode"}},
      {"focus step", &liveviewfocusstep_names, {"Near1", "Near2", "Near3", "Far1", "Far2", "Far3"}},
      {"power source", &camerapowersource_names, {"AC", "Battery"}},
      {"power zoom", &camerapowerzoomdirection_names, {"Tele1", "Tele2", "Tele3", "Wide1", "Wide2", "Wide3"}},
      {"shutter button", &camerashutterbuttonstate_names, {"Off", "Half", "Full"}},
      {"storage", &camerastorage_names, {"Card", "Disk", "Both"}},
      {"network mode", &gridnetworkmode_names, {"P2P", "Master", "Slave"}},
      {"node status", &gridnodestatus_names, {"Disconnected", "Pending", "Ready", "Busy", "Error", "Removed"}},
      {"transfer mode", &gridtransfermode_names, {"None", "All", "JPEG"}},
      {"transfer status", &gridtransferstatus_names, {"None", "IsPending", "InProgress", "Complete"}},
      {"transport type", &transporttype_names, {"USB", "WPD", "Test"}},
  };
  for (const enumtable_t& t : tables) {
    SCOPED_TRACE(t.label);
    const u32 count = u32(t.names.size());
    ASSERT_EQ(t.table->count, count);
    for (u32 v = 0; v < count; ++v) {
      EXPECT_EQ(str(enumnames_name(*t.table, v)), t.names[v]);
      // Reading a name back ignores case, so "SHUTTERSPEED" and "shutterspeed" both give 1.
      std::string upper = t.names[v], lower = t.names[v];
      for (char& c : upper) c = char(toupper(c));
      for (char& c : lower) c = char(tolower(c));
      EXPECT_EQ(enumnames_from_name(*t.table, test::text_t(upper)), v) << upper;
      EXPECT_EQ(enumnames_from_name(*t.table, test::text_t(lower)), v) << lower;
    }
    EXPECT_EQ(str(enumnames_name(*t.table, count)), "Unknown");
    // This is what a negative enumeration value becomes when widened to 64 bits.
    EXPECT_EQ(str(enumnames_name(*t.table, u64(s64(-1)))), "Unknown");
    // A name that cannot be read gives the count, one past the last value: 6 for camera status,
    // whose values run from 0 to 5. "Unknown" and the empty text are treated the same way.
    EXPECT_EQ(enumnames_from_name(*t.table, ZU_STR("Unknown")), count);
    EXPECT_EQ(enumnames_from_name(*t.table, ZU_STR("nonsense")), count);
    EXPECT_EQ(enumnames_from_name(*t.table, ZU_STR("")), count);
  }
  // The generated functions are the ones callers use.
  EXPECT_EQ(camerastatus_from_name(ZU_STR("READY")), CAMERASTATUS_Ready);
  EXPECT_EQ(str(camerastatus_name(s32(-1))), "Unknown");
  EXPECT_EQ(photolocation_from_name(ZU_STR("local disk")), PHOTOLOCATION_LocalDisk);
  // The space belongs to the name: the spelling of the constant, without it, is not recognised.
  EXPECT_EQ(photolocation_from_name(ZU_STR("LocalDisk")), PHOTOLOCATION_Unknown);
  EXPECT_EQ(cameraselectionmode_from_name(ZU_STR("Unknown")), CAMERASELECTION_Unknown);
  EXPECT_EQ(camerastorage_from_name(ZU_STR("both")), CAMERASTORAGE_Both);
  // There are 14 property types, so 13 is the last valid value.
  EXPECT_TRUE(camerapropertytype_is_valid(13));
  EXPECT_FALSE(camerapropertytype_is_valid(14));
}

TEST_F(CameraNamesTest, UpdateFlagSetsNameOnlySingleBits) {
  const char* bits[] = {"DeviceAttached", "DeviceDetached", "DeviceFailed",  "Status",         "Metadata",
                        "DeviceInfo",     "PropertyValue",  "PropertyRange", "Power",          "DateTime",
                        "Capture",        "Autofocus",      "LiveviewImage", "LiveviewStatus", "Video",
                        "Bulb",           "MirrorLockup",   "MemoryCard",    "PendingEvent",   "PendingDownload",
                        "Photo",          "TaskComplete",   "ShutterButton", "PowerZoom"};
  ASSERT_EQ(cameraupdateflag_names.count, 24u);
  // Entry k names bit k, so the last one, PowerZoom at k = 23, is 0x800000.
  for (u32 k = 0; k < 24; ++k) EXPECT_EQ(str(cameraupdateflag_name(1u << k)), bits[k]);
  EXPECT_EQ(u32(CAMERAUPDATEFLAG_PowerZoom), 0x800000u);
  // None of these is a single known bit: 0 has none, 0x18 joins Status (0x8) and Metadata (0x10),
  // 0x1000000 is the bit after PowerZoom, and All sets many.
  for (u64 v : {u64(0), u64(0x18), u64(0x1000000), u64(CAMERAUPDATEFLAG_All)})
    EXPECT_EQ(str(cameraupdateflag_name(v)), "None") << v;
}

}  // namespace
}  // namespace zu
