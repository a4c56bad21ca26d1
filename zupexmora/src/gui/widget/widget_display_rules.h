#pragma once
// The display panel's rule over plain data: which photos taken a card preview
// downloads.
#include "zu/camera/camera_ag.h"

namespace zu {

struct gridphoto_t;

// What the card preview asks of a photo just taken.
struct cardpreviewphoto_t {
  bool is_image;
  bool has_camera;
  bool saved;         // already on this computer
  bool storage_card;  // its camera's Storage is "Card"
  bool is_jpeg;
};

cardpreviewphoto_t cardpreview_photo(const gridphoto_t* photo);
// True when a display in `mode` wants the photo downloaded: an image on a camera
// that stores on its card, not here yet; JPEG mode leaves other formats alone.
bool cardpreview_wants(const cardpreviewphoto_t& photo, gridtransfermode_t mode);

}  // namespace zu
