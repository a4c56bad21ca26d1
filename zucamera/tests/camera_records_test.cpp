/*
 * The tests check how camera, option and photo records travel through messages: which fields the
 * writers emit, what the readers store and report as changed, and how metadata shared by key is
 * merged. The fixture owns one message writer and one JSON writer. A test fills a record, build()
 * wraps its fields in a root object, and the message is read into a second record or compared as
 * field ids or JSON text. Because that one writer is reused, a message must be finished with
 * before build() is called again. Tests that depend on metadata timestamps or elapsed time
 * override the clock first.
 */
#include <string>
#include <vector>

#include "zu/camera/camera.h"
#include "zu/camera/camera_options.h"
#include "zu/camera/camera_photo.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_msgjson.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::str;

// Builds one message whose root holds what `fill` writes, and reads it back.
class CameraRecordsTest : public test::CoreTest {
 protected:
  // The base fixture is set up first and torn down last, so the writers exist only while it is up.
  void SetUp() override {
    test::CoreTest::SetUp();
    camerafield_register();
    msgwriter_init(w);
    jsonwriter_init(jw);
  }
  void TearDown() override {
    // The last build() leaves the writer locked, so it is unlocked here before being freed. The
    // check covers tests that built no message, such as the timestamp merge test.
    if (w.is_locked) msgwriter_unlock(w);
    msgwriter_free(w);
    jsonwriter_free(jw);
    test::CoreTest::TearDown();
  }

  // `fill` returns a bool, so a chain of add calls joined by && reports its first failure here.
  // The checks are EXPECT rather than ASSERT because a fatal assertion needs a function returning
  // void, and this one returns the message.
  template <class Fill>
  const msg_t* build(Fill fill) {
    // The lock taken by the previous call is still held, as the returned message has to stay
    // readable after build() ends. It is released here or in TearDown().
    if (w.is_locked) msgwriter_unlock(w);
    msgwriter_lock(w);
    msg_t* msg = nullptr;
    EXPECT_TRUE(msgwriter_push(w, 2027, MSGDATATYPE_Object));
    EXPECT_TRUE(fill(w));
    // This pop closes the root and hands out the message. The pops without a second argument, used
    // inside fills, close nested containers, so a fill must leave its pushes and pops balanced.
    EXPECT_TRUE(msgwriter_pop(w, &msg));
    return msg;
  }

  // Lists the field ids directly under the root in the order they were written, so a comparison
  // with a vector checks the order as well as the set.
  static std::vector<u16> ids(const msg_t* msg) {
    std::vector<u16> out;
    // A null previous item starts the walk, passing the last item advances it, and a null result
    // ends it.
    for (const msgdata_t* c = msgdata_next(msg_data(msg), nullptr); c; c = msgdata_next(msg_data(msg), c))
      out.push_back(msgdata_field(c));
    return out;
  }

  std::string json(const msg_t* msg) { return test::msg_json(jw, msg, false); }

  msgwriter_t w;
  jsonwriter_t jw;
};

// A camera with every travelling member away from its initial value.
void fill_camera(camera_t& c) {
  // The key has the make|model|serial form that camera_make_key() produces, and agrees with the
  // three members set below.
  string_set_const(c.key, "Canon|EOS R5|1234");
  c.status = CAMERASTATUS_Busy;
  string_set_const(c.serial_number, "1234");
  string_set_const(c.model, "EOS R5");
  string_set_const(c.make, "Canon");
  c.num_cards = 2;
  c.batch_num = 7;
  // A negative offset shows that the sign survives the trip.
  c.datetime_offset = -1500;
  // 12.5 has an exact binary form, so the tests can compare it with plain equality.
  c.download_rate = 12.5f;
  // The four counters add up to 10 + 1 + 9 + 2 = 22, the sum the read-back test expects.
  c.num_photos_taken = 10;
  c.num_photos_failed = 1;
  c.num_downloads_complete = 9;
  c.num_downloads_failed = 2;
  c.photos_per_capture = 2;
  // The pending flag is raised too, so that a receiver ending up with false proves it was not
  // sent.
  c.autofocus = {true, true, true, 4};
  c.power = {CAMERAPOWERSOURCE_Battery, 80};
  cameraliveview_t& lv = c.liveview;
  lv.is_supported = lv.zoom_is_supported = lv.dof_is_supported = lv.focus_is_supported = true;
  lv.is_enabled = lv.zoom_is_enabled = lv.dof_is_enabled = true;
  // The three numbers add up to 3 + 25 + 30 = 58 in the read-back test.
  lv.num_frames = 3;
  lv.fps = 25;
  lv.video_fps = 30;
  lv.sensor_width = 6000;
  lv.sensor_height = 4000;
  lv.sensor_region = rect_make(0.1f, 0.2f, 0.9f, 0.8f);
  lv.af_region = rect_make(0.4f, 0.45f, 0.6f, 0.55f);
  c.video = {true, true, true, 1234};
  c.bulb = {true, true, false};
  c.mirrorlockup = {true, true, true};
  c.shutterbutton = {true, CAMERASHUTTERBUTTONSTATE_Half};
  c.powerzoom = {true, false, 5, 9};
  camerapropertyinfo_t& ap = c.properties[CAMERAPROPERTYTYPE_Aperture];
  // The value must be one of the range entries, because the reader empties a value it can't find
  // in the range.
  stringarray_append(ap.range, ZU_STR("f/2.8"));
  stringarray_append(ap.range, ZU_STR("f/4"));
  string_set_const(ap.value, "f/4");
  ap.is_writeable = true;
  // is_writeable is left at its initial value here, so the JSON shows true for Aperture and false
  // for ISO.
  camerapropertyinfo_t& iso = c.properties[CAMERAPROPERTYTYPE_ISO];
  stringarray_append(iso.range, ZU_STR("100"));
  string_set_const(iso.value, "100");
}

// Writes the same filled camera once per row and compares the root field ids, which ties update
// flags to the fields they put in a message.
TEST_F(CameraRecordsTest, EachUpdateFlagWritesItsFields) {
  camera_t c;
  camera_init(c);
  fill_camera(c);
  // Rows with the Metadata flag write five fields out of this record. The property mask test below
  // never asks for them and so doesn't open one.
  ASSERT_TRUE(camerametadatarecord_open(c.metadata, c.key));
  struct row_t {
    u32 flags;
    std::vector<u16> fields;  // after CameraSelection and CameraKey
  };
  // The second row holds flags that announce events and add no fields. The row joining Status and
  // Metadata shows that the writer fixes the order, not the flags: the five metadata ids come
  // first, then the eight status ids, 13 in all. A field added to the writer has to be added here
  // at its place in the sequence.
  const row_t rows[] = {
      {0, {}},
      {CAMERAUPDATEFLAG_DeviceAttached | CAMERAUPDATEFLAG_Capture | CAMERAUPDATEFLAG_Photo |
           CAMERAUPDATEFLAG_TaskComplete | CAMERAUPDATEFLAG_LiveviewImage,
       {}},
      {CAMERAUPDATEFLAG_Metadata, {1077, 1020, 1074, 1075, 1076}},
      {CAMERAUPDATEFLAG_Status, {1019, 1097, 1073, 1054, 1055, 1056, 1057, 1059}},
      {CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Metadata,
       {1077, 1020, 1074, 1075, 1076, 1019, 1097, 1073, 1054, 1055, 1056, 1057, 1059}},
      {CAMERAUPDATEFLAG_DeviceInfo, {1021, 1022, 1023}},
      {CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_DateTime, {1052, 1053, 1024}},
      {CAMERAUPDATEFLAG_Autofocus, {1058, 1030, 1031}},
      {CAMERAUPDATEFLAG_LiveviewStatus, {1032, 1033, 1034, 1107, 1035, 1036, 1037, 1038, 1060, 1061,
                                         1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072}},
      {CAMERAUPDATEFLAG_Video | CAMERAUPDATEFLAG_Bulb | CAMERAUPDATEFLAG_MirrorLockup,
       {1045, 1046, 1047, 1048, 1049, 1050, 1051}},
      {CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_PowerZoom | CAMERAUPDATEFLAG_MemoryCard,
       {1108, 1062, 1119, 1120, 1123, 1025}},
  };
  for (const row_t& r : rows) {
    // Adds the flag value to a failure message, since the rows share the same check.
    SCOPED_TRACE(r.flags);
    // Both property masks are 0, as no row covers the property flags.
    const msg_t* msg = build([&](msgwriter_t& mw) { return camera_write(c, mw, r.flags, 0, 0); });
    // These two ids open the message even when no flag is set, as the first row shows.
    std::vector<u16> expected = {1016, 1017};
    expected.insert(expected.end(), r.fields.begin(), r.fields.end());
    EXPECT_EQ(ids(msg), expected);
  }
  camera_free(c);
}

// The two flags switch property output on and the masks choose the properties. Values are asked
// for Aperture and ISO but ranges for ISO only, so the Aperture object has no range although the
// camera holds two entries for it.
TEST_F(CameraRecordsTest, PropertyMasksPickValuesAndRanges) {
  camera_t c;
  camera_init(c);
  fill_camera(c);
  // A property's mask bit is 1 shifted left by its type, the same layout camera_read() reports
  // back.
  const u32 aperture = 1u << CAMERAPROPERTYTYPE_Aperture, iso = 1u << CAMERAPROPERTYTYPE_ISO;
  const msg_t* msg = build([&](msgwriter_t& mw) {
    return camera_write(c, mw, CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange, aperture | iso, iso);
  });
  EXPECT_EQ(json(msg),
            "{ \"msg_type\": \"Request\", \"msg_id\": \"\", \"msg_seq_num\": 0, \"msg_user_id\": 0, "
            "\"msg_result\": true, \"CameraSelection\": \"Single\", \"CameraKey\": \"Canon|EOS R5|1234\", "
            "\"CameraPropertyInfo\": [ { \"CameraPropertyType\": \"Aperture\", "
            "\"CameraPropertyValue\": \"f/4\", \"CameraPropertyIsWriteable\": true }, "
            "{ \"CameraPropertyType\": \"ISO\", \"CameraPropertyValue\": \"100\", "
            "\"CameraPropertyIsWriteable\": false, \"CameraPropertyRange\": [ \"100\" ] } ] }");
  camera_free(c);
}

// Sends camera `a` to a freshly initialised camera `b`, checks the members that arrive and those
// that don't, then reads the same message again to see what still counts as a change.
TEST_F(CameraRecordsTest, AWholeCameraReadsBackWithEveryFlagAndThenNothingChanges) {
  // The clock must be fixed before the metadata setters run, because they stamp the record with
  // the current time. The stamp is checked on the receiver near the end.
  clock_override_set(1700000000000000, 1000);
  camera_t a, b;
  camera_init(a);
  camera_init(b);
  fill_camera(a);
  // Holders of the same key share one metadata record. With a common key `b` would already see the
  // name and orientation before reading, and the Metadata flag would have no change to report.
  ASSERT_TRUE(camerametadatarecord_open(a.metadata, ZU_STR("sender")));
  camerametadatarecord_set_name(a.metadata, ZU_STR("Left 3"));
  camerametadatarecord_set_orientation(a.metadata, ORIENTATION_Rotate90);
  ASSERT_TRUE(camerametadatarecord_open(b.metadata, ZU_STR("receiver")));
  const msg_t* msg = build([&](msgwriter_t& mw) {
    return camera_write(a, mw, CAMERAUPDATEFLAG_All, CAMERAPROPERTYMASK_All, CAMERAPROPERTYMASK_All);
  });

  // Kept from before the read, which is expected to replace it with a different version.
  const version_t status_before = b.liveview.status_version;
  u32 flags = 0, values = 0, ranges = 0;
  ASSERT_TRUE(camera_read(b, msg_data(msg), flags, values, ranges));
  // Although the message was written with all flags, only those backed by fields can come back.
  // Capture, Photo and the like put nothing in the message, so the reader has nothing to raise
  // them from.
  EXPECT_EQ(flags, u32(CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Metadata | CAMERAUPDATEFLAG_DeviceInfo |
                       CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange | CAMERAUPDATEFLAG_Power |
                       CAMERAUPDATEFLAG_DateTime | CAMERAUPDATEFLAG_Autofocus | CAMERAUPDATEFLAG_LiveviewStatus |
                       CAMERAUPDATEFLAG_Video | CAMERAUPDATEFLAG_Bulb | CAMERAUPDATEFLAG_MirrorLockup |
                       CAMERAUPDATEFLAG_MemoryCard | CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_PowerZoom));
  // The masks are full although only two properties were filled, so properties with an empty value
  // and range are sent and reported too.
  EXPECT_EQ(values, CAMERAPROPERTYMASK_All);
  EXPECT_EQ(ranges, CAMERAPROPERTYMASK_All);
  EXPECT_TRUE(string_is_empty(b.key));  // the key is the caller's to match
  EXPECT_EQ(b.status, CAMERASTATUS_Busy);
  EXPECT_EQ(str(b.serial_number) + str(b.make) + str(b.model), "1234CanonEOS R5");
  EXPECT_EQ(b.num_cards, 2u);
  EXPECT_EQ(b.batch_num, 7u);
  EXPECT_EQ(b.datetime_offset, -1500);
  EXPECT_EQ(b.download_rate, 12.5f);
  EXPECT_EQ(b.num_photos_taken + b.num_photos_failed + b.num_downloads_complete + b.num_downloads_failed, 22u);
  EXPECT_EQ(b.photos_per_capture, 2u);
  EXPECT_TRUE(b.autofocus.is_supported && b.autofocus.is_focused);
  EXPECT_FALSE(b.autofocus.is_pending);  // never travels
  EXPECT_EQ(b.autofocus.count, 4u);
  EXPECT_EQ(b.power.source, CAMERAPOWERSOURCE_Battery);
  EXPECT_EQ(b.power.battery_level, 80);
  EXPECT_TRUE(rect_eq(b.liveview.sensor_region, a.liveview.sensor_region));
  EXPECT_TRUE(rect_eq(b.liveview.af_region, a.liveview.af_region));
  EXPECT_EQ(b.liveview.fps + b.liveview.video_fps + b.liveview.num_frames, 58u);
  EXPECT_TRUE(b.liveview.dof_is_enabled && b.liveview.focus_is_supported);
  // Taking in new live view state gives status_version a new value, so a holder of the old version
  // can tell that something changed.
  EXPECT_TRUE(version_ne(b.liveview.status_version, status_before));
  EXPECT_EQ(b.video.elapsed_time, 1234);
  // fill_camera() raised this flag on the sender. Like the autofocus one it stays behind, and so
  // does the raised state of the mirror below.
  EXPECT_FALSE(b.video.is_pending);
  EXPECT_TRUE(b.bulb.is_enabled && b.mirrorlockup.is_enabled);
  EXPECT_FALSE(b.mirrorlockup.is_raised);
  EXPECT_EQ(b.shutterbutton.state, CAMERASHUTTERBUTTONSTATE_Half);
  EXPECT_EQ(b.powerzoom.position, 5);
  EXPECT_EQ(b.powerzoom.target, 9);
  EXPECT_EQ(str(b.properties[CAMERAPROPERTYTYPE_Aperture].value), "f/4");
  EXPECT_EQ(stringarray_size(b.properties[CAMERAPROPERTYTYPE_Aperture].range), 2u);
  EXPECT_TRUE(b.properties[CAMERAPROPERTYTYPE_Aperture].is_writeable);
  const camerametadata_t& m = camerametadatarecord_get(b.metadata);
  EXPECT_EQ(str(m.name), "Left 3");
  EXPECT_EQ(m.orientation, ORIENTATION_Rotate90);
  // This is the sender's stamp, not a time of receipt: the merge carries the timestamp along with
  // the values.
  EXPECT_EQ(m.timestamp, 1700000000000000);

  // The same fields again: only the properties report (they have no comparison).
  ASSERT_TRUE(camera_read(b, msg_data(msg), flags, values, ranges));
  // The out parameters still held the results of the first read, so this exact match also shows
  // that camera_read() resets them instead of adding to them.
  EXPECT_EQ(flags, u32(CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange));
  camera_free(a);
  camera_free(b);
}

// The camera starts with Aperture "f/4" and ISO "100". The message gives Aperture a new range
// without a value, names an unknown type, and gives ISO a value its current range lacks. Both
// values end up empty, and only Aperture gets a new range.
TEST_F(CameraRecordsTest, ARangeWithoutValueClearsTheValueAndRaisesBoth) {
  camera_t c;
  camera_init(c);
  fill_camera(c);
  const msg_t* msg = build([&](msgwriter_t& mw) {
    stringarray_t range;
    stringarray_init(range);
    stringarray_append(range, ZU_STR("f/8"));
    // One array holds three objects, and the last pop closes the array itself. The result is kept
    // in `ok` instead of being returned at once, so the range is freed even when the chain stops
    // early. The lower-case "aperture" is still matched to its type.
    bool ok = msgwriter_push(mw, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Array) &&
              msgwriter_push(mw, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Object) &&
              msgwriter_add_str(mw, CAMERAFIELD_CameraPropertyType, ZU_STR("aperture")) &&
              msgwriter_add_astr(mw, CAMERAFIELD_CameraPropertyRange, range) && msgwriter_pop(mw) &&
              // an unknown type and a value outside the range are both refused
              msgwriter_push(mw, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Object) &&
              msgwriter_add_str(mw, CAMERAFIELD_CameraPropertyType, ZU_STR("Zoom")) && msgwriter_pop(mw) &&
              msgwriter_push(mw, CAMERAFIELD_CameraPropertyInfo, MSGDATATYPE_Object) &&
              msgwriter_add_str(mw, CAMERAFIELD_CameraPropertyType, ZU_STR("ISO")) &&
              msgwriter_add_str(mw, CAMERAFIELD_CameraPropertyValue, ZU_STR("6400")) && msgwriter_pop(mw) &&
              msgwriter_pop(mw);
    stringarray_free(range);
    return ok;
  });
  const version_t range_before = c.properties[0].range_version;
  u32 flags = 0, values = 0, ranges = 0;
  ASSERT_TRUE(camera_read(c, msg_data(msg), flags, values, ranges));
  EXPECT_EQ(flags, u32(CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange));
  // ISO is reported as well, because emptying its old "100" is a change even though the new value
  // was refused.
  EXPECT_EQ(values, (1u << CAMERAPROPERTYTYPE_Aperture) | (1u << CAMERAPROPERTYTYPE_ISO));
  // ISO came without a range, so it keeps the one it had and its bit stays clear.
  EXPECT_EQ(ranges, 1u << CAMERAPROPERTYTYPE_Aperture);
  EXPECT_TRUE(string_is_empty(c.properties[CAMERAPROPERTYTYPE_Aperture].value));
  EXPECT_EQ(str(stringarray_get(c.properties[CAMERAPROPERTYTYPE_Aperture].range, 0)), "f/8");
  EXPECT_TRUE(version_ne(c.properties[0].range_version, range_before));
  // "6400" is not in the range holding just "100". The reader doesn't fall back to the old value
  // but leaves the property without one.
  EXPECT_TRUE(string_is_empty(c.properties[CAMERAPROPERTYTYPE_ISO].value));
  EXPECT_TRUE(log.contains("camera property ISO value outside its range: 6400", LOGLEVEL_Warning));
  camera_free(c);
}

// The first message has a power source but no battery level, plus a status name that doesn't
// exist, so nothing is taken. The second completes the pair and uses a real status name.
TEST_F(CameraRecordsTest, PowerIsTakenOnlyAsAPairAndUnknownStatusNamesAreIgnored) {
  camera_t c;
  camera_init(c);
  c.status = CAMERASTATUS_Ready;
  const msg_t* msg = build([&](msgwriter_t& mw) {
    return msgwriter_add_str(mw, CAMERAFIELD_CameraPowersource, ZU_STR("AC")) &&
           msgwriter_add_str(mw, CAMERAFIELD_CameraStatus, ZU_STR("Sleeping"));
  });
  u32 flags = 0, values = 0, ranges = 0;
  // The result is false when a message changes nothing, so it must not be read as a parse error.
  EXPECT_FALSE(camera_read(c, msg_data(msg), flags, values, ranges));
  EXPECT_EQ(c.power.source, CAMERAPOWERSOURCE_Unknown);
  EXPECT_EQ(c.status, CAMERASTATUS_Ready);
  // The level of 0 counts because the field is present. The reader looks for the pair of fields
  // and doesn't treat 0 as missing. "lost" in lower case is accepted as a status name.
  msg = build([&](msgwriter_t& mw) {
    return msgwriter_add_str(mw, CAMERAFIELD_CameraPowersource, ZU_STR("AC")) &&
           msgwriter_add_s32(mw, CAMERAFIELD_CameraBatterylevel, 0) &&
           msgwriter_add_str(mw, CAMERAFIELD_CameraStatus, ZU_STR("lost"));
  });
  EXPECT_TRUE(camera_read(c, msg_data(msg), flags, values, ranges));
  EXPECT_EQ(flags, u32(CAMERAUPDATEFLAG_Power | CAMERAUPDATEFLAG_Status));
  EXPECT_EQ(c.power.source, CAMERAPOWERSOURCE_AC);
  EXPECT_TRUE(camera_is_lost(c));
  EXPECT_FALSE(camera_is_connected(c));
  camera_free(c);
}

// Two handles opened with one key act on one shared record. A merge is refused when its timestamp
// is older than the stored one, or when nothing differs.
TEST_F(CameraRecordsTest, MetadataMergesByTimestamp) {
  camerametadatarecord_t grid, device;
  camerametadatarecord_init(grid);
  camerametadatarecord_init(device);
  ASSERT_TRUE(camerametadatarecord_open(grid, ZU_STR("Canon|R|1")));
  ASSERT_TRUE(camerametadatarecord_open(device, ZU_STR("Canon|R|1")));
  camerametadata_t v;
  camerametadata_init(v);
  v.timestamp = 100;
  string_set_const(v.name, "Front");
  string_set_const(v.group, "A");
  // The record has never been edited and so has timestamp 0, which lets 100 win.
  EXPECT_TRUE(camerametadatarecord_merge(grid, v));
  EXPECT_FALSE(camerametadatarecord_merge(grid, v));  // nothing differs

  struct row_t {
    s64 timestamp;
    const char* name;
    const char* group;
    bool stored;
  };
  const row_t rows[] = {
      {99, "Back", "A", false},   // older: refused although the name differs
      {100, "Front", "B", true},  // equal timestamp, different group
      {101, "Back", "B", true},
  };
  // The rows build on each other, so their order matters. After the refused 99 the record still
  // holds Front/A at 100, the second row makes it Front/B at 100, and the third Back/B at 101.
  for (const row_t& r : rows) {
    v.timestamp = r.timestamp;
    string_set_const(v.name, r.name);
    string_set_const(v.group, r.group);
    EXPECT_EQ(camerametadatarecord_merge(grid, v), r.stored) << r.timestamp;
  }
  // The other holder of the same camera sees the stored value.
  const camerametadata_t& seen = camerametadatarecord_get(device);
  EXPECT_EQ(seen.timestamp, 101);
  EXPECT_EQ(str(seen.name), "Back");
  EXPECT_EQ(str(seen.group), "B");

  // An operator edit stamps the current time and wins over the stored value.
  clock_override_set(5000000, 1000);
  EXPECT_TRUE(camerametadatarecord_set_group(device, ZU_STR("Top")));
  EXPECT_TRUE(camerametadatarecord_set_trigger_index(device, 3));
  EXPECT_EQ(camerametadatarecord_get(grid).timestamp, 5000000);
  EXPECT_EQ(str(camerametadatarecord_get(grid).group), "Top");
  EXPECT_EQ(camerametadatarecord_get(grid).trigger_index, 3);

  camerametadata_free(v);
  // Both handles are closed, as each was opened separately. The scratch value is the test's own
  // and is freed on its own.
  camerametadatarecord_close(grid);
  camerametadatarecord_close(device);
}

// The default name is applied for as long as the record's timestamp is 0. The first real edit
// stamps it, and from then on the default is ignored.
TEST_F(CameraRecordsTest, OpeningWithADefaultNameNamesOnlyANeverEditedCamera) {
  camerametadatarecord_t h;
  camerametadatarecord_init(h);
  ASSERT_TRUE(camerametadatarecord_open_default(h, ZU_STR("k1"), ZU_STR("EOS R5")));
  EXPECT_EQ(str(camerametadatarecord_get(h).name), "EOS R5");
  // Opening a handle that is already open is allowed, and the new default replaces the earlier
  // one.
  ASSERT_TRUE(camerametadatarecord_open_default(h, ZU_STR("k1"), ZU_STR("Other")));
  EXPECT_EQ(str(camerametadatarecord_get(h).name), "Other");  // timestamp 0: never edited

  // The time must not be 0 here, or the edit would leave the record looking as if it had never
  // been edited.
  clock_override_set(1000, 1000);
  camerametadatarecord_set_name(h, ZU_STR("Left"));
  camerametadatarecord_t again;
  camerametadatarecord_init(again);
  ASSERT_TRUE(camerametadatarecord_open_default(again, ZU_STR("k1"), ZU_STR("EOS R5")));
  EXPECT_EQ(str(camerametadatarecord_get(again).name), "Left");
  // An empty key is refused even on a handle that was already open, and closing that handle
  // afterwards is still allowed.
  EXPECT_FALSE(camerametadatarecord_open(again, ZU_STR("")));
  camerametadatarecord_close(again);
  camerametadatarecord_close(h);
}

// Metadata is taken from a message as a whole or not at all. A missing field refuses everything,
// while a field that is present with an unknown orientation name only leaves the orientation
// alone.
TEST_F(CameraRecordsTest, MetadataFromAMessageNeedsAllFiveFields) {
  camerametadatarecord_t h;
  camerametadatarecord_init(h);
  ASSERT_TRUE(camerametadatarecord_open(h, ZU_STR("k")));
  // Set to something other than the initial value, so that a kept orientation can be told from a
  // reset one.
  camerametadatarecord_set_orientation(h, ORIENTATION_FlipX);
  // Without the index, the last term is true without writing anything, so the chain succeeds with
  // four fields. The timestamp 1 << 60 is about 1.15e18 microseconds, far beyond any current time,
  // so a refusal can't be due to age.
  auto message = [&](bool with_index, const char* orientation) {
    return build([&](msgwriter_t& mw) {
      return msgwriter_add_s64(mw, CAMERAFIELD_CameraMetadataTimestamp, 1LL << 60) &&
             msgwriter_add_str(mw, CAMERAFIELD_CameraName, ZU_STR("Far")) &&
             msgwriter_add_str(mw, CAMERAFIELD_CameraGroup, ZU_STR("G")) &&
             msgwriter_add_str(mw, CAMERAFIELD_CameraOrientation, test::text_t(orientation)) &&
             (!with_index || msgwriter_add_s32(mw, CAMERAFIELD_CameraTriggerIndex, 2));
    });
  };
  EXPECT_FALSE(camerametadatarecord_read(h, msg_data(message(false, "Rotate90"))));
  EXPECT_TRUE(string_is_empty(camerametadatarecord_get(h).name));
  EXPECT_TRUE(camerametadatarecord_read(h, msg_data(message(true, "Sideways"))));
  EXPECT_EQ(str(camerametadatarecord_get(h).name), "Far");
  EXPECT_EQ(camerametadatarecord_get(h).orientation, ORIENTATION_FlipX);  // unknown name: kept
  camerametadatarecord_close(h);
}

// Follows options from `a` to `b` by message, first without and then with paths, and from `b` to
// `c` by cameraoptions_set().
TEST_F(CameraRecordsTest, OptionsReadOnlyWhatChangedAndParseTheBarcodeAgain) {
  cameraoptions_t a, b;
  cameraoptions_init(a);
  cameraoptions_init(b);
  string_set_const(a.barcode, "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nEND:VCARD\n");
  string_set_const(a.download_path, "/photos");
  string_set_const(a.filename_expression, "PXM_[S]");
  const msg_t* msg = build([&](msgwriter_t& mw) { return cameraoptions_write(a, mw, false); });
  // These 18 fields go out without paths. Asking for paths adds three at the end: DownloadPath,
  // FallbackPath and ApplicationName.
  EXPECT_EQ(ids(msg), (std::vector<u16>{1004, 1005, 1116, 1122, 1117, 1114, 1115, 1104, 1006, 1007, 1008, 1009, 1010,
                                        1011, 1012, 1109, 1110, 1118}));
  EXPECT_TRUE(cameraoptions_read(b, msg_data(msg)));
  // Only the barcode text was set on the sender, so the reader itself parsed this record out of
  // the text.
  EXPECT_EQ(str(vcard_value(b.barcode_record, ZU_STR("N"))), "Smith;Anna");
  EXPECT_TRUE(string_is_empty(b.download_path));  // not sent without paths
  EXPECT_FALSE(cameraoptions_read(b, msg_data(msg)));

  string_set_const(a.filename_expression, "[C]_[S4]");
  msg = build([&](msgwriter_t& mw) { return cameraoptions_write(a, mw, true); });
  // Emptied by hand while the barcode text stays the same. The record is filled again by the next
  // read, so a read that finds other changes parses the barcode even when its text didn't change.
  vcard_clear(b.barcode_record);
  EXPECT_TRUE(cameraoptions_read(b, msg_data(msg)));
  EXPECT_EQ(str(b.filename_expression), "[C]_[S4]");
  EXPECT_EQ(str(b.download_path), "/photos");
  EXPECT_TRUE(vcard_not_empty(b.barcode_record));

  cameraoptions_t c;
  cameraoptions_init(c);
  cameraoptions_set(c, b);
  EXPECT_EQ(str(c.download_path), "/photos");
  // The parsed record is copied along with the text, and the lookup finds N under a lower-case
  // name.
  EXPECT_EQ(str(vcard_value(c.barcode_record, ZU_STR("n"))), "Smith;Anna");
  // Nothing in the test sets these two, so the values are the initial ones carried through the
  // message and the copy.
  EXPECT_EQ(c.node_timeout, 20u);
  EXPECT_EQ(c.session_num, 1u);
  cameraoptions_free(a);
  cameraoptions_free(b);
  cameraoptions_free(c);
}

// Leaves is_scanned and barcode untouched. The JSON test sets them itself.
void fill_photo(photo_t& p) {
  string_set_const(p.key, "6f1c0c1e-0000-4000-8000-000000000001");
  string_set_const(p.owner, "Canon|EOS R5|1234");
  p.location = PHOTOLOCATION_LocalDisk;
  string_set_const(p.name, "Left/PXM_5.JPG");
  string_set_const(p.original_name, "IMG_0001.JPG");
  string_set_const(p.original_path, "/DCIM/100CANON");
  string_set_const(p.computed_name, "Left/PXM_5.JPG");
  string_set_const(p.session_name, "Day1");
  string_set_const(p.date_captured, "2024:03:05 09:07:02");
  string_set_const(p.origin, "api");
  string_set_const(p.hash, "0BADF00D");
  string_set_const(p.aperture, "f/4");
  string_set_const(p.shutter_speed, "1/125");
  string_set_const(p.iso, "100");
  string_set_const(p.focal_length, "50");
  string_set_const(p.persistent_id, "P1");
  // Splits the path into parts, and the read-back test looks at both the whole path and the file
  // name, "PXM_5.JPG".
  pathparts_set(p.file_path, ZU_STR("/photos/Left/PXM_5.JPG"));
  p.format = CODEC_JPEG;
  p.orientation = ORIENTATION_Rotate90;
  p.storage_id = 0x10001;
  p.width = 6000;
  p.height = 4000;
  // Larger than the 32-bit maximum of 4294967295, so a size cut to 32 bits anywhere on the way
  // would show.
  p.file_size = 5000000000ULL;
  p.is_hidden = true;
  p.batch_num = 2;
  p.sequence_num = 5;
  p.session_num = 1;
}

// The last argument of photo_read() decides whether the name and file path are taken. The test
// reads one message without names twice, then with names.
TEST_F(CameraRecordsTest, PhotosReadBackWithAndWithoutNames) {
  photo_t a, b;
  photo_init(a);
  photo_init(b);
  fill_photo(a);
  const msg_t* msg = build([&](msgwriter_t& mw) { return photo_write(a, mw); });
  EXPECT_TRUE(photo_read(b, msg_data(msg), false));
  EXPECT_TRUE(string_is_empty(b.key));
  EXPECT_TRUE(string_is_empty(b.name));
  EXPECT_TRUE(string_is_empty(b.file_path.path));
  EXPECT_EQ(b.location, PHOTOLOCATION_LocalDisk);
  EXPECT_EQ(b.format, CODEC_JPEG);
  EXPECT_EQ(b.orientation, ORIENTATION_Rotate90);
  EXPECT_EQ(b.file_size, 5000000000ULL);
  EXPECT_EQ(b.storage_id, 0x10001u);
  EXPECT_TRUE(b.is_hidden);
  EXPECT_EQ(str(b.hash) + str(b.owner) + str(b.focal_length), "0BADF00DCanon|EOS R5|123450");
  // Packs three numbers into one check: 5 * 100 + 2 * 10 + 1 = 521.
  EXPECT_EQ(b.sequence_num * 100 + b.batch_num * 10 + b.session_num, 521u);
  EXPECT_FALSE(photo_read(b, msg_data(msg), false));
  // The message is the one just reported as unchanged. The result is true now because the name and
  // path, skipped so far, differ.
  EXPECT_TRUE(photo_read(b, msg_data(msg), true));
  EXPECT_EQ(str(b.name), "Left/PXM_5.JPG");
  EXPECT_EQ(str(b.file_path.name), "PXM_5.JPG");

  // Unknown format and orientation names leave the members; an unknown location
  // name means the unknown location.
  msg = build([&](msgwriter_t& mw) {
    return msgwriter_add_str(mw, CAMERAFIELD_PhotoFormat, ZU_STR("HEIF")) &&
           msgwriter_add_str(mw, CAMERAFIELD_PhotoOrientation, ZU_STR("Upside")) &&
           msgwriter_add_str(mw, CAMERAFIELD_PhotoLocation, ZU_STR("Cloud"));
  });
  // Format and orientation stay as they were, so the change from local disk to unknown location is
  // what makes this true.
  EXPECT_TRUE(photo_read(b, msg_data(msg), true));
  EXPECT_EQ(b.format, CODEC_JPEG);
  EXPECT_EQ(b.orientation, ORIENTATION_Rotate90);
  EXPECT_EQ(b.location, PHOTOLOCATION_Unknown);
  photo_free(a);
  photo_free(b);
}

// Compares whole JSON texts for a camera, an options record and a photo. Field names, field order
// and number formats are all pinned, so a change to any of them has to be made here as well.
TEST_F(CameraRecordsTest, GoldenJsonOfEachRecordKind) {
  // Naming the camera below stamps its metadata with this time, which then appears in the expected
  // text.
  clock_override_set(1709629622000000, 1000);
  camera_t c;
  camera_init(c);
  fill_camera(c);
  ASSERT_TRUE(camerametadatarecord_open(c.metadata, c.key));
  camerametadatarecord_set_name(c.metadata, ZU_STR("Left 3"));
  const msg_t* msg = build([&](msgwriter_t& mw) {
    return camera_write(c, mw,
                        CAMERAUPDATEFLAG_Metadata | CAMERAUPDATEFLAG_Status | CAMERAUPDATEFLAG_Power |
                            CAMERAUPDATEFLAG_ShutterButton | CAMERAUPDATEFLAG_MemoryCard,
                        0, 0);
  });
  EXPECT_EQ(json(msg),
            "{ \"msg_type\": \"Request\", \"msg_id\": \"\", \"msg_seq_num\": 0, \"msg_user_id\": 0, "
            "\"msg_result\": true, \"CameraSelection\": \"Single\", \"CameraKey\": \"Canon|EOS R5|1234\", "
            "\"CameraMetadataTimestamp\": 1709629622000000, \"CameraName\": \"Left 3\", "
            "\"CameraGroup\": \"\", \"CameraOrientation\": \"None\", \"CameraTriggerIndex\": 0, "
            "\"CameraStatus\": \"Busy\", \"PhotoBatchNum\": 7, \"CameraDownloadRate\": 12.500000, "
            "\"CameraNumPhotosTaken\": 10, \"CameraNumPhotosFailed\": 1, \"CameraNumDownloadsComplete\": 9, "
            "\"CameraNumDownloadsFailed\": 2, \"CameraPhotosPerCapture\": 2, "
            "\"CameraPowersource\": \"Battery\", \"CameraBatterylevel\": 80, "
            "\"CameraShutterButtonIsSupported\": true, \"CameraShutterButton\": \"Half\", "
            "\"CameraNumCards\": 2 }");
  camera_free(c);

  cameraoptions_t o;
  cameraoptions_init(o);
  string_set_const(o.filename_expression, "PXM_[S]");
  string_set_const(o.download_path, "/photos");
  o.auto_connect = true;
  msg = build([&](msgwriter_t& mw) { return cameraoptions_write(o, mw, true); });
  EXPECT_EQ(json(msg),
            "{ \"msg_type\": \"Request\", \"msg_id\": \"\", \"msg_seq_num\": 0, \"msg_user_id\": 0, "
            "\"msg_result\": true, \"AutoConnect\": true, \"AutoSynchroniseTime\": false, "
            "\"AutoScanBarcode\": false, \"AddBarcodeToMetadata\": false, \"FilterBarcodeScanning\": false, "
            "\"ResetSequenceNumOnEdit\": false, \"ResetBatchNumOnEdit\": false, \"NodeTimeout\": 20, "
            "\"FilenameExpression\": \"PXM_[S]\", \"PhotoSessionName\": \"\", \"PhotoSessionNum\": 1, "
            "\"UniqueTag\": \"\", \"Barcode\": \"\", \"DefaultStorage\": \"\", \"DefaultFocusMode\": \"\", "
            "\"DefaultLiveviewFPS\": 20, \"DefaultVideoFPS\": 20, \"BarcodeCameraFilter\": \"\", "
            "\"DownloadPath\": \"/photos\", \"FallbackPath\": \"\", \"ApplicationName\": \"\" }");
  cameraoptions_free(o);

  photo_t p;
  photo_init(p);
  fill_photo(p);
  // Set here so that the scan fields also appear with values other than their initial ones.
  p.is_scanned = true;
  string_set_const(p.barcode, "A-17");
  msg = build([&](msgwriter_t& mw) { return photo_write(p, mw); });
  // The storage id 0x10001 is printed in decimal as 65537, and the file size keeps its full 64-bit
  // value.
  EXPECT_EQ(json(msg),
            "{ \"msg_type\": \"Request\", \"msg_id\": \"\", \"msg_seq_num\": 0, \"msg_user_id\": 0, "
            "\"msg_result\": true, \"PhotoSelection\": \"Single\", "
            "\"PhotoKey\": \"6f1c0c1e-0000-4000-8000-000000000001\", \"CameraKey\": \"Canon|EOS R5|1234\", "
            "\"PhotoLocation\": \"Local Disk\", \"PhotoOriginalName\": \"IMG_0001.JPG\", "
            "\"PhotoOriginalPath\": \"/DCIM/100CANON\", \"PhotoComputedName\": \"Left/PXM_5.JPG\", "
            "\"PhotoDateCaptured\": \"2024:03:05 09:07:02\", \"PhotoOrigin\": \"api\", "
            "\"PhotoFormat\": \"JPEG\", \"PhotoOrientation\": \"Rotate90\", \"PhotoAperture\": \"f/4\", "
            "\"PhotoShutterSpeed\": \"1/125\", \"PhotoISO\": \"100\", \"PhotoFocalLength\": \"50\", "
            "\"PhotoWidth\": 6000, \"PhotoHeight\": 4000, \"PhotoFilesize\": 5000000000, "
            "\"PhotoIsImage\": true, \"PhotoIsHidden\": true, \"PhotoSequenceNum\": 5, \"PhotoBatchNum\": 2, "
            "\"PhotoSessionNum\": 1, \"PhotoSessionName\": \"Day1\", \"PhotoStorageID\": 65537, "
            "\"PhotoPersistentID\": \"P1\", \"PhotoIsScanned\": true, \"PhotoName\": \"Left/PXM_5.JPG\", "
            "\"PhotoFilename\": \"/photos/Left/PXM_5.JPG\", \"PhotoHash\": \"0BADF00D\", "
            "\"PhotoBarcode\": \"A-17\" }");
  photo_free(p);
}

// Normalising drops surrounding white space and then leading zeros: " \t0012345\r\n" becomes
// "0012345" and then "12345". Text with only zeros, or none at all, ends as "0". The zero in "A0"
// is not leading and stays.
TEST_F(CameraRecordsTest, KeysUseTheNormalisedSerialNumber) {
  struct row_t {
    const char* serial;
    const char* normalised;
  };
  const row_t rows[] = {{"012345", "12345"}, {" \t0012345\r\n", "12345"}, {"000", "0"}, {"", "0"}, {"A0", "A0"}};
  for (const row_t& r : rows) {
    test::text_t serial(r.serial);
    string_t s;
    string_init(s);
    // The table text goes into an owned string first, because normalising edits its argument in
    // place.
    string_set(s, serial);
    camera_normalise_serial(s);
    EXPECT_EQ(str(s), r.normalised) << r.serial;
    string_free(s);
  }
  string_t key;
  string_init(key);
  // The arguments come as serial, make, model, but the key is joined as make|model|serial.
  EXPECT_TRUE(camera_make_key(key, ZU_STR("12345"), ZU_STR("Nikon"), ZU_STR("Z 9")));
  EXPECT_EQ(str(key), "Nikon|Z 9|12345");
  // An empty make or serial is refused before the key is touched, so the last check still finds
  // the earlier key.
  EXPECT_FALSE(camera_make_key(key, ZU_STR("12345"), ZU_STR(""), ZU_STR("Z 9")));
  EXPECT_FALSE(camera_make_key(key, ZU_STR(""), ZU_STR("Nikon"), ZU_STR("Z 9")));
  EXPECT_EQ(str(key), "Nikon|Z 9|12345");
  string_free(key);
}

TEST_F(CameraRecordsTest, DownloadRateIsMegabytesPerSecond) {
  clock_override_set(0, 1000000);
  camera_t c;
  camera_init(c);
  // The log line checked below includes this serial number.
  string_set_const(c.serial_number, "42");
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  // Half a second passes on the overridden clock. With 3 * 1048576 bytes that gives 3 / 0.5 = 6
  // megabytes per second, where a megabyte is 1048576 bytes.
  clock_override_advance_us(500000);
  camera_update_download_rate(c, watch, 3 * 1048576);
  EXPECT_FLOAT_EQ(c.download_rate, 6.0f);
  EXPECT_TRUE(log.contains("42] USB download rate: 3.00 mbytes in 500.00 ms (6.00 mbytes/sec)", LOGLEVEL_Info));
  // Restarting makes the elapsed time 0. Without it the 500 ms would still count, and 1024 bytes
  // would give a small rate above 0.
  timer_start(watch, 0, TIMEUNIT_Infinite);
  camera_update_download_rate(c, watch, 1024);  // no time passed: no rate, not infinity
  EXPECT_EQ(c.download_rate, 0.0f);
  camera_free(c);
}

}  // namespace
}  // namespace zu
