#pragma once
// The puller's local files, shared by the transfer's files: what already lies in
// the download folder, and new files claimed for arriving photos.
#include "grid_private.h"

namespace zu {

// Before a start: takes a file already in the download folder whose content is
// the photo's (by hash) as the photo's own, marking it saved. False when the
// photo must not be transferred at all (its name would leave the folder).
bool gridtransfer_check_existing(grid_t& grid, gridphoto_t* photo);
// A new file for the photo under its name with unique numbering, created
// exclusively (a download thread saving the same name gets another suffix) and
// open for writing in the transfer's stream; the photo's name and path follow it.
bool gridtransfer_open_local(grid_t& grid, gridphoto_t* photo);
// Writes all bytes to the open local file; false (logged) when fewer went.
bool gridtransfer_write_local(gridphoto_t* photo, const void* bytes, u64 count);

}  // namespace zu
