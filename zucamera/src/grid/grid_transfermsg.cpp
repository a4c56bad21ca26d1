// The TransferPhoto messages: the request for a piece of a photo's file, the reply
// that carries it, and their handlers, which hand the decoded photo to the
// transfer on either side; and the Transfer request that queues photos.
#include "grid_private.h"

namespace zu {

namespace {

bool write_photo(msgwriter_t& w, const gridphoto_t* photo) {
  return msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, photoselectionmode_name(PHOTOSELECTION_Single)) &&
         msgwriter_add_str(w, CAMERAFIELD_PhotoKey, photo->photo.key);
}

}  // namespace

bool gridtransfer_write_offset(msgwriter_t& w, u64 offset) {
  if (offset <= 0xFFFFFFFFull) return msgwriter_add_u32(w, GRIDFIELD_TransferOffset, u32(offset));
  return msgwriter_add_u64(w, GRIDFIELD_TransferOffset, offset);
}

bool gridtransfer_read_offset(const msgdata_t* root, u64& offset) {
  offset = 0;
  const msgdata_t* f = root ? msgdata_find(root, nullptr, GRIDFIELD_TransferOffset) : nullptr;
  if (!f) return false;
  // Only the two unsigned types: a signed or float offset is no offset.
  if (msgdata_type(f) == MSGDATATYPE_U32) {
    u32 v = 0;
    bool ok = msgdata_to_u32(f, v);
    offset = v;
    return ok;
  }
  return msgdata_type(f) == MSGDATATYPE_U64 && msgdata_to_u64(f, offset);
}

bool gridmsg_transferphoto_write(grid_t& grid, msgwriter_t& w, gridphoto_t* photo, u64 offset, u32 size,
                                 msg_t** out) {
  if (!photo) return false;
  zu_ASSERT_TEXT(photo->transfer.status == GRIDTRANSFERSTATUS_InProgress ||
                     photo->transfer.status == GRIDTRANSFERSTATUS_Complete,
                 "photo->transfer.status == GRIDTRANSFERSTATUS_InProgress || photo->transfer.status == "
                 "GRIDTRANSFERSTATUS_Complete");
  return write_photo(w, photo) && gridtransfer_write_offset(w, offset) &&
         msgwriter_add_u32(w, GRIDFIELD_TransferSize, size) && grid_finish_msg(grid, w, MSGTYPE_Request, out);
}

// The holder's photo has no transfer of its own, so unlike the request this
// builder asks nothing of its transfer status.
bool gridmsg_transferphoto_write_reply(grid_t& grid, msgwriter_t& w, gridphoto_t* photo, u64 offset,
                                       const buffer_t& piece, msg_t** out) {
  return photo && write_photo(w, photo) && gridtransfer_write_offset(w, offset) &&
         msgwriter_add_raw(w, GRIDFIELD_TransferData, piece) && grid_finish_msg(grid, w, MSGTYPE_Reply, out);
}

// Transfer from an API client or a script: the photos are queued for this node.
bool gridmsg_transfer_handle(grid_t& grid, gridnode_t*, const msg_t* msg) {
  grid_selection_reader_t<photoselection_t> r(grid, msg, photoselection_read);
  if (r.ok) grid_photo_transfer(grid, r.sel);
  grid_task_finish(grid, r.ok);
  return r.ok;
}

bool gridmsg_transferphoto_handle(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  gridphoto_t* photo = grid_single_photo(grid, msg_data(msg), false);
  if (!photo) {
    grid_task_finish(grid, false);
    return false;
  }
  grid_transfer_serve(grid, photo, node, msg, grid.task);
  return true;
}

void gridmsg_transferphoto_handle_reply(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  // A refusal may name no photo: it is found by the request it answers, so the
  // transfer fails instead of waiting for ever.
  gridphoto_t* photo = grid_single_photo(grid, msg_data(msg), false);
  if (!photo && msg_is_nack(msg)) photo = grid_transfer_awaiting(grid, node, msg_seq_num(msg));
  if (photo) grid_transfer_on_reply(grid, photo, node, msg);
}

}  // namespace zu
