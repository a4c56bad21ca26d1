#include "gui/widget/widget_display_rules.h"

#include "zu/grid/grid_records.h"

namespace zu {

namespace {

const char* const kModeTexts[] = {"None", "All", "JPEG"};

}  // namespace

cardpreviewphoto_t cardpreview_photo(const gridphoto_t* photo) {
  cardpreviewphoto_t out{};
  if (!photo) return out;
  out.is_image = photo->photo.is_image;
  out.has_camera = photo->camera != nullptr;
  out.saved = photo->saved;
  out.is_jpeg = photo->photo.format == CODEC_JPEG;
  if (photo->camera)
    out.storage_card = string_eq(photo->camera->camera.properties[CAMERAPROPERTYTYPE_Storage].value, ZU_STR("Card"));
  return out;
}

bool cardpreview_wants(const cardpreviewphoto_t& photo, gridtransfermode_t mode) {
  if (!photo.is_image || !photo.has_camera || photo.saved || !photo.storage_card) return false;
  switch (mode) {
    case GRIDTRANSFERMODE_All:
      return true;
    case GRIDTRANSFERMODE_JPEG:
      return photo.is_jpeg;
    default:
      return false;
  }
}

gridtransfermode_t cardpreview_mode_from_text(const QString& text) {
  for (u32 mode = 0; mode < 3; ++mode)
    if (text == QLatin1String(kModeTexts[mode])) return gridtransfermode_t(mode);
  return GRIDTRANSFERMODE_None;
}

QString cardpreview_mode_text(u32 mode) {
  return QString::fromLatin1(kModeTexts[mode < 3 ? mode : 0]);
}

}  // namespace zu
