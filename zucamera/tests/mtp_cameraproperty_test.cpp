/*
 * Tests the layer that shows camera properties as lists of texts with a current value, and that
 * turns a chosen text or a step back into a write to the camera. A scripted camera supplies the
 * property descriptions and records what is written to it. Most tests connect, act on the binding
 * of one property type, and then check its published entry, the update bits on the device and the
 * recorded writes. Bindings are set up on connecting, so tests that vary the camera start over
 * with a fresh device and configure the camera before they connect.
 */
#include "zu/mtp/mtp_cameraproperty.h"

#include "ptp_device_fixture.h"
#include "zu/mtp/mtp_generic.h"

namespace zu::test {
namespace {

// A binding and an entry share the same type index: the binding holds the property codes, raw
// values and refresh function, the entry holds the texts, index, flag and version stamps that are
// shown.
class CameraPropertyTest : public PtpDeviceTest {
 protected:
  cameraproperty_t& binding(u32 type) { return dev.cameraproperties[type]; }
  const camerapropertyinfo_t& entry(u32 type) { return dev.camera.properties[type]; }
  std::vector<std::string> range(u32 type) {
    std::vector<std::string> out;
    for (u64 i = 0; i < stringarray_size(entry(type).range); ++i)
      out.push_back(string_to_std(stringarray_get(entry(type).range, i)));
    return out;
  }
  // The FNumber values written to the camera so far (the only writes here).
  std::vector<int64_t> written_apertures() const {
    std::vector<int64_t> out;
    // The two bytes are little-endian: 800 is 0x0320 and arrives as 0x20, 0x03, giving 32 + 768. A
    // write of another size becomes -1, which no test expects, so it fails the comparison.
    for (const bytes_t& b : camera.written) out.push_back(b.size() == 2 ? b[0] | (b[1] << 8) : -1);
    return out;
  }
  // Clears first, so one array can be filled again with other texts.
  static void fill(stringarray_t& a, const std::vector<std::string>& texts) {
    stringarray_clear(a);
    for (const std::string& t : texts) stringarray_append(a, text_t(t));
  }
};

TEST_F(CameraPropertyTest, RefreshShowsTheCamerasTextsAndTheCurrentValue) {
  connect();
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_Aperture)));
  // Raw values are hundredths of the f-number, so 560 is shown as "5.6" and 800 as "8".
  EXPECT_EQ(range(CAMERAPROPERTYTYPE_Aperture), (std::vector<std::string>{"4", "5.6", "8"}));
  EXPECT_EQ(string_to_std(entry(CAMERAPROPERTYTYPE_Aperture).value), "5.6");
  EXPECT_EQ(entry(CAMERAPROPERTYTYPE_Aperture).index, 1);
  EXPECT_TRUE(entry(CAMERAPROPERTYTYPE_Aperture).is_writeable);
  // One bit per property type. The exact comparison also proves that no other range was marked.
  EXPECT_EQ(dev.updated_propertyrange, 1u << CAMERAPROPERTYTYPE_Aperture);
  // A value the camera does not list leaves the property without a value.
  mtpdevice_clear_updates(dev);
  // 710 is not among the listed values. The device's copy of the property and the binding's stamp
  // are both reset below, so that the next refresh starts from the new value.
  camera.set_property_value(MTPPROP_FNumber, ptp_int(UINT16, 710));
  mtpdevice_invalidate_property(dev, MTPPROP_FNumber);
  binding(CAMERAPROPERTYTYPE_Aperture).value_version = version_t{};
  // The refresh still succeeds. The mismatch shows only in the warning, the empty value and the
  // index of -1.
  ASSERT_TRUE(cameraproperty_refresh(dev, binding(CAMERAPROPERTYTYPE_Aperture)));
  EXPECT_TRUE(log.contains("123456] property value out of sync: FNumber", LOGLEVEL_Warning)) << log.dump();
  EXPECT_TRUE(string_is_empty(entry(CAMERAPROPERTYTYPE_Aperture).value));
  EXPECT_EQ(entry(CAMERAPROPERTYTYPE_Aperture).index, -1);
  EXPECT_TRUE(dev.updated_propertyvalue & (1u << CAMERAPROPERTYTYPE_Aperture));
}

// A text must equal a listed one exactly: "8.0" and "f/8" mean the same aperture as "8" but are
// refused, and nothing is written. With getset 0 the property is read-only, so even "8" fails.
TEST_F(CameraPropertyTest, SetStrWritesOnlyAnExactTextOfAWriteableProperty) {
  struct row_t {
    const char* text;
    uint8_t getset;
    bool result;
    std::vector<int64_t> written;
  };
  const row_t rows[] = {
      {"8", 1, true, {800}},  {"4", 1, true, {400}}, {"8.0", 1, false, {}},
      {"f/8", 1, false, {}},  {"", 1, false, {}},    {"8", 0, false, {}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    // Must come before connect(), so that the device meets the property with this row's getset
    // flag.
    camera.set_property(enum_propdesc(MTPPROP_FNumber, UINT16, 560, {400, 560, 800}, r.getset));
    connect();
    EXPECT_EQ(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Aperture, text_t(r.text)), r.result);
    EXPECT_EQ(written_apertures(), r.written);
  }
}

TEST_F(CameraPropertyTest, StepStopsAtTheEndsAndWritesNothingInPlace) {
  struct row_t {
    s32 delta;
    bool result;
    std::vector<int64_t> written;
  };
  // Each row starts at "5.6", index 1 of 3. A step of 5 would reach index 6 and is held at 2,
  // which writes 800, and -5 is held at 0, which writes 400. A step of 0 succeeds without a write.
  const row_t rows[] = {{1, true, {800}}, {5, true, {800}}, {-1, true, {400}}, {-5, true, {400}}, {0, true, {}}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.delta);
    camera.clear_calls();
    // written_apertures() returns everything recorded so far, so writes from the previous row have
    // to go first.
    camera.written.clear();
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    connect();
    EXPECT_EQ(cameraproperty_step(dev, binding(CAMERAPROPERTYTYPE_Aperture), r.delta), r.result);
    EXPECT_EQ(written_apertures(), r.written);
  }
  // Get-only: shown, but never stepped.
  camera.set_property(enum_propdesc(MTPPROP_FNumber, UINT16, 560, {400, 560, 800}, 0));
  mtpdevice_clear_updates(dev);
  mtpdevice_free(dev);
  mtpdevice_init(dev);
  connect();
  // A higher value is available from index 1, so only the missing write access can make this step
  // fail.
  EXPECT_FALSE(cameraproperty_step(dev, binding(CAMERAPROPERTYTYPE_Aperture), 1));
  EXPECT_EQ(range(CAMERAPROPERTYTYPE_Aperture).size(), 3u);
  EXPECT_TRUE(written_apertures().empty());
}

// The change calls mark exactly what changed, so that only that is published.
TEST_F(CameraPropertyTest, ChangeCallsMarkOnlyWhatChanged) {
  connect();
  cameraproperty_t& p = binding(CAMERAPROPERTYTYPE_ISO);
  stringarray_t texts;
  stringarray_init(texts);
  // Stays empty throughout, because this test is only about the texts, the value and the flag.
  array_t<s32> raw;
  array_init(raw);
  fill(texts, {"100", "200"});
  enum op_t { Range, Value, Clear };
  struct row_t {
    op_t op;
    u64 index;
    bool writeable;
    bool result;
    u32 value_marked, range_marked;
  };
  const u32 iso = 1u << CAMERAPROPERTYTYPE_ISO;
  // The rows build on each other, since the property keeps its state from one to the next. The
  // first row marks the value as well as the range because new texts also reset the value. Index 2
  // is refused because two texts allow only 0 and 1, and the refusal marks nothing.
  const row_t rows[] = {
      {Range, 0, false, true, iso, iso},  // new texts
      {Range, 0, false, true, 0, 0},      // the same texts
      {Value, 1, true, true, iso, 0},     // "200", writeable
      {Value, 1, true, true, 0, 0},       // unchanged
      {Value, 1, false, true, iso, 0},    // only the writeable flag
      {Value, 2, true, false, 0, 0},      // past the range
      {Clear, 0, false, true, iso, 0},    // had a value
      {Clear, 0, false, true, 0, 0},      // already empty
      {Clear, 0, true, true, iso, 0},     // only the writeable flag
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const row_t& r = rows[i];
    SCOPED_TRACE(i);
    // Only the marks are reset here, not the property, so each row shows what its own call
    // changed.
    dev.updated_propertyvalue = dev.updated_propertyrange = 0;
    // Stays true for Range and Clear, whose calls give no result to check.
    bool ok = true;
    if (r.op == Range) cameraproperty_set_range(dev, p, texts, raw);
    if (r.op == Value) ok = cameraproperty_set_value(dev, p, r.index, r.writeable);
    if (r.op == Clear) cameraproperty_clear_value(dev, p, r.writeable);
    EXPECT_EQ(ok, r.result);
    EXPECT_EQ(dev.updated_propertyvalue, r.value_marked);
    EXPECT_EQ(dev.updated_propertyrange, r.range_marked);
  }
  // New texts empty the value and take away the writeable flag.
  cameraproperty_set_value(dev, p, 0, true);
  // The selected text "100" is in the new list too, at the same index, yet the value is still
  // emptied: it has to be set again after every change of texts.
  fill(texts, {"100", "400"});
  cameraproperty_set_range(dev, p, texts, raw);
  EXPECT_TRUE(string_is_empty(entry(CAMERAPROPERTYTYPE_ISO).value));
  EXPECT_FALSE(entry(CAMERAPROPERTYTYPE_ISO).is_writeable);
  EXPECT_EQ(entry(CAMERAPROPERTYTYPE_ISO).index, -1);
  stringarray_free(texts);
  array_free(raw);
}

// When only the raw values behind the texts change, users see no difference, so nothing is marked.
// The new raw values must still be stored, or a later choice would use an outdated one.
TEST_F(CameraPropertyTest, SameTextsAtNewEnumerationPlacesTakeTheNewRawValuesQuietly) {
  connect();
  cameraproperty_t& p = binding(CAMERAPROPERTYTYPE_Storage);
  stringarray_t texts;
  stringarray_init(texts);
  stringarray_append(texts, text_t("Card"));
  stringarray_append(texts, text_t("Disk"));
  array_t<s32> raw;
  array_init(raw);
  // Raw values run parallel to the texts: "Card" is 0 and "Disk" is 1 at first, then "Card"
  // becomes 2 and "Disk" 0.
  array_append(raw, 0);
  array_append(raw, 1);
  cameraproperty_set_range(dev, p, texts, raw);
  ASSERT_TRUE(cameraproperty_set_value(dev, p, 1, true));
  // Drops the marks left by the setup, so that the zeros checked below speak for the second
  // cameraproperty_set_range alone.
  dev.updated_propertyvalue = dev.updated_propertyrange = 0;
  *array_get(raw, 0) = 2;
  *array_get(raw, 1) = 0;
  cameraproperty_set_range(dev, p, texts, raw);
  // Stops the test on a wrong size, before the elements are dereferenced.
  ASSERT_EQ(array_size(p.raw_values), 2u);
  EXPECT_EQ(*array_get(p.raw_values, 0), 2);
  EXPECT_EQ(*array_get(p.raw_values, 1), 0);
  EXPECT_EQ(dev.updated_propertyrange, 0u);
  EXPECT_EQ(dev.updated_propertyvalue, 0u);
  EXPECT_EQ(string_to_std(entry(CAMERAPROPERTYTYPE_Storage).value), "Disk");
  stringarray_free(texts);
  array_free(raw);
}

// The camera server republishes an entry whose stamps differ from the ones it
// last sent: after a connect that is every bound entry, even when unchanged.
TEST_F(CameraPropertyTest, ConnectRepublishesEveryBoundPropertyEvenUnchanged) {
  connect();
  for (cameraproperty_t& p : dev.cameraproperties) cameraproperty_refresh(dev, p);
  // Copies of the stamps, to compare with the entry after later refreshes.
  version_t value = entry(CAMERAPROPERTYTYPE_Aperture).value_version;
  version_t range = entry(CAMERAPROPERTYTYPE_Aperture).range_version;
  ASSERT_TRUE(version_is_valid(value));
  // A refresh that finds nothing new must keep the stamp. Otherwise the change seen after
  // reconnecting would prove nothing.
  for (cameraproperty_t& p : dev.cameraproperties) cameraproperty_refresh(dev, p);
  EXPECT_TRUE(version_eq(value, entry(CAMERAPROPERTYTYPE_Aperture).value_version));
  mtpdevice_disconnect(dev);
  ASSERT_TRUE(mtpdevice_connect(dev));
  for (cameraproperty_t& p : dev.cameraproperties) cameraproperty_refresh(dev, p);
  EXPECT_TRUE(version_ne(value, entry(CAMERAPROPERTYTYPE_Aperture).value_version));
  EXPECT_TRUE(version_ne(range, entry(CAMERAPROPERTYTYPE_Aperture).range_version));
  // The value itself is the same as before, so the new stamps come from the reconnect and not from
  // a changed aperture.
  EXPECT_EQ(string_to_std(entry(CAMERAPROPERTYTYPE_Aperture).value), "5.6");
}

TEST_F(CameraPropertyTest, StandardBindingsFollowTheListedProperties) {
  struct row_t {
    std::vector<uint16_t> extra;
    u32 quality_code, quality_code2;
  };
  const u32 none = CAMERAPROPERTY_NoCode;
  // Quality needs both codes: with 0x5003 or 0x5004 alone it stays unbound. With both, 0x5004
  // becomes the main code and 0x5003 the second one.
  const row_t rows[] = {
      {{}, none, none},
      {{0x5003}, none, none},
      {{0x5004}, none, none},
      {{0x5003, 0x5004}, 0x5004, 0x5003},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.extra.size());
    DeviceInfoFixture info = standard_deviceinfo();
    info.properties.insert(info.properties.end(), r.extra.begin(), r.extra.end());
    camera.set_deviceinfo(info);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    mtpdevice_init(dev);
    connect();
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_Quality).code, r.quality_code);
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_Quality).code2, r.quality_code2);
    if (r.quality_code == none) {
      // An unbound property refuses both a set and a step.
      EXPECT_FALSE(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Quality, text_t("JPEG")));
      EXPECT_FALSE(cameraproperty_step(dev, binding(CAMERAPROPERTYTYPE_Quality), 1));
    }
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_Aperture).code, MTPPROP_FNumber);
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_ISO).code, none);  // not listed
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_ISO).refresh, nullptr);
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_ColourTemperature).refresh, nullptr);
    // Storage has its refresh function in every row, whichever properties the camera lists.
    EXPECT_EQ(binding(CAMERAPROPERTYTYPE_Storage).refresh, &mtpgeneric_storage_refresh);
  }
}

TEST_F(CameraPropertyTest, StorageShowsCardDiskBothAndDecidesWhatHappensToPhotos) {
  connect();
  cameraproperty_t& p = binding(CAMERAPROPERTYTYPE_Storage);
  ASSERT_TRUE(cameraproperty_refresh(dev, p));
  EXPECT_EQ(range(CAMERAPROPERTYTYPE_Storage), (std::vector<std::string>{"Card", "Disk", "Both"}));
  // "Disk" is shown before anyone has chosen, while dev.storage is still unknown. The shown text
  // and the stored choice are separate until a set succeeds.
  EXPECT_EQ(string_to_std(entry(CAMERAPROPERTYTYPE_Storage).value), "Disk");
  EXPECT_EQ(dev.storage, CAMERASTORAGE_Unknown);  // photos kept on the card until a choice
  struct row_t {
    const char* text;
    bool result;
    s32 storage;
  };
  // The order counts: "disk" is refused because case matters, and the storage must then still be
  // Both from the row before.
  const row_t rows[] = {{"Both", true, CAMERASTORAGE_Both}, {"disk", false, CAMERASTORAGE_Both},
                        {"Card", true, CAMERASTORAGE_Card}, {"Disk", true, CAMERASTORAGE_Disk}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(mtpdevice_set_property(dev, CAMERAPROPERTYTYPE_Storage, text_t(r.text)), r.result);
    EXPECT_EQ(dev.storage, r.storage);
  }
  EXPECT_EQ(camera.count(MTPOP_SetDevicePropValue), 0u);  // the camera is told nothing
}

}  // namespace
}  // namespace zu::test
