// The texts of Sony Alpha property values.
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"

namespace zu {
namespace {
// Named apart from the other vendor's tables of the same names.
namespace alphatext {

using valuetext_t = mtpvaluetext_t;

// Turns property values into the texts shown for them. An integer is first looked up in the fixed
// tables, then formatted from its number under the Alpha protocol, and at last left to the generic
// code. The tables come first so that special values win over the formatting: a shooting interval
// of 0xFFFF reads "Shortest", not a number of seconds. Strings go straight to the generic code,
// and other types are printed as they are. An entry here ties a property code to its table, and
// sony_only limits it to the Alpha protocol, as other bodies may use the code differently.
struct codetexts_t {
  u32 code;
  const valuetext_t* texts;
  u32 count;
  bool sony_only;
};

// The combined codes are sums: 16 for RAW plus the JPEG code, so 18 is 16 + 2 and 20 is 16 + 4.
constexpr valuetext_t kCompression[] = {{2, "JPEG Basic"}, {3, "JPEG Normal"}, {4, "JPEG Fine"},
                                        {16, "RAW"},       {18, "RAW + JPEG Basic"}, {19, "RAW + JPEG Normal"},
                                        {20, "RAW + JPEG Fine"}};
constexpr valuetext_t kFocusMode[] = {{0x8004, "AF Continuous"}, {0x8005, "AF Auto"}, {0x8006, "AF DMF"}};
constexpr valuetext_t kMetering[] = {{0x8001, "Matrix"}, {0x8002, "Center Weighted"},  {0x8003, "Average"},
                                     {0x8004, "Spot"},   {0x8005, "Spot Large"},      {0x8006, "Highlight Weighted"}};
// Several codes share one text, so a text cannot be turned back into a single code.
constexpr valuetext_t kProgram[] = {
    {0x10002, "Program"},          {0x78050, "Program"},          {0x98059, "Program"},
    {0x20003, "Aperture Priority"}, {0x78501, "Aperture Priority"}, {0x9850A, "Aperture Priority"},
    {0x30004, "Shutter Priority"},  {0x78052, "Shutter Priority"},  {0x9805B, "Shutter Priority"},
    {0x48000, "AUTO"},              {0x68041, "Panorama"},          {0x78053, "Manual"},
    {0x9805C, "Manual"}};
// Most modes come in two forms with the same low 16 bits, such as 0x8003 and 0x38003. The lookup
// compares the whole value, so each form needs its own entry.
constexpr valuetext_t kDrive[] = {{1, "Single Frame"},
                                  {2, "Continuous High Speed"},
                                  {0x10002, "Continuous High Speed"},
                                  {0x8003, "Self Timer 5s"},
                                  {0x38003, "Self Timer 5s"},
                                  {0x8004, "Self Timer 10s"},
                                  {0x38004, "Self Timer 10s"},
                                  {0x8005, "Self Timer 2s"},
                                  {0x38005, "Self Timer 2s"},
                                  {0x8010, "Continuous High Speed +"},
                                  {0x18010, "Continuous High Speed +"},
                                  {0x8012, "Continuous Low Speed"},
                                  {0x18012, "Continuous Low Speed"},
                                  {0x8015, "Continuous Medium Speed"},
                                  {0x18015, "Continuous Medium Speed"},
                                  {0x8018, "WB Bracket Low Speed"},
                                  {0x68018, "WB Bracket Low Speed"},
                                  {0x8019, "DRO Bracket Low Speed"},
                                  {0x78019, "DRO Bracket Low Speed"},
                                  {0x8028, "WB Bracket High Speed"},
                                  {0x68028, "WB Bracket High Speed"},
                                  {0x8029, "DRO Bracket High Speed"},
                                  {0x68029, "DRO Bracket High Speed"}};
constexpr valuetext_t kImageSize[] = {{1, "Large"}, {2, "Medium"}, {3, "Small"}};
// Only the automatic setting has a fixed text; other ISO values fall through to the generic code.
constexpr valuetext_t kISO[] = {{0xFFFFFF, "AUTO"}};
constexpr valuetext_t kStorage[] = {{1, "Disk"}, {16, "Card"}, {17, "Both"}};
constexpr valuetext_t kPXStatus[] = {{0, "Off"}, {1, "On"}};
// Other intervals miss here and are formatted as seconds, 5 as "5s".
constexpr valuetext_t kPXInterval[] = {{0, "0.5s"}, {0xFFFF, "Shortest"}};
constexpr valuetext_t kJPEGQuality[] = {{1, "Extra Fine"}, {2, "Fine"}, {3, "Standard"}};
constexpr valuetext_t kFileFormat[] = {{1, "RAW"}, {2, "RAW + JPEG"}, {3, "JPEG"}};

// The length is deduced from the array, so the count cannot drift from the table when entries are
// added.
template <u32 N>
constexpr codetexts_t table(u32 code, const valuetext_t (&texts)[N], bool sony_only) {
  return {code, texts, N, sony_only};
}

constexpr codetexts_t kTables[] = {
    table(MTPPROP_CompressionSetting, kCompression, false),
    table(MTPPROP_FocusMode, kFocusMode, false),
    table(MTPPROP_ExposureMeteringMode, kMetering, false),
    table(MTPPROP_ExposureProgramMode, kProgram, false),
    table(MTPPROP_StillCaptureMode, kDrive, false),
    table(MTPPROP_SonyAlpha_ImageSize, kImageSize, true),
    table(MTPPROP_SonyAlpha_ISO, kISO, true),
    table(MTPPROP_SonyAlpha_StorageMode, kStorage, true),
    table(MTPPROP_SonyAlpha_PXShootStatus, kPXStatus, true),
    table(MTPPROP_SonyAlpha_PXShootingInterval, kPXInterval, true),
    table(MTPPROP_SonyAlpha_JPEGQuality, kJPEGQuality, true),
    table(MTPPROP_SonyAlpha_FileFormat, kFileFormat, true),
};

bool table_text(bool sony, u32 code, u32 value, string_t& out) {
  for (const codetexts_t& t : kTables) {
    // The first table that fits the code decides, even when it lacks the value, so a second table
    // for the same code and protocol would not be reached. A miss returns false and lets the
    // caller try the next way.
    if (t.code == code && (!t.sony_only || sony)) return mtpvaluetext_find(t.texts, t.count, value, out);
  }
  return false;
}

// Texts computed from the value; false for codes that have none.
bool formatted_text(u32 code, const mtpvalue_t& value, string_t& out) {
  // Read before the code is known, as most cases use it. A zoom scale of 1500 gives "1.5", a
  // colour temperature of 5600 "5600K".
  const u32 v = mtpvalue_to_uint(value);
  switch (code) {
    case MTPPROP_SonyAlpha_ShutterSpeed: mtpsony_shutter_speed_str(v, out); return true;
    case MTPPROP_SonyAlpha_ColourTemperature: string_printf(out, "%dK", mtpvalue_to_int(value)); return true;
    case MTPPROP_SonyAlpha_PXPhotos: string_printf(out, "%u photos", v); return true;
    case MTPPROP_SonyAlpha_PXShootingInterval: string_printf(out, "%us", v); return true;
    case MTPPROP_SonyAlpha_ZoomScale: string_printf(out, "%.1f", double(f32(v) / 1000.0f)); return true;
    case MTPPROP_SonyAlpha_ZoomInfo: string_printf(out, "%08X", v); return true;
    default: return false;
  }
}

}  // namespace alphatext
}  // namespace

// On a miss out is left untouched, so the caller can go on to another source for the text.
bool mtpvaluetext_find(const mtpvaluetext_t* texts, u32 count, s64 value, string_t& out) {
  for (u32 i = 0; i < count; ++i) {
    if (texts[i].value != value) continue;
    string_set_cstr(out, texts[i].text);
    return true;
  }
  return false;
}

// The upper 16 bits are the numerator, the lower 16 the denominator. Any numerator but 1 is taken
// as tenths of a second, without a look at the denominator.
void mtpsony_shutter_speed_str(u32 v, string_t& out) {
  const u32 numerator = v >> 16;
  const u32 denominator = v & 0xFFFF;
  // 0x000100FA gives "1/250". Dividing v by 0xA0000 yields the whole seconds, so the next test
  // asks whether the tenths come out even: numerator 300 gives "30", while 13 gives "1.3".
  if (numerator == 1)
    string_printf(out, "%u/%u", 1u, denominator);
  else if (numerator == 10 * (v / 0xA0000))
    string_printf(out, "%u", numerator / 10);
  else
    string_printf(out, "%.1f", double(f32(numerator) / 10.0f));
}

void mtpsony_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code) {
  if (mtpdatatype_is_integer(value.type)) {
    const bool sony = obj.protocol == MTPPROTOCOL_SonyAlpha;
    if (alphatext::table_text(sony, code, mtpvalue_to_uint(value), out)) return;
    // Reached only when no table had the value; under another protocol the number goes on to the
    // generic code.
    if (sony && alphatext::formatted_text(code, value, out)) return;
  } else if (value.type != MTPDATATYPE_STR) {
    // A list (or a type without numbers) where a camera should send a number.
    mtpvalue_to_str(value, out);
    return;
  }
  // Serves strings and the integers that found no text above.
  mtpgeneric_compute_str(obj, out, value, code);
}

}  // namespace zu
