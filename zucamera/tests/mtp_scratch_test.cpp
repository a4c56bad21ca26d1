// The readers of camera data borrow the thread's scratch strings; each must give
// back what it took on every path, or every transaction would leave the stack one
// deeper (and the thread's end would report it).
#include <functional>

#include "ptp_bytes.h"
#include "zu/core/core_datetime.h"
#include "zu/mtp/mtp_deviceinfo.h"
#include "zu/mtp/mtp_objectinfo.h"
#include "zu/mtp/mtp_propertyinfo.h"
#include "zu/mtp/mtp_value.h"
#include "zu_test.h"

namespace zu::test {
namespace {

// The scratch string a reader would get next: the same one while the stack is level.
string_t* scratch_top() {
  // Push and pop cancel out, so the probe leaves the stack as it found it. The pointer is only
  // compared with another probe's, and its text is not used.
  string_t* s = string_push_temp();
  string_pop_temp();
  return s;
}

// A named payload with the reader it belongs to. The reader reports success and must free whatever
// it creates, because it is run many times over.
struct ReaderCase {
  const char* name;
  bytes_t payload;
  std::function<bool(const mtpbuffer_t&, u64&)> read;
};

bool read_value(u32 type, const mtpbuffer_t& buf, u64& cursor) {
  mtpvalue_t v;
  mtpvalue_init(v);
  // The type must be set before the read, since it decides how the bytes are taken apart.
  mtpvalue_set_type(v, type);
  bool ok = mtpvalue_read(v, buf, cursor);
  mtpvalue_free(v);
  return ok;
}

// The result is held until the dataset is freed, so a failed parse is cleaned up like a good one.
bool read_enumeration(u32 type, const mtpbuffer_t& buf, u64& cursor) {
  mtpdataset_t d;
  mtpdataset_init(d, MTPFORMFLAG_Enumeration, type);
  bool ok = mtpdataset_parse(d, buf, cursor);
  mtpdataset_free(d);
  return ok;
}

class MtpScratchTest : public CoreTest {};

TEST_F(MtpScratchTest, EveryReaderGivesBackTheScratchStringsItBorrows) {
  PropDescFixture strings;
  strings.datatype = MTPDATATYPE_STR;
  strings.default_value = PtpBytes().str("Auto").bytes();
  strings.current_value = PtpBytes().str("Manual").bytes();
  strings.formflag = MTPFORMFLAG_Enumeration;
  // The form starts with a 16-bit count, here 2, followed by that many strings. Cutting the
  // payload inside them makes a parse fail after some strings have already been read.
  strings.form = PtpBytes().put16(2).str("Auto").str("Manual").bytes();

  const ReaderCase cases[] = {
      {"string list items", PtpBytes().str("RAW").str("JPG").bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) {
         stringarray_t out;
         stringarray_init(out);
         // The count is passed as an argument because this payload holds only the two strings,
         // with no length before them.
         bool ok = mtpbuffer_read_astr_items(buf, cursor, out, 2);
         stringarray_free(out);
         return ok;
       }},
      {"string list", PtpBytes().put32(3).str("RAW").str("").str("JPG").bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) { return read_value(MTPDATATYPE_ASTR, buf, cursor); }},
      {"string enumeration", PtpBytes().put16(2).str("Auto").str("M").bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) { return read_enumeration(MTPDATATYPE_STR, buf, cursor); }},
      {"date-time", PtpBytes().str("20240305T142233.0").bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) {
         datetime_t when;
         datetime_init(when);
         return mtpbuffer_read_datetime(buf, cursor, when);
       }},
      {"DeviceInfo, logged and dumped", DeviceInfoFixture().bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) {
         mtpdeviceinfo_t info;
         mtpdeviceinfo_init(info);
         bool ok = mtpdeviceinfo_parse(info, buf, cursor);
         array_t<u16> jpeg;  // the dump titles each list with a scratch string
         array_init(jpeg);
         array_append(jpeg, u16(0xDC07));
         array_append(info.object_properties, jpeg);
         // Logging and dumping follow whether or not the parse succeeded, so they also run on a
         // record filled only in part.
         mtpdeviceinfo_log(info, MTPPROTOCOL_Canon);
         string_t text;
         string_init(text);
         mtpdeviceinfo_dump(info, MTPPROTOCOL_Canon, text, 2);
         string_free(text);
         mtpdeviceinfo_free(info);
         return ok;
       }},
      {"DevicePropDesc of strings", strings.bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) {
         mtppropertyinfo_t info;
         mtppropertyinfo_init(info);
         // Must be the code the fixture carries, or the parse would stop at the mismatch and not
         // reach the strings.
         mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, 0x5001);
         bool ok = mtppropertyinfo_parse(info, buf, cursor);
         mtppropertyinfo_free(info);
         return ok;
       }},
      {"ObjectInfo", ObjectInfoFixture().bytes(),
       [](const mtpbuffer_t& buf, u64& cursor) {
         mtpobjectinfo_t info;
         mtpobjectinfo_init(info);
         bool ok = mtpobjectinfo_parse(info, MTPPROTOCOL_Canon, 1, buf, cursor);
         mtpobjectinfo_free(info);
         return ok;
       }},
  };
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  // The level is noted before any reader runs, and the same string must be on offer after every
  // run.
  string_t* level = scratch_top();
  for (const ReaderCase& c : cases) {
    // The whole payload and every shorter one, so each failure path runs too.
    for (size_t n = c.payload.size() + 1; n-- > 0;) {
      mtpbuffer_load(buf, bytes_t(c.payload.begin(), c.payload.begin() + long(n)));
      u64 cursor = 0;
      bool ok = c.read(buf, cursor);
      // Success is required of the whole payload only. For shorter ones the result is ignored and
      // just the level of the stack counts.
      if (n == c.payload.size()) {
        EXPECT_TRUE(ok) << c.name;
      }
      // Stops at the first difference, because a string left on the stack would make the later
      // comparisons fail too. The message gives the reader and the cut length, which lead to the
      // path at fault.
      ASSERT_EQ(scratch_top(), level) << c.name << " with " << n << " of " << c.payload.size() << " bytes";
    }
  }
  mtpbuffer_free(buf);
}

}  // namespace
}  // namespace zu::test
