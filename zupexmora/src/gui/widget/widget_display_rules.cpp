/*
 * Reduces a photo record to plain flags, then decides from those flags and the transfer mode alone
 * whether a display downloads the photo, so the decision itself touches no grid or camera object.
 */
#include "gui/widget/widget_display_rules.h"

#include "zu/grid/grid_records.h"

namespace zu {

cardpreviewphoto_t cardpreview_photo(const gridphoto_t* photo) {
  cardpreviewphoto_t out{};
  // A null photo leaves every flag false, which cardpreview_wants refuses in any mode.
  if (!photo) return out;
  out.is_image = photo->photo.is_image;
  out.has_camera = photo->camera != nullptr;
  out.saved = photo->saved;
  out.is_jpeg = photo->photo.format == CODEC_JPEG;
  if (photo->camera)
    out.storage_card = string_eq(photo->camera->camera.properties[CAMERAPROPERTYTYPE_Storage].value, camerastorage_name(CAMERASTORAGE_Card));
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

}  // namespace zu
