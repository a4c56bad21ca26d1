#pragma once
// The photo record: one photo as the camera server, the grid, other nodes and the
// photo files know it, carried as the PhotoInfo fields of a message.
#include "zu/camera/camera_ag.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_path.h"
#include "zu/image/image_ag.h"

namespace zu {

struct photo_t {
  string_t key;    // the photo's UUID text
  string_t owner;  // the camera key
  photolocation_t location;
  string_t name;           // the saved file's name, relative to the photo folder
  string_t original_name;  // the name on the card
  string_t original_path;
  string_t computed_name;  // from the filename expression, with extension
  string_t session_name;
  string_t date_captured;
  string_t origin;
  string_t hash;
  string_t barcode;
  string_t extension;  // with its dot; never travels
  string_t aperture;
  string_t shutter_speed;
  string_t iso;
  string_t focal_length;
  string_t persistent_id;
  pathparts_t file_path;
  codec_t format;
  orientation_t orientation;
  u32 storage_id;
  u32 width;
  u32 height;
  u64 file_size;
  bool is_image;
  bool is_hidden;
  bool is_scanned;
  u32 batch_num;
  u32 sequence_num;
  u32 session_num;
};

void photo_init(photo_t& photo);
void photo_free(photo_t& photo);
bool photo_write(const photo_t& photo, msgwriter_t& w);
// Takes every present field that differs (never the key); the name and the file
// path only `with_names`. True when anything changed.
bool photo_read(photo_t& photo, const msgdata_t* fields, bool with_names);

// Every text of the record (its file path's parts included), for records kept by
// the thousand to gather into one block (string_pack): the count written to `out`.
constexpr u32 PHOTO_NumTexts = 22;
u32 photo_texts(photo_t& photo, string_t** out);
// Points the texts that many photos repeat (camera key, folder, origin, session,
// barcode, exposure) at one copy each for the process (string_share); before
// string_pack, which leaves them where they are.
void photo_share(photo_t& photo);

}  // namespace zu
