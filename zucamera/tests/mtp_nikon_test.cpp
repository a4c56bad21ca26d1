/*
 * Runs the Nikon part of the MTP driver against a scripted fake camera. A test describes a body
 * with nikon(), adds property descriptions and scripted answers, and then calls setup() or
 * connect(), because the driver picks its hooks and property bindings from what the body lists.
 * After that it calls driver functions directly or through dev.hooks and checks dev, the log, and
 * the calls and written values the camera recorded. Table tests that change the body free and
 * initialise dev and call configure_camera() before the next row, while the others reuse one
 * device and clear logs or recorded calls themselves.
 */
#include "zu/mtp/mtp_nikon.h"

#include <string>
#include <vector>

#include "ptp_device_fixture.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_generic.h"

namespace zu::test {
namespace {

// As an answer to DeviceReady this one leaves a running operation pending, while BULB_RELEASE_BUSY
// is accepted only during a capture.
constexpr u32 DEVICE_BUSY = 0x2019;
constexpr u32 BULB_RELEASE_BUSY = 0xA200;

class MtpNikonTest : public PtpDeviceTest {
 protected:
  // A Nikon body of that model text, with the standard operations and properties
  // plus the vendor ones given.
  void nikon(const std::string& model, std::vector<u16> ops = {}, std::vector<u16> props = {}) {
    DeviceInfoFixture info = standard_deviceinfo();
    info.manufacturer = "Nikon Corporation";
    info.model = model;
    info.extension_id = 10;
    info.operations.insert(info.operations.end(), ops.begin(), ops.end());
    info.properties.insert(info.properties.end(), props.begin(), props.end());
    camera.set_deviceinfo(info);
    // Scripted here so that a body without special needs can be asked whether it is ready; a test
    // about readiness replaces the answer later.
    camera.answer(MTPNIKONOP_DeviceReady);
  }
  // RecordingMedia with these enumeration values, currently `current`.
  void recording_media(s64 current, const std::vector<int64_t>& values) {
    camera.set_property(enum_propdesc(MTPNIKONPROP_RecordingMedia, UINT8, current, values));
  }
  // Changes the value on the camera side, as a turned dial would. The driver's copy is invalidated
  // as well, so that the next cameraproperty_refresh works from the new value; call that refresh
  // before checking anything derived from it.
  void set_camera_value(u32 code, u32 datatype, s64 v) {
    camera.set_property_value(code, ptp_int(datatype, v));
    mtpdevice_invalidate_property(dev, code);
  }
  std::vector<u32> params_of(u32 operation) const {
    // Searches from the newest call backwards, so an operation sent several times yields its
    // latest parameters. An empty result means either that it was never sent or that it was sent
    // without parameters.
    for (auto it = camera.calls.rbegin(); it != camera.calls.rend(); ++it)
      if (it->operation == operation) return it->params;
    return {};
  }
  cameraproperty_t& binding(u32 type) { return dev.cameraproperties[type]; }
  std::string shown(u32 type) { return string_cstr(dev.camera.properties[type].value); }
  // GetEvent data: a count, then (code, parameter) records.
  static bytes_t events(u16 count, const std::vector<std::pair<u16, u32>>& records) {
    // The count is written as given and not taken from the records, so a test can claim more or
    // fewer than the bytes hold. A record takes 2 + 4 bytes after the 2-byte count, so three
    // records make 20 bytes.
    PtpBytes b;
    b.put16(count);
    for (auto& r : records) b.put16(r.first).put32(r.second);
    return b.bytes();
  }
};

// ---- Installation ---------------------------------------------------------

TEST_F(MtpNikonTest, VendorPropertyCodesComeFromEitherListingOperation) {
  struct row_t {
    const char* name;
    u16 op;
    bytes_t answer;
    u32 response;
    bool listed;
  };
  // The second operation returns 32-bit entries of which the low 16 bits are the code: 0x0001D10B
  // stands for 0xD10B. The last row announces five entries but carries one, and even that complete
  // entry must not be used.
  const row_t rows[] = {
      {"GetVendorPropCodes", 0x90CA, PtpBytes().array16({0xD10B, 0xD100}).bytes(), FakeCamera::OK, true},
      {"GetVendorCodes, low halves", 0x9439, PtpBytes().array32({0x0001D10B, 0x0000D100}).bytes(), FakeCamera::OK,
       true},
      {"failed read adds nothing", 0x90CA, {}, 0x2002, false},
      {"short array adds nothing", 0x9439, PtpBytes().put32(5).put32(0xD10B).bytes(), FakeCamera::OK, false},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh device for each row, otherwise codes listed by an earlier row could make a failing
    // read look successful.
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    nikon("D7000", {r.op});
    camera.answer(r.op, r.response, r.answer);
    ASSERT_TRUE(setup()) << log.dump();
    EXPECT_EQ(mtpdeviceinfo_supports_property(dev.deviceinfo, 0xD10B), r.listed);
    EXPECT_EQ(mtpdeviceinfo_supports_property(dev.deviceinfo, 0xD100), r.listed);
    // Finding the code is not enough: the storage property must also be bound to it, which shows
    // that the vendor codes arrive before the bindings are made.
    EXPECT_EQ(dev.cameraproperties[CAMERAPROPERTYTYPE_Storage].code == MTPNIKONPROP_RecordingMedia, r.listed);
    // This operation takes a parameter that selects the kind of codes, so the count is restricted
    // to calls asking for properties.
    if (r.op == 0x9439) {
      EXPECT_EQ(camera.count(0x9439, MTPNIKON_VENDORCODES_Properties), 1u);
    }
  }
}

TEST_F(MtpNikonTest, ModelDecidesLiveViewAndCaptureOperations) {
  struct row_t {
    const char* model;
    std::vector<u16> ops;
    bool d3000_class;
    bool liveview;
    bool (*capture)(mtpdevice_t&);
  };
  // The class test must not match on a short prefix: D3x and D300 begin like D3300 but stay
  // outside the class. D3x and D850 both list 0x9207 and still end up with different capture
  // functions, one for SDRAM and one that takes the recording media into account.
  const row_t rows[] = {
      {"D3300", {}, true, true, mtpgeneric_capture},
      {"D3x", {0x9207, 0x90C0}, false, false, mtpnikon_capture_sdram},
      {"D850", {0x9207, 0x9203}, false, true, mtpnikon_capture_media},
      // An unknown body named like the class, found by its model text.
      {"Coolpix D3999X", {}, true, true, mtpgeneric_capture},
      {"D300", {}, false, false, mtpgeneric_capture},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.model);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    nikon(r.model, r.ops);
    ASSERT_TRUE(setup()) << log.dump();
    EXPECT_EQ(mtpnikon_is_d3000_class(dev), r.d3000_class);
    EXPECT_EQ(dev.hooks.enable_liveview != nullptr, r.liveview);
    // The live view focus hook goes with the class, not with live view itself: D850 has live view
    // but no such hook.
    EXPECT_EQ(dev.hooks.liveview_focus != nullptr, r.d3000_class);
    EXPECT_EQ(dev.hooks.capture, r.capture);
    EXPECT_EQ(dev.hooks.compute_str, mtpnikon_compute_str);
  }
  EXPECT_EQ(asserts(), 0u);
}

TEST_F(MtpNikonTest, PerModelConstantsAreTranscribedWhole) {
  // Expected shape of one constant: lists of models that share a value, in table order, plus the
  // fallback for a model on none of them. Checking the number of models per list catches a model
  // dropped from a table, which would otherwise quietly take the fallback.
  struct count_t {
    const mtpnikonconstant_t* constant;
    std::vector<std::pair<s64, u32>> lists;  // value, number of models
    s64 fallback;
  };
  const count_t counts[] = {
      {&MTPNIKON_LIVEVIEW_OFFSET, {{64, 5}, {128, 3}}, 384},
      {&MTPNIKON_LIVEVIEW_HEADER_OFFSET, {{0, 19}}, 8},
      {&MTPNIKON_LIVEVIEW_SIZE, {{2, 36}}, 3},
      {&MTPNIKON_LIVEVIEW_ZOOM, {{5, 14}, {4, 3}, {6, 12}, {3, 1}, {720, 1}}, 1024},
      {&MTPNIKON_SDRAM_HANDLE, {{0xFFFF0001, 4}}, 0},
      {&MTPNIKON_QUALITY_FAMILY, {{0, 4}, {1, 32}}, 2},
  };
  for (const count_t& c : counts) {
    ASSERT_EQ(c.constant->num_lists, c.lists.size());
    EXPECT_EQ(c.constant->fallback, c.fallback);
    u32 total = 0;
    for (u32 i = 0; i < c.constant->num_lists; ++i) {
      EXPECT_EQ(c.constant->lists[i].value, c.lists[i].first);
      EXPECT_EQ(c.constant->lists[i].count, c.lists[i].second) << "value " << c.lists[i].first;
      total += c.constant->lists[i].count;
    }
    // A model on two lists would take the first one's value silently.
    std::vector<int> seen(CAMERAMODEL_Unknown + 1, 0);
    // Counts how many lists name each model. The model number is the index, and the vector has
    // room for CAMERAMODEL_Unknown itself because the loop below includes it.
    for (u32 i = 0; i < c.constant->num_lists; ++i)
      for (u32 m = 0; m < c.constant->lists[i].count; ++m) seen[c.constant->lists[i].models[m]]++;
    for (u32 m = 0; m <= CAMERAMODEL_Unknown; ++m) EXPECT_LE(seen[m], 1) << string_cstr(cameramodel_name(m));
  }
  struct model_t {
    u32 model;
    s64 offset, header, size, zoom, sdram;
  };
  // Spot checks through the lookup. D200 is on no offset list and gets the fallback 384, but its
  // SDRAM handle comes from a list. Z_9 yields the same five values as Unknown, which are the
  // fallbacks.
  const model_t models[] = {
      {CAMERAMODEL_D3, 64, 0, 2, 5, 0},          {CAMERAMODEL_D90, 128, 0, 2, 5, 0},
      {CAMERAMODEL_D200, 384, 0, 2, 1024, 0xFFFF0001}, {CAMERAMODEL_D4, 384, 0, 2, 4, 0},
      {CAMERAMODEL_D850, 384, 8, 3, 6, 0},       {CAMERAMODEL_Df, 384, 8, 2, 3, 0},
      {CAMERAMODEL_Z_5, 384, 8, 3, 720, 0},      {CAMERAMODEL_Z_9, 384, 8, 3, 1024, 0},
      {CAMERAMODEL_Unknown, 384, 8, 3, 1024, 0},
  };
  for (const model_t& m : models) {
    SCOPED_TRACE(string_cstr(cameramodel_name(m.model)));
    EXPECT_EQ(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_OFFSET, m.model), m.offset);
    EXPECT_EQ(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_HEADER_OFFSET, m.model), m.header);
    EXPECT_EQ(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_SIZE, m.model), m.size);
    EXPECT_EQ(mtpnikon_model_constant(MTPNIKON_LIVEVIEW_ZOOM, m.model), m.zoom);
    EXPECT_EQ(mtpnikon_model_constant(MTPNIKON_SDRAM_HANDLE, m.model), m.sdram);
  }
}

TEST_F(MtpNikonTest, QualityTextsFollowTheModelsFamily) {
  // The count is also the first invalid value of a family: with 7 texts the values 0 to 6 are
  // named and 7 is unknown.
  EXPECT_EQ(mtpnikon_quality_count(0), 7u);
  EXPECT_EQ(mtpnikon_quality_count(1), 8u);
  EXPECT_EQ(mtpnikon_quality_count(2), 14u);
  struct row_t {
    u32 model;
    s32 value;
    const char* text;
  };
  // The same number means different things by family: 3 is RAW on D80 but TIFF on D3500. The rows
  // at 7, 8 and 14 sit one past the end of their family, and -1 checks that a negative value is
  // not used as an index. Unknown shares the fallback family with D850.
  const row_t rows[] = {
      {CAMERAMODEL_D80, 3, "RAW"},
      {CAMERAMODEL_D80, 6, "RAW + JPEG Fine"},
      {CAMERAMODEL_D80, 7, "unknown"},
      {CAMERAMODEL_D3500, 3, "TIFF"},
      {CAMERAMODEL_D7200, 7, "RAW + JPEG Fine"},
      {CAMERAMODEL_D7200, 8, "unknown"},
      {CAMERAMODEL_D850, 1, "JPEG Basic *"},
      {CAMERAMODEL_D850, 13, "RAW + JPEG Fine *"},
      {CAMERAMODEL_Unknown, 6, "TIFF"},
      {CAMERAMODEL_D850, 14, "unknown"},
      {CAMERAMODEL_D850, -1, "unknown"},
  };
  string_t text;
  // One string serves all rows, so the function has to replace the previous text; appending to it
  // would fail the exact comparison.
  string_init(text);
  for (const row_t& r : rows) {
    mtpnikon_quality_str(text, r.model, r.value);
    EXPECT_STREQ(string_cstr(text), r.text) << string_cstr(cameramodel_name(r.model)) << " " << r.value;
  }
  string_free(text);
}

TEST_F(MtpNikonTest, ValueTextsOfNikonProperties) {
  struct row_t {
    u32 code;
    u32 datatype;
    s64 value;
    const char* text;
  };
  // A shutter speed packs the numerator into the high 16 bits and the denominator into the low 16.
  // So 13 over 10 reads 1.3, and 10 over 13 reads 1/1.3. The three highest 32-bit values are names
  // instead of fractions and must be recognised before splitting. A zero denominator is printed as
  // it stands, 25/0, instead of being divided. Values without a name differ by property:
  // AfAtLiveView 9 prints the number, AFModeSelect 5 prints unknown.
  const row_t rows[] = {
      {MTPNIKONPROP_ShutterSpeed, UINT32, (1 << 16) | 4000, "1/4000"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, (30 << 16) | 1, "30"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, (13 << 16) | 10, "1.3"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, (10 << 16) | 13, "1/1.3"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, 0xFFFFFFFF, "Bulb"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, 0xFFFFFFFE, "Flash"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, 0xFFFFFFFD, "Time"},
      {MTPNIKONPROP_ShutterSpeed, UINT32, (25 << 16) | 0, "25/0"},
      {MTPNIKONPROP_WbColorTemp, UINT16, 5200, "5200K"},
      {MTPNIKONPROP_AfAtLiveView, UINT8, 2, "Normal Area AF"},
      {MTPNIKONPROP_AfAtLiveView, UINT8, 9, "9"},
      {MTPNIKONPROP_AFModeSelect, UINT8, 3, "MF (fixed)"},
      {MTPNIKONPROP_AFModeSelect, UINT8, 5, "unknown"},
      {MTPNIKONPROP_USBSpeed, UINT8, 1, "High Speed"},
      {MTPNIKONPROP_ExternalDCIN, UINT8, 0, "Not Connected"},
      {MTPNIKONPROP_ApplicationMode, UINT8, 1, "enabled"},
      {MTPNIKONPROP_LiveViewImageSize, UINT8, 3, "XGA"},
      {MTPNIKONPROP_LiveViewImageSize, UINT8, 0, "0"},
      {MTPNIKONPROP_LiveViewZoomArea, UINT16, 720, "720"},
  };
  nikon("D850");
  ASSERT_TRUE(setup());
  string_t text;
  string_init(text);
  mtpvalue_t value;
  mtpvalue_init(value);
  for (const row_t& r : rows) {
    // Sets the datatype along with the number, since the rows mix 8, 16 and 32-bit properties in
    // one reused value.
    mtpvalue_set_int(value, r.datatype, r.value);
    mtpnikon_compute_str(dev, text, value, r.code);
    EXPECT_STREQ(string_cstr(text), r.text) << std::hex << r.code << " " << r.value;
  }
  mtpvalue_free(value);
  string_free(text);
}

TEST_F(MtpNikonTest, ShutterSpeedBulbSwitchesBulbOn) {
  // The shutter property has to be among the listed codes, or the ShutterSpeed binding would have
  // nothing to refresh.
  nikon("D850", {}, {0xD100});
  camera.set_property(enum_propdesc(0xD100, UINT32, (1 << 16) | 250, {(1 << 16) | 250, 0xFFFFFFFF}));
  connect();
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_ShutterSpeed)));
  EXPECT_EQ(shown(CAMERAPROPERTYTYPE_ShutterSpeed), "1/250");
  EXPECT_FALSE(dev.camera.bulb.is_enabled);
  // The change comes from the camera, not from a write by the driver, so bulb mode has to follow
  // from the refreshed value alone.
  set_camera_value(0xD100, UINT32, 0xFFFFFFFF);
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_ShutterSpeed)));
  EXPECT_EQ(shown(CAMERAPROPERTYTYPE_ShutterSpeed), "Bulb");
  EXPECT_TRUE(dev.camera.bulb.is_enabled);
}

// ---- Events -----------------------------------------------------------------

TEST_F(MtpNikonTest, GetEventDeliversTheRecordsItsBytesHold) {
  // The mismatch text is part of the expected result: it names the count the camera claimed and,
  // as expected, the number of whole records in the bytes.
  struct row_t {
    const char* name;
    bytes_t data;
    size_t delivered;
    u32 last_code;  // of the last record delivered
    const char* mismatch;
  };
  bytes_t short_data = events(3, {{0x4002, 0x11}, {0xC101, 0x22}, {0x400D, 0x33}});
  // Cuts 20 bytes down to 14, which is 2 for the count plus two records of 6, so the third record
  // is gone completely.
  short_data.resize(14);
  // The number delivered is the smaller of the count and the records present: 9 claimed with 1
  // present gives 1, and 1 claimed with 2 present also gives 1. Data too short for the count
  // itself gives no events and no mismatch line.
  const row_t rows[] = {
      {"count says 3, bytes hold 2", short_data, 2, 0xC101, "Nikon event size mismatch: 3 (expected 2)"},
      {"count says 9 of one record", events(9, {{0x4002, 1}}), 1, 0x4002,
       "Nikon event size mismatch: 9 (expected 1)"},
      {"count below the records", events(1, {{0x4002, 1}, {0xC102, 2}}), 1, 0x4002, "(expected 2)"},
      {"exact", events(2, {{0x4002, 1}, {0xC102, 0}}), 2, 0xC102, nullptr},
      {"one byte", {0x05}, 0, 0, nullptr},
      {"empty", {}, 0, 0, nullptr},
  };
  nikon("D850", {0x90C7});
  connect();
  // The loop calls the function directly, so this makes sure that it is also the one the device
  // would use.
  ASSERT_EQ(dev.hooks.poll_events, mtpnikon_poll_events);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    // Polling adds to this array, so it is emptied to make the size below belong to this row
    // alone.
    array_clear(dev.pending_events);
    camera.answer(0x90C7, FakeCamera::OK, r.data);
    mtpnikon_poll_events(dev);
    ASSERT_EQ(array_size(dev.pending_events), r.delivered);
    // With nothing delivered, the unsigned index would wrap around instead of becoming -1.
    if (r.delivered > 0) {
      EXPECT_EQ(array_get(dev.pending_events, r.delivered - 1)->code, r.last_code);
    }
    if (r.mismatch) {
      EXPECT_TRUE(log.contains(r.mismatch, LOGLEVEL_Error)) << log.dump();
    } else {
      EXPECT_FALSE(log.contains("mismatch")) << log.dump();
    }
  }
}

TEST_F(MtpNikonTest, SdramModeTakesPhotosOnlyFromMemoryEvents) {
  struct row_t {
    const char* model;
    s64 media;
    u32 event;
    u32 param;
    u32 read_handle;  // 0: the event is ignored
  };
  // With media 1 or 2 the 0x4002 event is ignored, and with media 0 its parameter is the handle to
  // read. The 0xC101 event is read in SDRAM mode: D850 has no fixed SDRAM handle, so the parameter
  // 0x43 is used, while D200 replaces it with its model constant 0xFFFF0001.
  const row_t rows[] = {
      {"D850", 1, 0x4002, 0x42, 0},
      {"D850", 2, 0x4002, 0x42, 0},
      {"D850", 0, 0x4002, 0x42, 0x42},
      {"D850", 1, 0xC101, 0x43, 0x43},
      {"D200", 1, 0xC101, 0x43, 0xFFFF0001},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(std::string(r.model) + " media " + std::to_string(r.media) + " event " + std::to_string(r.event));
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    nikon(r.model, {}, {0xD10B});
    recording_media(r.media, {0, 1, 2});
    connect();
    // Connecting makes its own storage choice, so the row's value is put on the camera again and
    // refreshed. The assertion then confirms that the driver holds it before the event arrives.
    set_camera_value(0xD10B, UINT8, r.media);
    cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_Storage));
    ASSERT_EQ(dev.nikon.recording_media, r.media);
    camera.clear_calls();
    mtpnikon_handle_event(dev, r.event, r.param);
    // Counted first without the handle and then with it, so an additional read of some other
    // object would also fail.
    EXPECT_EQ(camera.count(MTPOP_GetObjectInfo), r.read_handle ? 1u : 0u);
    if (r.read_handle) {
      EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, r.read_handle), 1u);
    }
  }
}

TEST_F(MtpNikonTest, DeviceReadyAnswersEndPendingOperations) {
  struct row_t {
    const char* name;
    u32 response;
    bool autofocus, capture, bulb;
    bool ready;
    bool still_pending;
    bool focused;
    const char* line;
  };
  // One DeviceReady answer settles whatever is pending. OK completes a focus as focused, busy
  // keeps waiting, and an unrelated error ends the operation without focus. The bulb code is a
  // normal wait during a capture, but with no capture pending it means that camera and driver
  // disagree.
  const row_t rows[] = {
      {"OK ends a focus as focused", 0x2001, true, false, false, true, false, true, nullptr},
      {"busy leaves it", DEVICE_BUSY, true, false, false, false, true, false, "Nikon device state: "},
      {"bulb busy while capturing", BULB_RELEASE_BUSY, false, true, false, false, true, false, nullptr},
      {"bulb busy while nothing runs", BULB_RELEASE_BUSY, false, false, false, false, false, false,
       "inconsitent bulb mode detected"},
      {"another code fails the capture", 0x2002, false, true, false, false, false, false, "capture failed"},
      {"another code fails the focus", 0x2002, true, false, false, false, false, false, nullptr},
  };
  nikon("D850", {0x920C, 0x90C1});
  connect();
  ASSERT_EQ(dev.hooks.end_bulb, mtpnikon_end_bulb);
  // Needed for the row in which the driver itself ends the bulb exposure.
  camera.answer(0x920C);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    camera.clear_calls();
    // The device remembers the last state, so each row starts from OK and the previous row's
    // answer cannot influence what gets logged.
    dev.nikon.device_state = 0x2001;
    camera.answer(MTPNIKONOP_DeviceReady, r.response);
    camera_t& c = dev.camera;
    string_t origin;
    string_init_const(origin, "test");
    // A pending operation belongs to a task, so one is begun only for the rows that have an
    // operation for the answer to end.
    if (r.autofocus || r.capture) {
      ASSERT_TRUE(mtpdevice_begin_task(dev, 7, origin));
    }
    c.autofocus.is_pending = r.autofocus;
    c.capture.is_pending = r.capture;
    c.autofocus.is_focused = false;
    EXPECT_EQ(mtpnikon_device_ready(dev), r.ready);
    EXPECT_EQ(c.autofocus.is_pending || c.capture.is_pending, r.still_pending);
    EXPECT_EQ(c.autofocus.is_focused, r.focused);
    if (r.line) {
      EXPECT_TRUE(log.contains(r.line)) << log.dump();
    }
    // Only the combination of the bulb code and no capture may send the end-bulb operation. During
    // a capture it would cut the exposure short.
    bool inconsistent = r.response == BULB_RELEASE_BUSY && !r.capture;
    EXPECT_EQ(camera.count(0x920C), inconsistent ? 1u : 0u);
    // Never counted as a failed command.
    EXPECT_EQ(dev.num_minor_errors, 0);
    // Rows that keep waiting leave their task open; it is ended here so that the next row can
    // begin its own.
    if (dev.task_pending) mtpdevice_end_operations(dev);
  }
  array_clear(dev.completed_tasks);
}

// ---- Storage ----------------------------------------------------------------

TEST_F(MtpNikonTest, StorageDiskOnACardOnlyBodyKeepsPhotosFlowing) {
  nikon("D850", {}, {0xD10B});
  // The card is the only value this body offers, so the SDRAM value that Disk would normally write
  // is not available.
  recording_media(0, {0});
  connect();  // connection selects "Disk"
  // The wish and the camera's real setting are kept apart. The first decides what is shown as
  // storage, the second decides which events bring photos.
  EXPECT_EQ(dev.nikon.wanted_storage, 1);
  EXPECT_EQ(dev.nikon.recording_media, 0);
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_Storage)));
  EXPECT_EQ(shown(CAMERAPROPERTYTYPE_Storage), "Disk");
  EXPECT_EQ(dev.storage, s32(CAMERASTORAGE_Disk));
  camera.clear_calls();
  camera.written.clear();
  // Selecting Disk again must succeed and write the one value the body accepts, 0, and not 1.
  ASSERT_TRUE(mtpnikon_storage_set_index(dev, binding(CAMERAPROPERTYTYPE_Storage), CAMERASTORAGE_Disk));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], bytes_t{0});
  // Since the media really is the card, this event must still lead to a read. Treating the body as
  // being in SDRAM mode because Disk is selected would lose the photo.
  mtpnikon_handle_event(dev, 0x4002, 0x51);
  EXPECT_EQ(camera.count(MTPOP_GetObjectInfo, 0x51), 1u);
}

TEST_F(MtpNikonTest, StorageBothWithoutACardSelectsDisk) {
  nikon("D850", {}, {0xD10B});
  recording_media(0, {0, 1, 2});
  // Scripted before connect(), because the number of cards is already known when that returns.
  camera.answer(MTPOP_GetStorageIDs, FakeCamera::OK, PtpBytes().array32({}).bytes());
  connect();
  ASSERT_EQ(dev.camera.num_cards, 0u);
  camera.written.clear();
  log.clear();
  // The call reports success although the request is not met as asked: Both needs a card, so the
  // driver warns and writes the SDRAM value 1, which keeps photos coming to the computer.
  EXPECT_TRUE(mtpnikon_storage_set_index(dev, binding(CAMERAPROPERTYTYPE_Storage), CAMERASTORAGE_Both));
  EXPECT_TRUE(log.contains("no memory card present so unable to set storage mode: Both", LOGLEVEL_Warning));
  ASSERT_EQ(camera.written.size(), 1u);
  EXPECT_EQ(camera.written[0], bytes_t{1});
}

TEST_F(MtpNikonTest, FormattingSwitchesToTheCardAndBack) {
  struct row_t {
    const char* name;
    std::vector<u32> ids;
    bool result;
    size_t formats;
  };
  // The low half of a storage id tells whether its slot holds a card: 0x00010001 does, 0x00020000
  // does not. One empty slot beside a card makes the result false although the card is formatted,
  // whereas no card at all counts as success with nothing to do.
  const row_t rows[] = {
      {"second slot empty", {0x00010001, 0x00020000}, false, 1},
      {"no card", {0x00010000, 0x00020000}, true, 0},
      {"two cards", {0x00010001, 0x00020001}, true, 2},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    configure_camera();
    nikon("D850", {0x9209, 0x100F}, {0xD10B, 0xD1F0});
    // RecordingMedia and ApplicationMode both start at 1, the values that formatting has to put
    // back. The list of written values is not cleared after connect(), so the checks below also
    // need connecting to leave it empty.
    recording_media(1, {0, 1, 2});
    camera.set_property(enum_propdesc(0xD1F0, UINT8, 1, {0, 1}));
    camera.answer(0x9209, FakeCamera::OK, PtpBytes().array32(r.ids).bytes());
    camera.answer(MTPOP_FormatStore);
    connect();
    log.clear();
    EXPECT_EQ(mtpdevice_format_cards(dev), r.result);
    EXPECT_EQ(camera.count(MTPOP_FormatStore), r.formats);
    if (r.formats == 0) {
      EXPECT_TRUE(log.contains("skipping formatting, no cards detected"));
      EXPECT_TRUE(camera.written.empty());
      continue;
    }
    // Card (RecordingMedia 0), ApplicationMode off, ..., ApplicationMode on, media back.
    ASSERT_EQ(camera.written.size(), 4u);
    EXPECT_EQ(camera.written[0], bytes_t{0});
    EXPECT_EQ(camera.written[1], bytes_t{0});
    EXPECT_EQ(camera.written[2], bytes_t{1});
    EXPECT_EQ(camera.written[3], bytes_t{1});
    EXPECT_TRUE(log.contains("Nikon device ApplicationMode: disabled"));
    EXPECT_TRUE(log.contains("Nikon device ApplicationMode: enabled"));
  }
}

TEST_F(MtpNikonTest, ApplicationModeGeneralErrorIsNotCounted) {
  nikon("D850", {}, {0xD1F0});
  camera.set_property(enum_propdesc(0xD1F0, UINT8, 0, {0, 1}));
  // Refuses property writes, so the attempt to enter ApplicationMode during connection fails.
  camera.answer(MTPOP_SetDevicePropValue, 0x2002);
  ASSERT_TRUE(setup());
  // The connection must survive the refusal. The error is logged but left out of both error
  // counters, and the mode is not recorded as entered.
  ASSERT_TRUE(mtpdevice_connect(dev));
  EXPECT_TRUE(log.contains("failed to enable Nikon device ApplicationMode", LOGLEVEL_Error));
  EXPECT_EQ(dev.num_minor_errors, 0);
  EXPECT_EQ(dev.num_fatal_errors, 0);
  EXPECT_FALSE(dev.nikon.in_appmode);
}

TEST_F(MtpNikonTest, ConnectionEntersApplicationModeAndEmptiesTheCameraMemory) {
  nikon("D850", {0x90C2, 0x90C3, 0x9207}, {0xD1F0, 0xD10C, 0xD10B, 0xD101});
  // Starts disabled, so that entering the mode takes a real write.
  camera.set_property(enum_propdesc(0xD1F0, UINT8, 0, {0, 1}));
  camera.set_property(enum_propdesc(0xD10C, UINT8, 1, {0, 1, 2}, 0));
  camera.set_property(enum_propdesc(0xD101, UINT8, 1, {}, 0));
  recording_media(0, {0, 1, 2});
  for (u32 op : {0x90C2, 0x90C3, 0x9207}) camera.answer(op);
  ASSERT_TRUE(setup());
  // Drops the calls made by setup(), so the counts below describe connecting alone.
  camera.clear_calls();
  ASSERT_TRUE(mtpdevice_connect(dev));
  EXPECT_EQ(camera.count(0x90C2, 0), 1u);
  EXPECT_EQ(camera.count(0x90C3, 0), 1u);
  EXPECT_TRUE(log.contains("Nikon device ApplicationMode: enabled")) << log.dump();
  EXPECT_TRUE(log.contains("Nikon USB speed: 1 - High Speed")) << log.dump();
  // "Disk": RecordingMedia set to SDRAM, which the camera then reports.
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue, 0xD10B), 1u);
  set_camera_value(0xD10B, UINT8, 1);
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_Storage)));
  EXPECT_EQ(dev.storage, s32(CAMERASTORAGE_Disk));
  // Captures go where RecordingMedia says; mains power is read from ExternalDCIN.
  camera.clear_calls();
  EXPECT_TRUE(dev.hooks.capture(dev));
  // The second parameter follows the RecordingMedia value 1 that was refreshed above.
  EXPECT_EQ(params_of(0x9207), (std::vector<u32>{0xFFFFFFFF, 1}));
  dev.hooks.read_power(dev);
  EXPECT_EQ(dev.camera.power.source, CAMERAPOWERSOURCE_AC);
  EXPECT_EQ(dev.camera.power.battery_level, 50);
  // A photo held in memory that was not downloaded is dropped from the camera.
  dev.hooks.release_object(dev, 0xFFFF0001, true, false);
  dev.hooks.release_object(dev, 0xFFFF0002, true, true);
  EXPECT_EQ(camera.count(0x90C3, 0xFFFF0001), 1u);
  EXPECT_EQ(camera.count(0x90C3, 0xFFFF0002), 0u);
}

TEST_F(MtpNikonTest, FixedManualFocusIsShownButNotWriteable) {
  nikon("D850", {}, {0xD161});
  // The value 3 is offered like the others, so the enumeration alone would make the property look
  // writeable; the current value has to override that.
  camera.set_property(enum_propdesc(0xD161, UINT8, 3, {0, 1, 3, 4}));
  connect();
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_FocusMode)));
  EXPECT_EQ(shown(CAMERAPROPERTYTYPE_FocusMode), "MF (fixed)");
  EXPECT_FALSE(dev.camera.properties[CAMERAPROPERTYTYPE_FocusMode].is_writeable);
  // Moving back to an autofocus value must make the property writeable again, so the restriction
  // is worked out at each refresh and not kept from the earlier one.
  set_camera_value(0xD161, UINT8, 1);
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_FocusMode)));
  EXPECT_EQ(shown(CAMERAPROPERTYTYPE_FocusMode), "AF Continuous");
  EXPECT_TRUE(dev.camera.properties[CAMERAPROPERTYTYPE_FocusMode].is_writeable);
}

}  // namespace
}  // namespace zu::test
