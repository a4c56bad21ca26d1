/*
 * Checks how a PTP property description is parsed into an info record, how a bare value updates
 * that record, and how dirty flags and version stamps report what changed. A property code must be
 * set before parse(), since a description of another property is refused. Tests call save() to
 * note both stamps, act on the info, then ask value_changed() and desc_changed() whether the
 * stamps moved. The dirty flags are separate from the stamps: a successful read can clear a flag
 * without moving a stamp.
 */
#include "zu/mtp/mtp_propertyinfo.h"

#include "ptp_bytes.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class MtpPropertyInfoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    mtpbuffer_init(buf);
    mtppropertyinfo_init(info);
    // Parsing compares the payload's code with this one, so a test that uses another property must
    // call set_code again and give the fixture the same code.
    mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, 0x5001);
    version_init(saved_value);
    version_init(saved_desc);
    string_init(text);
  }
  void TearDown() override {
    string_free(text);
    mtppropertyinfo_free(info);
    mtpbuffer_free(buf);
    CoreTest::TearDown();
  }
  bool parse(const bytes_t& payload) {
    mtpbuffer_load(buf, payload);
    u64 cursor = 0;
    return mtppropertyinfo_parse(info, buf, cursor);
  }
  // The payload holds only the value's bytes, with no code or type before them. The type has to be
  // known already, so a test parses a description first.
  bool update(const bytes_t& payload) {
    mtpbuffer_load(buf, payload);
    u64 cursor = 0;
    return mtppropertyinfo_update_value(info, buf, cursor);
  }
  // Marks the point from which changes are measured. Stamps moved before this call are not seen by
  // value_changed() and desc_changed().
  void save() {
    version_copy(saved_value, info.value_version);
    version_copy(saved_desc, info.desc_version);
  }
  bool value_changed() const { return version_ne(saved_value, info.value_version); }
  bool desc_changed() const { return version_ne(saved_desc, info.desc_version); }
  std::string dump() {
    // Emptied first, so the result holds a single dump even when a test takes several.
    string_clear(text);
    mtppropertyinfo_dump(info, text, 0);
    return string_cstr(text);
  }
  mtpbuffer_t buf;
  mtppropertyinfo_t info;
  version_t saved_value, saved_desc;
  string_t text;
};

TEST_F(MtpPropertyInfoTest, StartsInvalidAndDirtyWithOwnStamps) {
  EXPECT_FALSE(info.is_valid);
  EXPECT_TRUE(info.value_dirty);
  EXPECT_TRUE(info.desc_dirty);
  // SetUp asked for 0x5001, yet this field does not hold it before a parse. The code asked for is
  // kept in property_code.
  EXPECT_EQ(info.code, 0x5000);
  EXPECT_TRUE(version_is_valid(info.value_version));
  EXPECT_NE(info.value_version.id, info.desc_version.id);
}

TEST_F(MtpPropertyInfoTest, TheVendorOwnsOnlyItsOwnCodes) {
  // Canon was passed for 0x5001, but a standard code gives the standard protocol. 0xD101 stays
  // with Canon, while under Fujifilm it falls back to the standard protocol and the code itself is
  // still stored.
  EXPECT_EQ(info.protocol, MTPPROTOCOL_Standard);
  mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, 0xD101);
  EXPECT_EQ(info.protocol, MTPPROTOCOL_Canon);
  mtppropertyinfo_set_code(info, MTPPROTOCOL_Fujifilm, 0xD101);
  EXPECT_EQ(info.protocol, MTPPROTOCOL_Standard);
  EXPECT_EQ(info.property_code, 0xD101u);
}

TEST_F(MtpPropertyInfoTest, ParsesARangeAndExpandsIt) {
  save();
  ASSERT_TRUE(parse(PropDescFixture().bytes()));
  EXPECT_TRUE(info.is_valid);
  EXPECT_FALSE(info.value_dirty);
  EXPECT_FALSE(info.desc_dirty);
  EXPECT_TRUE(value_changed());
  EXPECT_TRUE(desc_changed());
  EXPECT_EQ(info.datatype, MTPDATATYPE_UINT8);
  EXPECT_EQ(mtpvalue_to_int(info.default_value), 100);
  EXPECT_EQ(mtpvalue_to_int(info.current_value), 50);
  // A range is kept as the list of its values with both ends included, so 0 to 100 gives 101
  // entries and index 100 is the last.
  EXPECT_EQ(mtpvalue_size(info.dataset.values), 101u);
  EXPECT_EQ(mtpvalue_element_to_int(info.dataset.values, 100), 100);
}

TEST_F(MtpPropertyInfoTest, DumpsTheDescription) {
  PropDescFixture f;
  // A step of 25 from 0 to 100 must give five values, the maximum among them.
  f.form = ptp_range(MTPDATATYPE_UINT8, 0, 100, 25);
  f.getset = 1;
  ASSERT_TRUE(parse(f.bytes()));
  EXPECT_EQ(dump(),
            "\nProperty:  BatteryLevel"
            "\nData type: UINT8"
            "\nGet/Set:   1"
            "\nDefault:   100"
            "\nCurrent:   50"
            "\nForm flag: Range"
            "\nData set:  0, 25, 50, 75, 100, ");

  // The same info is reused for a string property. With form flag 0 no form bytes follow, and the
  // data set line of the earlier range must not appear in the new dump.
  mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, 0xD11C);
  f.code = 0xD11C;
  f.datatype = MTPDATATYPE_STR;
  f.default_value = PtpBytes().str("").bytes();
  f.current_value = PtpBytes().str("Card").bytes();
  f.formflag = 0;
  f.form = {};
  ASSERT_TRUE(parse(f.bytes()));
  EXPECT_EQ(dump(),
            "\nProperty:  Canon_CaptureDestination"
            "\nData type: STR"
            "\nGet/Set:   1"
            "\nDefault:   "
            "\nCurrent:   Card"
            "\nForm flag: None");
}

TEST_F(MtpPropertyInfoTest, ParsesEnumerations) {
  mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, 0x5005);
  PropDescFixture f;
  f.code = 0x5005;
  f.datatype = MTPDATATYPE_UINT16;
  f.default_value = ptp_int(MTPDATATYPE_UINT16, 2);
  f.current_value = ptp_int(MTPDATATYPE_UINT16, 0x8010);
  f.formflag = 2;
  // The current value 0x8010 is one of the listed values. The size of 3 shows that the list holds
  // the values alone.
  f.form = ptp_enum(MTPDATATYPE_UINT16, {2, 4, 0x8010});
  ASSERT_TRUE(parse(f.bytes()));
  EXPECT_TRUE(mtpvalue_contains(info.dataset.values, info.current_value));
  EXPECT_EQ(mtpvalue_size(info.dataset.values), 3u);
}

TEST_F(MtpPropertyInfoTest, AShortDescriptionNamesTheFieldAndTheProperty) {
  static const char* fields[] = {"code", "datatype", "getset", "default_value", "current_value", "formflag", "dataset"};
  PropDescFixture f;
  bytes_t whole = f.bytes();
  // Where each field ends: code 2, datatype 4, getset 5, values 6 and 7, formflag 8, form 11.
  const size_t ends[] = {2, 4, 5, 6, 7, 8, 11};
  for (size_t i = 0; i < 7; ++i) {
    log.clear();
    // One byte is cut from the end of the field. For current_value, ending at 7, six bytes are
    // given, so the default is whole and the current value is missing. With a single byte even the
    // code cannot be read, yet the message says BatteryLevel, so the name comes from the code that
    // was set, not from the payload.
    EXPECT_FALSE(parse(bytes_t(whole.begin(), whole.begin() + long(ends[i] - 1)))) << fields[i];
    EXPECT_TRUE(log.contains(std::string("failed to extract PTP propertyinfo: ") + fields[i] + " (BatteryLevel)",
                             LOGLEVEL_Error))
        << fields[i] << "\n"
        << log.dump();
    EXPECT_FALSE(info.is_valid);
  }
}

TEST_F(MtpPropertyInfoTest, RefusesAnotherPropertyAndFormsItDoesNotRead) {
  PropDescFixture f;
  f.code = 0x5003;
  EXPECT_FALSE(parse(f.bytes()));
  EXPECT_TRUE(log.contains("PTP propertyinfo code mismatch", LOGLEVEL_Error));
  EXPECT_FALSE(info.is_valid);

  f = PropDescFixture();
  f.formflag = 3;
  EXPECT_FALSE(parse(f.bytes()));
  EXPECT_TRUE(log.contains("failed to extract PTP propertyinfo: dataset (BatteryLevel)", LOGLEVEL_Error));

  // A type without storage never becomes valid.
  f = PropDescFixture();
  f.datatype = MTPDATATYPE_UINT128;
  // Sixteen bytes are supplied, the full width of the type, so the read is refused because of the
  // type and not for lack of data.
  f.default_value = bytes_t(16, 0);
  EXPECT_FALSE(parse(f.bytes()));
  EXPECT_TRUE(log.contains("failed to extract PTP propertyinfo: default_value (BatteryLevel)", LOGLEVEL_Error));
}

TEST_F(MtpPropertyInfoTest, TheSameDescriptionAgainBumpsNoStamp) {
  bytes_t desc = PropDescFixture().bytes();
  ASSERT_TRUE(parse(desc));
  // Saved after the first parse, which moves the stamps itself. From here, identical bytes must
  // leave both alone.
  save();
  ASSERT_TRUE(parse(desc));
  EXPECT_FALSE(value_changed());
  EXPECT_FALSE(desc_changed());

  // Invalidated, the info is read again: the same answer leaves it clean, and only
  // the invalidation itself has moved the stamps.
  mtppropertyinfo_invalidate(info);
  EXPECT_TRUE(info.value_dirty);
  EXPECT_TRUE(info.desc_dirty);
  EXPECT_TRUE(value_changed());
  EXPECT_TRUE(desc_changed());
  // Saved again because the invalidation moved both stamps. Without this the checks below would
  // see that move and not the effect of the parse.
  save();
  ASSERT_TRUE(parse(desc));
  EXPECT_FALSE(info.value_dirty);
  EXPECT_FALSE(info.desc_dirty);
  EXPECT_FALSE(value_changed());
  EXPECT_FALSE(desc_changed());

  // Another description is parsed and moves both stamps.
  PropDescFixture f;
  // Only the current value differs, 50 becoming 60, but it arrives in a description, so the
  // description stamp moves too. An update() with a new value moves the value stamp alone.
  f.current_value = {60};
  ASSERT_TRUE(parse(f.bytes()));
  EXPECT_TRUE(value_changed());
  EXPECT_TRUE(desc_changed());
  EXPECT_EQ(mtpvalue_to_int(info.current_value), 60);
}

TEST_F(MtpPropertyInfoTest, AFailedDescriptionStaysInvalidWhenItComesAgain) {
  PropDescFixture f;
  f.formflag = 7;
  bytes_t bad = f.bytes();
  EXPECT_FALSE(parse(bad));
  save();
  // Cleared so that the message found below can only come from the second attempt. Identical bytes
  // must be refused and reported again, not accepted because they were seen before.
  log.clear();
  EXPECT_FALSE(parse(bad));
  EXPECT_FALSE(info.is_valid);
  EXPECT_TRUE(info.desc_dirty);
  EXPECT_FALSE(desc_changed());
  EXPECT_TRUE(log.contains("failed to extract PTP propertyinfo: dataset (BatteryLevel)", LOGLEVEL_Error));
  // A good description afterwards makes it valid.
  EXPECT_TRUE(parse(PropDescFixture().bytes()));
  EXPECT_TRUE(info.is_valid);
}

TEST_F(MtpPropertyInfoTest, UpdatesTheCurrentValue) {
  bytes_t desc = PropDescFixture().bytes();
  ASSERT_TRUE(parse(desc));
  // Set by hand so that the update can be seen to clear it. The value sent is the 50 already held,
  // so the flag drops while the stamp stays.
  info.value_dirty = true;
  save();
  ASSERT_TRUE(update({50}));
  EXPECT_FALSE(info.value_dirty);
  EXPECT_FALSE(value_changed());

  ASSERT_TRUE(update({49}));
  EXPECT_TRUE(value_changed());
  EXPECT_FALSE(desc_changed());
  EXPECT_EQ(mtpvalue_to_int(info.current_value), 49);

  info.value_dirty = true;
  save();
  // An empty payload has no byte for the value. The failed update must change nothing: the flag
  // stays set, the stamp stands still and the value is still 49.
  EXPECT_FALSE(update({}));
  EXPECT_TRUE(info.value_dirty);
  EXPECT_FALSE(value_changed());
  EXPECT_EQ(mtpvalue_to_int(info.current_value), 49);

  // The camera goes back to 50 and describes the property as at first: those
  // bytes are read again, not taken for the description the info already holds.
  mtppropertyinfo_invalidate(info);
  ASSERT_TRUE(parse(desc));
  EXPECT_EQ(mtpvalue_to_int(info.current_value), 50);
}

}  // namespace
}  // namespace zu::test
