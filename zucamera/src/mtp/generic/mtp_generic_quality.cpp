// The Quality binding of the PTP standard, made of ImageSize and
// CompressionSetting: one range entry per pair the operator may choose, with
// sizes named Small, Medium... Large by their width. Each entry's raw value is
// (size index << 16) | compression index, so a choice writes both properties.
#include <cstdio>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_generic.h"

namespace zu {
namespace {

constexpr u32 MAX_INDEX = 0xFFFF;  // what fits in a half of a raw value

const string_t JPEG = ZU_STR("JPEG");
const string_t RAW = ZU_STR("RAW");
const string_t LARGE = ZU_STR("Large");
const string_t MEDIUM = ZU_STR("Medium");
const string_t SMALL = ZU_STR("Small");

// A size with the number its text begins with, kept sorted by that number.
struct qualitysize_t {
  s32 key;
  u32 index;
};

struct qualityinfos_t {
  const mtppropertyinfo_t* sizes;
  const mtppropertyinfo_t* compressions;
};

bool quality_infos(mtpdevice_t& obj, qualityinfos_t& out) {
  out.sizes = mtpdevice_property(obj, MTPPROP_ImageSize, false);
  out.compressions = mtpdevice_property(obj, MTPPROP_CompressionSetting, false);
  return out.sizes && out.compressions;
}

void element_texts(mtpdevice_t& obj, cameraproperty_t& prop, const mtpvalue_t& values, u32 code,
                   stringarray_t& texts) {
  string_t* text = string_push_temp();
  if (!text) return;
  mtpvalue_t element;
  mtpvalue_init(element);
  for (u64 i = 0; i < mtpvalue_size(values) && i <= MAX_INDEX; ++i) {
    prop.compute_str(obj, *text, mtpvalue_element(element, values, i), code);
    stringarray_append(texts, *text);
  }
  mtpvalue_free(element);
  string_pop_temp();
}

// Names each size whose text begins with a number by its place among the others:
// the widest "Large", then "Small", "Medium", "Medium2"... from the narrowest up;
// any other size keeps its text. Returns the largest size: the first of the
// widest, 0 when no text gives a width.
u32 name_sizes(const stringarray_t& texts, stringarray_t& names) {
  const u64 count = stringarray_size(texts);
  array_t<qualitysize_t> sorted;
  array_init(sorted);
  u32 largest = 0;
  s32 widest = 0;
  for (u64 i = 0; i < count; ++i) {
    int width = 0;
    if (std::sscanf(string_cstr(stringarray_get(texts, i)), "%20d", &width) != 1) continue;
    array_insert_sorted(sorted, qualitysize_t{s32(width), u32(i)});
    if (width > widest) {
      widest = width;
      largest = u32(i);
    }
  }
  array_t<u64> place;  // per size: its place in the sorted list + 1, 0 = not there
  array_init(place);
  for (u64 i = 0; i < count; ++i) array_append(place, u64(0));
  for (u64 p = 0; array_size(place) == count && p < array_size(sorted); ++p)
    *array_get(place, array_get(sorted, p)->index) = p + 1;
  string_t* name = string_push_temp();
  for (u64 i = 0; name && i < array_size(place); ++i) {
    const u64 p = *array_get(place, i);
    if (p == 0)
      string_set(*name, stringarray_get(texts, i));
    else if (p == array_size(sorted))
      string_set(*name, LARGE);
    else if (p == 1)
      string_set(*name, SMALL);
    else if (p == 2)
      string_set(*name, MEDIUM);
    else
      string_printf(*name, "Medium%u", u32(p - 1));
    stringarray_append(names, *name);
  }
  if (name) string_pop_temp();
  array_free(place);
  array_free(sorted);
  return largest;
}

void build_range(mtpdevice_t& obj, cameraproperty_t& prop, const qualityinfos_t& q) {
  stringarray_t size_texts, sizes, compressions, texts;
  stringarray_init(size_texts);
  stringarray_init(sizes);
  stringarray_init(compressions);
  stringarray_init(texts);
  array_t<s32> raw;
  array_init(raw);
  element_texts(obj, prop, q.sizes->dataset.values, MTPPROP_ImageSize, size_texts);
  element_texts(obj, prop, q.compressions->dataset.values, MTPPROP_CompressionSetting, compressions);
  const u32 largest = name_sizes(size_texts, sizes);
  string_t* text = string_push_temp();
  for (u64 i = 0; text && i < stringarray_size(sizes); ++i) {
    for (u64 j = 0; j < stringarray_size(compressions); ++j) {
      const string_t& compression = stringarray_get(compressions, j);
      // Sizes other than the largest are offered only for JPEG: RAW has one size.
      bool is_jpeg = string_contains(compression, JPEG);
      if (i != largest && !is_jpeg) continue;
      if (is_jpeg)
        string_printf(*text, "%s %s", string_cstr(compression), string_cstr(stringarray_get(sizes, i)));
      else
        string_set(*text, compression);
      stringarray_append(texts, *text);
      array_append(raw, s32((u32(i) << 16) | u32(j)));
    }
  }
  if (text) string_pop_temp();
  cameraproperty_set_range(obj, prop, texts, raw);
  array_free(raw);
  stringarray_free(texts);
  stringarray_free(compressions);
  stringarray_free(sizes);
  stringarray_free(size_texts);
}

void update_value(mtpdevice_t& obj, cameraproperty_t& prop, const qualityinfos_t& q) {
  const bool writeable = q.sizes->getset != 0 || q.compressions->getset != 0;
  u64 si = 0, ci = 0, position = 0;
  bool found = mtpvalue_find(q.sizes->dataset.values, q.sizes->current_value, si) &&
               mtpvalue_find(q.compressions->dataset.values, q.compressions->current_value, ci) &&
               si <= MAX_INDEX && ci <= MAX_INDEX &&
               array_lfind(prop.raw_values, s32((u32(si) << 16) | u32(ci)), position);
  if (!found || !cameraproperty_set_value(obj, prop, position, writeable)) {
    mtpdevice_log(obj, LOGLEVEL_Warning, "quality out of sync");
    cameraproperty_clear_value(obj, prop, writeable);
  }
  const string_t& shown = prop.base->value;
  const bool both = string_contains(shown, RAW) && string_contains(shown, JPEG);
  mtpdevice_set_photos_per_capture(obj, both ? 2 : 1);
}

}  // namespace

bool mtpgeneric_quality_refresh(mtpdevice_t& obj, cameraproperty_t& prop) {
  if (!zu_ASSERT_TEXT(prop.compute_str != nullptr, "prop.compute_str != nullptr")) return false;
  qualityinfos_t q;
  if (!quality_infos(obj, q)) return false;
  // Both copies are brought up to date whichever changed.
  bool desc_changed = version_update(prop.desc_version, q.compressions->desc_version);
  desc_changed = version_update(prop.desc_version2, q.sizes->desc_version) || desc_changed;
  if (desc_changed) build_range(obj, prop, q);
  bool value_changed = version_update(prop.value_version, q.compressions->value_version);
  value_changed = version_update(prop.value_version2, q.sizes->value_version) || value_changed;
  if (value_changed) update_value(obj, prop, q);
  return true;
}

bool mtpgeneric_quality_set_index(mtpdevice_t& obj, cameraproperty_t& prop, u32 index) {
  qualityinfos_t q;
  if (!quality_infos(obj, q) || index >= array_size(prop.raw_values)) return false;
  const u32 raw = u32(*array_get(prop.raw_values, index));
  const u32 size = raw >> 16, compression = raw & 0xFFFF;
  // Leaving RAW, which comes in the largest size only, the compression goes first
  // so that the camera never holds RAW at a smaller size.
  bool ok;
  if (string_contains(prop.base->value, RAW)) {
    ok = mtpdevice_write_property_index(obj, MTPPROP_CompressionSetting, compression);
    ok = mtpdevice_write_property_index(obj, MTPPROP_ImageSize, size) && ok;
  } else {
    ok = mtpdevice_write_property_index(obj, MTPPROP_ImageSize, size);
    ok = mtpdevice_write_property_index(obj, MTPPROP_CompressionSetting, compression) && ok;
  }
  return ok;
}

}  // namespace zu
