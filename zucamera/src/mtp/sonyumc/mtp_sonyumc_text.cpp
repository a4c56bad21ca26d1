// The texts of Sony UMC property values, spelled as the camera's own menus have
// them ("Fluorsecent" included).
#include "zu/mtp/mtp_generic.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace zu {
namespace {
// Named apart from the other vendor's tables of the same names.
namespace umctext {

using valuetext_t = mtpvaluetext_t;

struct codetexts_t {
  u32 code;
  const valuetext_t* texts;
  u32 count;
};

constexpr valuetext_t kDriveMode[] = {{1, "Single Frame"},
                                      {0x8004, "10s Timer"},
                                      {0x8005, "2s Timer"},
                                      {0x8013, "Continuous"},
                                      {0x8014, "Speed Priority Continuous"}};
constexpr valuetext_t kAspectRatio[] = {{1, "3:2"}, {2, "16:9"}};
constexpr valuetext_t kImageSize[] = {{1, "Large"}, {2, "Medium"}, {3, "Small"}};
constexpr valuetext_t kWhiteBalance[] = {{2, "AUTO"},
                                         {4, "Daylight"},
                                         {6, "Tungsten"},
                                         {0x8002, "Fluorescent Cool White"},
                                         {0x8003, "Fluorsecent Day White"},
                                         {0x8004, "Fluorsecent Daylight"},
                                         {0x8010, "Cloudy"},
                                         {0x8012, "Custom Colour Temp"}};
constexpr valuetext_t kCompression[] = {{2, "JPEG Normal"}, {3, "JPEG Fine"}, {19, "RAW + JPEG Normal"}};
constexpr valuetext_t kExposure[] = {{0, "0.0"},       {300, "0.3"},   {700, "0.7"},   {1000, "1.0"},
                                     {1300, "1.3"},    {1700, "1.7"},  {2000, "2.0"},  {2300, "2.3"},
                                     {2700, "2.7"},    {3000, "3.0"},  {-300, "-0.3"}, {-700, "-0.7"},
                                     {-1000, "-1.0"},  {-1300, "-1.3"}, {-1700, "-1.7"}, {-2000, "-2.0"},
                                     {-2300, "-2.3"},  {-2700, "-2.7"}, {-3000, "-3.0"}};
constexpr valuetext_t kFocusMode[] = {{1, "MF"}, {2, "AF Single"}, {0x8004, "AF Continuous"}};
constexpr valuetext_t kExposureMode[] = {{1, "Manual"},
                                         {2, "Program"},
                                         {3, "Aperture Priority"},
                                         {4, "Shutter Priority"},
                                         {0x8000, "Intelligent AUTO"},
                                         {0x8001, "Superior AUTO"},
                                         {0x8050, "Movie Program"},
                                         {0x8051, "Movie Aperture Priority"},
                                         {0x8052, "Movie Shutter Priority"},
                                         {0x8053, "Movie Manual"},
                                         {0x8054, "Movie Intelligent AUTO"}};
constexpr valuetext_t kSaveMedia[] = {{1, "Disk"}, {2, "Card"}};
constexpr valuetext_t kShutterSpeed[] = {{0xFFFFFFFE, "Bulb"}};
constexpr valuetext_t kBatteryIndicator[] = {{1, "USB"}, {14, "Battery & USB"}};
constexpr valuetext_t kISO[] = {{0xFFFFFF, "AUTO"}};

template <u32 N>
constexpr codetexts_t table(u32 code, const valuetext_t (&texts)[N]) {
  return {code, texts, N};
}

constexpr codetexts_t kTables[] = {
    table(MTPPROP_SonyUMC_DriveMode, kDriveMode),
    table(MTPPROP_SonyUMC_AspectRatio, kAspectRatio),
    table(MTPPROP_SonyUMC_ImageSize, kImageSize),
    table(MTPPROP_SonyUMC_WhiteBalance, kWhiteBalance),
    table(MTPPROP_SonyUMC_CompressionSetting, kCompression),
    table(MTPPROP_SonyUMC_ExposureCompensation, kExposure),
    table(MTPPROP_SonyUMC_FocusMode, kFocusMode),
    table(MTPPROP_SonyUMC_ExposureMode, kExposureMode),
    table(MTPPROP_SonyUMC_SaveMedia, kSaveMedia),
    table(MTPPROP_SonyUMC_ShutterSpeed, kShutterSpeed),
    table(MTPPROP_SonyUMC_BatteryLevelIndicator, kBatteryIndicator),
    table(MTPPROP_SonyUMC_ISO, kISO),
};

bool table_text(u32 code, s64 value, string_t& out) {
  for (const codetexts_t& t : kTables) {
    if (t.code == code) return mtpvaluetext_find(t.texts, t.count, value, out);
  }
  return false;
}

void fnumber_str(u32 v, string_t& out) {
  if (v % 100 != 0)
    string_printf(out, "%.1f", double(v) / 100.0);
  else
    string_printf(out, "%d", s32(v / 100));
}

// Texts computed from an integer value; false for codes that have none.
bool formatted_text(u32 code, const mtpvalue_t& value, string_t& out) {
  const u32 v = mtpvalue_to_uint(value);
  switch (code) {
    case MTPPROP_SonyUMC_FNumber: fnumber_str(v, out); return true;
    case MTPPROP_SonyUMC_ShutterSpeed: mtpsony_shutter_speed_str(v, out); return true;
    case MTPPROP_SonyUMC_ColourTemperature: string_printf(out, "%dK", mtpvalue_to_int(value)); return true;
    case MTPPROP_SonyUMC_ISO: string_printf(out, "%d", mtpvalue_to_int(value)); return true;
    default: return false;
  }
}

}  // namespace umctext
}  // namespace

void mtpumc_compute_str(mtpdevice_t& obj, string_t& out, const mtpvalue_t& value, u32 code) {
  if (code == MTPPROP_SonyUMC_ZoomInfo && value.type == MTPDATATYPE_AUINT8 && mtpvalue_size(value) > 0) {
    string_printf(out, "%u %%", u32(mtpvalue_element_to_int64(value, 0)));
    return;
  }
  if (mtpdatatype_is_integer(value.type)) {
    // Exposure steps are signed thousandths; every other table holds the raw value.
    const s64 v = code == MTPPROP_SonyUMC_ExposureCompensation ? s64(mtpvalue_to_int(value))
                                                                : s64(mtpvalue_to_uint(value));
    if (umctext::table_text(code, v, out) || umctext::formatted_text(code, value, out)) return;
  } else if (value.type != MTPDATATYPE_STR) {
    // A list (or a type without numbers) where the camera should send a number.
    mtpvalue_to_str(value, out);
    return;
  }
  mtpgeneric_compute_str(obj, out, value, code);
}

}  // namespace zu
