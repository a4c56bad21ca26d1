// The holder's side of photo transfer: each TransferPhoto request is answered
// with the piece of the photo's file it asks for. The file's contents stay open
// between pieces and are let go after the last one.
#include <algorithm>

#include "grid_private.h"

namespace zu {

namespace {

// Quoted as outside text (a peer names its photos), until the end of the log call.
const char* photo_name(const gridphoto_t* photo, logquote_t&& quote = logquote_t()) {
  return log_quote(quote, photo->photo.name);
}

bool read_size(const msgdata_t* root, u64& size) {
  size = 0;
  const msgdata_t* f = root ? msgdata_find(root, nullptr, GRIDFIELD_TransferSize) : nullptr;
  if (!f || (msgdata_type(f) != MSGDATATYPE_U32 && msgdata_type(f) != MSGDATATYPE_U64)) return false;
  return msgdata_to_u64(f, size);
}

// Sends the reply with the piece; false (builder given back) when it could not be
// built or sent.
bool send_piece(grid_t& grid, gridphoto_t* photo, const msg_t* request, u64 offset, const buffer_t& piece,
                bool as_nack) {
  if (!grid_begin(grid, GRIDMSG_TransferPhoto)) return false;
  msg_t* reply = nullptr;
  bool built = gridmsg_transferphoto_write_reply(grid, grid.builder, photo, offset, piece, &reply);
  bool sent = built && (as_nack ? grid_send_nack(grid, request, reply) : grid_send_reply(grid, request, reply));
  grid_end(grid);
  return sent;
}

bool is_open(const gridphoto_t* photo) {
  return photo->transfer.work && fileresource_is_valid(photo->transfer.work->file);
}

// The file's size without loading it, for a request at or past its end (the one
// an older puller sends after the last piece).
bool past_end(const gridphoto_t* photo, u64 offset, u64& size) {
  if (is_open(photo)) return false;
  fileinfo_t info;
  filesys_query(info, photo->photo.file_path.path);
  size = info.size;
  return info.exists && !info.is_dir && offset >= info.size;
}

void clamp(u64& offset, u64 length) {
  if (offset <= length) return;
  log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer offset clamped to file size");
  offset = length;
}

bool serve(grid_t& grid, gridphoto_t* photo, const msg_t* request, u64 offset, u64 size) {
  // A record restored from disk names its own file: only one in the download
  // folder is ever served, whatever the record says.
  if (!is_open(photo) &&
      !grid_path_is_inside(grid.options.camera.download_path, photo->photo.file_path.path)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "refusing to serve photo file outside the download folder: %s",
               string_cstr(photo->photo.file_path.path));
    return false;
  }
  buffer_t piece;
  buffer_init(piece);
  u64 length = 0;
  if (!past_end(photo, offset, length)) {
    // The open file lives in the transfer's work while pieces are served.
    gridtransferwork_t* w = gridphoto_transfer_work(photo);
    if (!w) return false;
    fileresource_t& file = w->file;
    if (!fileresource_is_valid(file) && !fileresource_load_str(file, photo->photo.file_path.path)) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to load photo contents from: %s",
                 string_cstr(photo->photo.file_path.path));
      return false;
    }
    const buffer_t& contents = fileresource_get(file)->buffer;
    length = buffer_num_bytes(contents);
    clamp(offset, length);
    u64 n = std::min({size, length - offset, u64(GRIDTRANSFER_MaxPiece)});
    buffer_init_const(piece, buffer_bytes(contents) + offset, n);
    bool sent = send_piece(grid, photo, request, offset, piece, false);
    if (!sent || offset + n >= length) {
      fileresource_close(file);
      gridphoto_transfer_release(photo);
    }
    if (sent) return true;
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to respond to photo transfer request: %s", photo_name(photo));
    grid_send_nack(grid, request, nullptr);
    return true;  // answered, if only with a refusal
  }
  // At or past the end: nothing to load, the empty piece says the file ended.
  clamp(offset, length);
  if (!send_piece(grid, photo, request, offset, piece, false)) grid_send_nack(grid, request, nullptr);
  return true;
}

}  // namespace

void grid_transfer_serve(grid_t& grid, gridphoto_t* photo, gridnode_t*, const msg_t* request, gridtask_t* task) {
  if (!photo || !request) return;
  // The request's own count is done here; the answer is this piece, not the
  // empty reply of the dispatch.
  if (task && !task_complete(task, true)) return;
  const msgdata_t* root = msg_data(request);
  u64 offset = 0, size = 0;
  bool asked = gridtransfer_read_offset(root, offset) && read_size(root, size);
  if (photo->saved && asked) {
    if (serve(grid, photo, request, offset, size)) return;
  } else if (!photo->saved) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "transfer request for photo that is not downloaded: %s",
               string_cstr(photo->photo.computed_name));
  }
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to handle photo transfer request: %s", photo_name(photo));
  if (photo->transfer.work) fileresource_close(photo->transfer.work->file);
  gridphoto_transfer_release(photo);
  buffer_t none;
  buffer_init(none);
  if (!send_piece(grid, photo, request, 0, none, true)) grid_send_nack(grid, request, nullptr);
}

}  // namespace zu
