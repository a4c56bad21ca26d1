// The per-model constants of Nikon bodies and the texts of their CompressionSetting
// values. Data only; the lookups walk lists of a few dozen bytes.
#include "zu/core/core_string.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_nikon.h"

namespace zu {
namespace {

// Finds per-model numbers by scanning short lists of model ids, and uses one of them, the quality
// family, to choose the text table for a compression value. Each constant joins its lists to a
// fallback, which answers for a model found in none of them. The first match wins, so within one
// constant a model belongs in a single list. The macros below build lists and counts together and
// are undefined at the end.
#define M(name) u8(CAMERAMODEL_##name)
// sizeof gives the number of models only because the entries are single bytes; a wider element
// type would make the lookup run past the end.
#define LIST(value, array) mtpnikonmodels_t{value, array, u32(sizeof(array))}
#define CONSTANT(lists, fallback) mtpnikonconstant_t{lists, u32(sizeof(lists) / sizeof(lists[0])), fallback}

// M() cuts an id to one byte, so an id above 255 would match another model. The check covers the
// rest of the enum as long as Unknown is its highest id.
static_assert(CAMERAMODEL_Unknown <= 0xFF, "model ids fit the lists' bytes");

constexpr u8 OFFSET_64[] = {M(D3), M(D3x), M(D300), M(D300s), M(D700)};
constexpr u8 OFFSET_128[] = {M(D3s), M(D90), M(D5000)};
constexpr mtpnikonmodels_t OFFSET[] = {LIST(64, OFFSET_64), LIST(128, OFFSET_128)};

constexpr u8 HEADER_0[] = {M(D3),    M(D3s),  M(D3x),   M(D4),    M(D40),   M(D60),   M(D80),
                           M(D90),   M(D200), M(D300),  M(D300s), M(D700),  M(D800),  M(D800E),
                           M(D3000), M(D3100), M(D5000), M(D5100), M(D7000)};
constexpr mtpnikonmodels_t HEADER[] = {LIST(0, HEADER_0)};

constexpr u8 SIZE_VGA[] = {M(D3),    M(D3s),   M(D3x),   M(D4),    M(D4s),   M(D40),   M(D60),   M(D80),
                           M(D90),   M(D200),  M(D300),  M(D300s), M(D600),  M(D610),  M(D700),  M(D750),
                           M(D800),  M(D800E), M(D810),  M(D810A), M(D3000), M(D3100), M(D3200), M(D3300),
                           M(D3400), M(D3500), M(D5000), M(D5100), M(D5200), M(D5300), M(D5500), M(D5600),
                           M(D7000), M(D7100), M(D7200), M(Df)};
constexpr mtpnikonmodels_t SIZE[] = {LIST(2, SIZE_VGA)};

constexpr u8 ZOOM_5[] = {M(D3),    M(D3s),   M(D3x),   M(D90),   M(D300),  M(D300s), M(D700),
                         M(D5000), M(D5100), M(D5200), M(D5300), M(D5500), M(D5600), M(D7000)};
constexpr u8 ZOOM_4[] = {M(D4), M(D800), M(D800E)};
constexpr u8 ZOOM_6[] = {M(D4s),  M(D5),    M(D500),  M(D600),  M(D610),  M(D750),
                         M(D810), M(D810A), M(D850),  M(D7100), M(D7200), M(D7500)};
constexpr u8 ZOOM_3[] = {M(Df)};
constexpr u8 ZOOM_720[] = {M(Z_5)};
// No model stands in two of these lists, so their order does not affect the result.
constexpr mtpnikonmodels_t ZOOM[] = {LIST(5, ZOOM_5), LIST(4, ZOOM_4), LIST(6, ZOOM_6), LIST(3, ZOOM_3),
                                     LIST(720, ZOOM_720)};

constexpr u8 SDRAM_FIXED[] = {M(D40), M(D60), M(D80), M(D200)};
// The value is above the s32 range, so a caller must not narrow the s64 result to s32.
constexpr mtpnikonmodels_t SDRAM[] = {LIST(0xFFFF0001, SDRAM_FIXED)};

// Family 0: no TIFF; family 1: TIFF; family 2 (every other body): starred variants.
constexpr u8 QUALITY_0[] = {M(D40), M(D60), M(D80), M(D200)};
constexpr u8 QUALITY_1[] = {M(D3),    M(D3s),   M(D3x),   M(D4),    M(D4s),   M(D90),   M(D300),  M(D300s),
                            M(D600),  M(D610),  M(D700),  M(D750),  M(D800),  M(D800E), M(D810),  M(D810A),
                            M(D3000), M(D3100), M(D3200), M(D3300), M(D3400), M(D3500), M(D5000), M(D5100),
                            M(D5200), M(D5300), M(D5500), M(D5600), M(D7000), M(D7100), M(D7200), M(Df)};
// The values 0 and 1 are positions in QUALITY_TEXTS, not free labels.
constexpr mtpnikonmodels_t QUALITY[] = {LIST(0, QUALITY_0), LIST(1, QUALITY_1)};

// The camera's value is the position in the array, so entries must not be reordered. Value 4 reads
// "RAW + JPEG Basic" in family 0, "RAW" in family 1 and "JPEG Fine" in family 2.
constexpr const char* QUALITY_TEXTS_0[] = {"JPEG Basic", "JPEG Normal",        "JPEG Fine",          "RAW",
                                           "RAW + JPEG Basic", "RAW + JPEG Normal", "RAW + JPEG Fine"};
constexpr const char* QUALITY_TEXTS_1[] = {"JPEG Basic", "JPEG Normal",      "JPEG Fine",         "TIFF",
                                           "RAW",        "RAW + JPEG Basic", "RAW + JPEG Normal", "RAW + JPEG Fine"};
constexpr const char* QUALITY_TEXTS_2[] = {
    "JPEG Basic", "JPEG Basic *",       "JPEG Normal",         "JPEG Normal *",    "JPEG Fine",
    "JPEG Fine *", "TIFF",              "RAW",                 "RAW + JPEG Basic", "RAW + JPEG Basic *",
    "RAW + JPEG Normal", "RAW + JPEG Normal *", "RAW + JPEG Fine", "RAW + JPEG Fine *"};

// Carries the length beside the pointer because the families differ in size: 7, 8 and 14 texts.
struct texts_t {
  const char* const* texts;
  u32 count;
};
constexpr texts_t QUALITY_TEXTS[] = {
    {QUALITY_TEXTS_0, u32(sizeof(QUALITY_TEXTS_0) / sizeof(QUALITY_TEXTS_0[0]))},
    {QUALITY_TEXTS_1, u32(sizeof(QUALITY_TEXTS_1) / sizeof(QUALITY_TEXTS_1[0]))},
    {QUALITY_TEXTS_2, u32(sizeof(QUALITY_TEXTS_2) / sizeof(QUALITY_TEXTS_2[0]))},
};

}  // namespace

// A D3 gets 64, a D90 gets 128, and a D4, which is in neither list, gets 384.
const mtpnikonconstant_t MTPNIKON_LIVEVIEW_OFFSET = CONSTANT(OFFSET, 384);
const mtpnikonconstant_t MTPNIKON_LIVEVIEW_HEADER_OFFSET = CONSTANT(HEADER, 8);
const mtpnikonconstant_t MTPNIKON_LIVEVIEW_SIZE = CONSTANT(SIZE, 3);
const mtpnikonconstant_t MTPNIKON_LIVEVIEW_ZOOM = CONSTANT(ZOOM, 1024);
const mtpnikonconstant_t MTPNIKON_SDRAM_HANDLE = CONSTANT(SDRAM, 0);
// The fallback 2 must remain a valid position in QUALITY_TEXTS, since mtpnikon_quality_str indexes
// with it unchecked.
const mtpnikonconstant_t MTPNIKON_QUALITY_FAMILY = CONSTANT(QUALITY, 2);

// Ids are compared at full width, so a model_id above 255 matches nothing and yields the fallback.
s64 mtpnikon_model_constant(const mtpnikonconstant_t& constant, u32 model_id) {
  for (u32 l = 0; l < constant.num_lists; ++l) {
    const mtpnikonmodels_t& list = constant.lists[l];
    for (u32 i = 0; i < list.count; ++i)
      if (list.models[i] == model_id) return list.value;
  }
  return constant.fallback;
}

// The bound 3 has to grow with QUALITY_TEXTS if a family is added; any other family number counts
// zero texts.
u32 mtpnikon_quality_count(u32 family) { return family < 3 ? QUALITY_TEXTS[family].count : 0; }

void mtpnikon_quality_str(string_t& out, u32 model_id, s32 value) {
  const texts_t& family = QUALITY_TEXTS[mtpnikon_model_constant(MTPNIKON_QUALITY_FAMILY, model_id)];
  // The sign is tested before the cast to unsigned. In family 0 the last valid value is 6, so 7
  // reads "unknown".
  if (value < 0 || u32(value) >= family.count)
    string_set_const(out, "unknown");
  else
    string_set_const(out, family.texts[value]);
}

#undef M
#undef LIST
#undef CONSTANT

}  // namespace zu
