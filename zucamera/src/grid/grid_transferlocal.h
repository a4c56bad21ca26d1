#pragma once
// The puller's local files, shared by the transfer's files: what already lies in
// the download folder, and new files claimed for arriving photos.
#include "grid_private.h"

namespace zu {

// Before a start: takes a file already in the download folder whose content is
// the photo's (by hash) as the photo's own, marking it saved. False when the
// photo must not be transferred at all (its name would leave the folder).
bool gridtransfer_check_existing(grid_t& grid, gridphoto_t* photo);
// A hidden temporary file for the photo in the folder its name will be in, open
// for writing in the transfer's write, as local saves make theirs.
bool gridtransfer_open_local(grid_t& grid, gridphoto_t* photo);
// Writes all bytes to the open local file; false (logged) when fewer went.
bool gridtransfer_write_local(gridphoto_t* photo, const void* bytes, u64 count);
// The bytes written so far, all of them flushed to the file; false when that fails.
bool gridtransfer_local_size(gridphoto_t* photo, u64& size);
// Gives the whole photo its name with unique numbering, by a move that never
// replaces a file (a download thread saving the same name gets another suffix);
// the photo's name and path follow it. False (file removed) on failure.
bool gridtransfer_finish_local(gridphoto_t* photo);

}  // namespace zu
