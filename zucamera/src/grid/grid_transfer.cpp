// The puller's side of photo transfer: the queue, the tick's walk that starts a
// few transfers at a time, each transfer's replies piece by piece, completion,
// failure and cancel. A transfer has one request outstanding at a time, and
// only the reply to that request, from the holder, moves it on.
#include <utility>

#include "grid_transferlocal.h"
#include "zu/camera/camera_photofile.h"

namespace zu {

namespace {

// A photo's name may come from a peer: quoted as outside text, until the end of
// the log call that asks for it.
const char* photo_text(const gridphoto_t* photo, logquote_t&& quote = logquote_t()) {
  return log_quote(quote, photo->photo.computed_name);
}

u32 piece_size(const grid_t& grid) {
  u32 size = grid.options.transfer_request_size;
  if (size == 0) size = 8388608;  // a request for nothing would read as the file's end
  return std::min(size, GRIDTRANSFER_MaxPiece);
}

// A photo's block changes hands with one of the grid's spare ones. Fresh memory is
// slow to touch the first time, so the blocks of photos received serve the next:
// one for each transfer that ran at once, and a photo's own block still goes when
// it is cleared.
void swap_spare(buffer_t& spare, buffer_t& data) {
  std::swap(spare, data);
  buffer_set_flags(spare, 0);
  buffer_clear(spare);
  buffer_set_flags(data, 0);
  buffer_clear(data);
  buffer_set_flags(data, BUFFERFLAG_FreeOnClear);
}

// A spare block of at least `size` bytes into `data`, when the grid has one.
void take_spare(grid_t& grid, buffer_t& data, u64 size) {
  for (buffer_t& spare : grid.transfer_spares)
    if (spare.max_bytes >= size) {
      swap_spare(spare, data);
      return;
    }
}

// A received photo's block becomes a spare: in an empty place, else in place of
// the smallest spare when it is larger.
void give_spare(grid_t& grid, buffer_t& data) {
  buffer_t* smallest = &grid.transfer_spares[0];
  for (buffer_t& spare : grid.transfer_spares)
    if (spare.max_bytes < smallest->max_bytes) smallest = &spare;
  if (data.max_bytes > smallest->max_bytes) swap_spare(*smallest, data);
}

// With no transfer left, one spare stays for the next photo.
void keep_one_spare(grid_t& grid) {
  buffer_t* largest = &grid.transfer_spares[0];
  for (buffer_t& spare : grid.transfer_spares)
    if (spare.max_bytes > largest->max_bytes) largest = &spare;
  for (buffer_t& spare : grid.transfer_spares)
    if (&spare != largest) {
      buffer_free(spare);
      buffer_init(spare);
    }
}

bool send_request(grid_t& grid, gridphoto_t* photo, gridnode_t* node) {
  if (!grid_begin(grid, GRIDMSG_TransferPhoto)) return false;
  msg_t* request = nullptr;
  bool sent = gridmsg_transferphoto_write(grid, grid.builder, photo, photo->transfer.offset, piece_size(grid),
                                          &request) &&
              grid_send_to_node(grid, node, request);
  if (sent) photo->transfer.request_seq = msg_seq_num(request);
  grid_end(grid);
  return sent;
}

void fail(gridphoto_t* photo) {
  gridphoto_transfer_drop(photo);
  photo->transfer.status = GRIDTRANSFERSTATUS_None;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo transfer failed for: %s", photo_text(photo));
}

// The holder's file ended before the photo's size: never saved, pulled again
// from the start by the next walk, a few times.
void end_early(gridphoto_t* photo) {
  gridphototransfer_t& t = photo->transfer;
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer ended early: %llu of %llu bytes - %s",
             (unsigned long long)t.offset, (unsigned long long)photo->photo.file_size, photo_text(photo));
  if (++t.short_ends >= GRIDTRANSFER_MaxShortEnds) {
    fail(photo);
    return;
  }
  gridphoto_transfer_drop(photo);
  t.offset = 0;
  t.status = GRIDTRANSFERSTATUS_IsPending;
}

void fail_save(grid_t& grid, gridphoto_t* photo) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to save locally: %s",
             string_cstr(photo->photo.file_path.path));
  photo->saved = false;
  gridphoto_transfer_drop(photo);
  photo->transfer.status = GRIDTRANSFERSTATUS_None;
  grid_photo_changed(grid, photo, false);
}

// Writes the photo that arrived in memory to a new hidden local file.
bool write_data(grid_t& grid, gridphoto_t* photo) {
  const buffer_t& data = photo->transfer.work->data;
  return gridtransfer_open_local(grid, photo) &&
         gridtransfer_write_local(photo, buffer_bytes(data), buffer_num_bytes(data));
}

void complete(grid_t& grid, gridphoto_t* photo, gridnode_t* node) {
  gridphototransfer_t& t = photo->transfer;
  if (!t.work) {  // a transfer in progress always has its work
    fail_save(grid, photo);
    return;
  }
  gridtransferwork_t& w = *t.work;
  timer_stop(w.timer);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo transfer complete for photo: %s", photo_text(photo));
  // The file is judged while still hidden: only a whole photo ever takes its name.
  u64 size = 0;
  if (!(t.to_file || write_data(grid, photo)) || !gridtransfer_local_size(photo, size)) {
    fail_save(grid, photo);
    return;
  }
  f64 mb = f64(size) / 1048576.0;
  f64 ms = f64(timer_elapsed_f(w.timer, TIMEUNIT_Milliseconds));
  f64 rate = ms > 0 ? mb / (ms / 1000.0) : 0.0;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "network transfer rate: %.2f mbytes in %.2f ms (%.2f mbytes/sec)", mb,
             ms, rate);
  if (node) node->transfer_rate = f32(rate);
  if (size != photo->photo.file_size) {
    // Every byte asked for was written: a file of another size is broken.
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer size mismatch: %llu (expected %llu)",
               (unsigned long long)size, (unsigned long long)photo->photo.file_size);
    fail_save(grid, photo);
    return;
  }
  if (photo->photo.is_image) {
    if (t.to_file)
      photo_hash_file(photo->local_hash, w.write.temp);
    else
      photo_hash(photo->local_hash, photo->photo.name, w.data);
    // Bytes that are not the photo's are no copy of it: kept, they would pass for it.
    if (string_not_empty(photo->photo.hash) && string_ne(photo->photo.hash, photo->local_hash)) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer hash mismatch: %s - %s vs %s",
                 string_cstr(photo->photo.name), string_cstr(photo->photo.hash), string_cstr(photo->local_hash));
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo transfer failed for: %s", photo_text(photo));
      fail_save(grid, photo);
      return;
    }
  }
  if (!gridtransfer_finish_local(photo)) {
    fail_save(grid, photo);
    return;
  }
  const string_t& path = photo->photo.file_path.path;
  photo->saved = true;
  t.status = GRIDTRANSFERSTATUS_Complete;
  t.short_ends = 0;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo saved locally as: %s", string_cstr(path));
  give_spare(grid, w.data);
  grid_photo_saved(grid, photo);
  gridphoto_transfer_drop(photo);
  grid_photo_changed(grid, photo, false);
}

bool start(grid_t& grid, gridphoto_t* photo) {
  gridphototransfer_t& t = photo->transfer;
  gridnode_t* holder = photo->node;
  bool possible = !photo->saved && holder && !holder->is_local && photo->photo.location == PHOTOLOCATION_LocalDisk &&
                  holder->status == GRIDNODESTATUS_Ready;
  if (!possible) {
    t.status = GRIDTRANSFERSTATUS_None;
    return false;
  }
  gridtransferwork_t* w = gridphoto_transfer_work(photo);
  if (!w) {
    t.status = GRIDTRANSFERSTATUS_None;
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to begin photo network transfer for: %s", photo_text(photo));
    return false;
  }
  timer_start(w->timer, 0, TIMEUNIT_Infinite);
  t.status = GRIDTRANSFERSTATUS_InProgress;
  t.offset = 0;
  t.to_file = !(photo->photo.is_image && photo->photo.file_size <= GRIDTRANSFER_MaxInMemory);
  if ((t.to_file ? gridtransfer_open_local(grid, photo) : (buffer_clear(w->data), true)) &&
      send_request(grid, photo, holder)) {
    t.resume = false;  // under way again (a holder whose link stayed up resumes at once)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "initiated photo network transfer for: %s", photo_text(photo));
    return true;
  }
  gridphoto_transfer_drop(photo);
  t.status = GRIDTRANSFERSTATUS_None;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to begin photo network transfer for: %s", photo_text(photo));
  return false;
}

// Takes one piece at the transfer's offset; false when the transfer failed.
bool take_piece(grid_t& grid, gridphoto_t* photo, const buffer_t& piece) {
  gridphototransfer_t& t = photo->transfer;
  if (!t.work) return false;  // a transfer in progress always has its work
  buffer_t& data = t.work->data;
  u64 n = buffer_num_bytes(piece);
  u64 expected = photo->photo.file_size;
  // More than the photo's size would overrun what was announced (and reserved).
  if (n > expected - std::min(expected, t.offset)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer larger than expected: %llu (expected %llu)",
               (unsigned long long)(t.offset + n), (unsigned long long)expected);
    return false;
  }
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "received transfer of %zu bytes for photo: %s", size_t(n),
             photo_text(photo));
  if (t.to_file) {
    if (!gridtransfer_write_local(photo, buffer_bytes(piece), n)) return false;
  } else {
    // Room for the whole photo at its first piece, not cleared: every byte of it is
    // about to be written.
    if (buffer_is_empty(data)) {
      take_spare(grid, data, expected);
      void* room = nullptr;
      buffer_set_tag(data, tag_make("gtd"));
      if (data.max_bytes < expected) buffer_lock_discard(data, expected, room);
    }
    buffer_append(data, piece);
    if (buffer_num_bytes(data) != t.offset + n) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "out of memory for photo transfer: %llu bytes - %s",
                 (unsigned long long)expected, photo_text(photo));
      return false;
    }
  }
  t.offset += n;
  return true;
}

}  // namespace

// Queue -------------------------------------------------------------------------------------

void grid_queue_transfer(grid_t& grid, gridphoto_t* photo) {
  if (!photo || !photo->node || photo->node->is_local || photo->transfer.status != GRIDTRANSFERSTATUS_None ||
      photo->photo.location == PHOTOLOCATION_Deleted || photo->saved)
    return;
  photo->transfer.status = GRIDTRANSFERSTATUS_IsPending;
  photo->transfer.short_ends = 0;
  photo->transfer.resume = false;
  bool queued = false;
  for (u64 i = 0; i < array_size(grid.transfer_queue) && !queued; ++i)
    queued = *array_get(grid.transfer_queue, i) == photo;
  if (!queued && !array_append(grid.transfer_queue, photo)) {
    photo->transfer.status = GRIDTRANSFERSTATUS_None;
    return;
  }
  grid_photo_changed(grid, photo, false);
}

void grid_photo_transfer(grid_t& grid, const photoselection_t& sel) {
  grid_resolve_photos(grid, sel, grid.photo_work);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "checking for transfer: %zu photos", size_t(array_size(grid.photo_work)));
  for (u64 i = 0; i < array_size(grid.photo_work); ++i) grid_queue_transfer(grid, *array_get(grid.photo_work, i));
}

void grid_photo_cancel_transfers(grid_t& grid) {
  s32 n = s32(array_size(grid.transfer_queue));
  for (s32 i = 0; i < n; ++i) {
    gridphoto_t* p = *array_get(grid.transfer_queue, u64(i));
    p->transfer.resume = false;
    if (p->transfer.status == GRIDTRANSFERSTATUS_Complete) continue;
    gridphoto_transfer_drop(p);
    p->transfer.status = GRIDTRANSFERSTATUS_None;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelled pending transfer for photo: %s", photo_text(p));
  }
  // Photos whose holder dropped out wait outside the queue for its return: left
  // marked, that return would undo the cancel.
  for (u64 i = 0; i < array_size(grid.photo_list); ++i) {
    gridphoto_t* p = *array_get(grid.photo_list, i);
    if (!p->transfer.resume) continue;
    p->transfer.resume = false;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelled pending transfer for photo: %s", photo_text(p));
    n++;
  }
  if (n == 0) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "cancelled %d pending photo transfers", n);
  array_clear(grid.transfer_queue);
  grid.stats.transfers_queued = 0;
  grid.stats.transfers_active = 0;
  grid.stats.transfer_progress = 0;
}

void grid_transfer_interrupt(grid_t& grid, gridnode_t* node) {
  s32 reset = 0;
  for (u64 i = 0; i < array_size(grid.transfer_queue); ++i) {
    gridphoto_t* p = *array_get(grid.transfer_queue, i);
    gridphototransfer_t& t = p->transfer;
    if (p->node != node) continue;
    // The walk ends what waits on a node that is not Ready, and a record the
    // relink leaves as it was never queues it again: without the mark the photo
    // would never arrive.
    if (t.status == GRIDTRANSFERSTATUS_IsPending || t.status == GRIDTRANSFERSTATUS_InProgress) t.resume = true;
    if (t.status != GRIDTRANSFERSTATUS_InProgress) continue;
    gridphoto_transfer_drop(p);
    t.status = GRIDTRANSFERSTATUS_IsPending;
    t.offset = 0;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "reset pending transfer for photo: %s", photo_text(p));
    reset++;
  }
  if (reset > 0) log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "interrupted %d pending photo transfers", reset);
}

void grid_transfer_resume(grid_t& grid, gridnode_t* node) {
  s32 resumed = 0;
  for (u64 i = 0; i < array_size(node->photos); ++i) {
    gridphoto_t* p = *array_get(node->photos, i);
    if (!p->transfer.resume) continue;
    p->transfer.resume = false;
    grid_queue_transfer(grid, p);  // one still pending (no walk since the drop) starts as it is
    resumed += p->transfer.status == GRIDTRANSFERSTATUS_IsPending;
  }
  if (resumed > 0) log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "resumed %d interrupted photo transfers", resumed);
}

void grid_update_transfers(grid_t& grid) {
  gridstats_t& stats = grid.stats;
  stats.transfers_queued = u32(array_size(grid.transfer_queue));
  stats.transfers_active = 0;
  stats.transfer_progress = 0;
  u64 total = 0, done = 0;
  bool all_done = true;
  bool all_saved = true;  // every queued photo is here: the queue's work did complete
  s32 started = 0;
  s32 most = grid.options.max_transfers;
  for (u64 i = 0; i < array_size(grid.transfer_queue); ++i) {
    gridphoto_t* p = *array_get(grid.transfer_queue, i);
    u64 size = p->photo.file_size;
    total += size;
    switch (p->transfer.status) {
      case GRIDTRANSFERSTATUS_InProgress:
        stats.transfers_active++;
        done += std::min(p->transfer.offset, size);
        all_done = false;
        break;
      case GRIDTRANSFERSTATUS_IsPending:
        all_done = false;
        if (started < most && stats.transfers_active < most) {
          bool go = p->saved || gridtransfer_check_existing(grid, p);
          if (go && start(grid, p)) {
            started++;
            stats.transfers_active++;
          } else {
            p->transfer.status = GRIDTRANSFERSTATUS_None;
          }
        }
        break;
      default:  // None and Complete
        done += size;
        break;
    }
    all_saved = all_saved && p->saved;
  }
  if (all_done) {
    keep_one_spare(grid);
    // A photo that ended without arriving (failed, or its holder gone) counts as
    // done for the queue, but the queue's transfer did not complete.
    if (array_not_empty(grid.transfer_queue) && all_saved)
      log_cstr(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo transfer complete");
    array_clear(grid.transfer_queue);
    stats.transfers_queued = 0;
    stats.transfers_active = 0;
    return;
  }
  stats.transfer_progress = total > 0 ? s32(done * 100 / total) : 0;
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "photo transfer progress: %d%%", stats.transfer_progress);
}

// Replies -----------------------------------------------------------------------------------

gridphoto_t* grid_transfer_awaiting(grid_t& grid, gridnode_t* node, u32 seq_num) {
  for (u64 i = 0; i < array_size(grid.transfer_queue); ++i) {
    gridphoto_t* p = *array_get(grid.transfer_queue, i);
    if (p->node == node && p->transfer.status == GRIDTRANSFERSTATUS_InProgress && p->transfer.request_seq == seq_num)
      return p;
  }
  return nullptr;
}

void grid_transfer_on_reply(grid_t& grid, gridphoto_t* photo, gridnode_t* node, const msg_t* reply) {
  if (!photo || !reply) return;
  gridphototransfer_t& t = photo->transfer;
  switch (t.status) {
    case GRIDTRANSFERSTATUS_InProgress:
      break;
    case GRIDTRANSFERSTATUS_None:
    case GRIDTRANSFERSTATUS_IsPending:
      log_cstr(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "ignoring photo transfer reply for cancelled transfer");
      return;
    default:
      return;
  }
  // Only the holder's answer to the one outstanding request: a late reply from an
  // earlier run, or one from another node, would splice foreign bytes in.
  if (node != photo->node || msg_seq_num(reply) != t.request_seq) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "ignoring photo transfer reply that was not awaited: %s",
               photo_text(photo));
    return;
  }
  const msgdata_t* root = msg_data(reply);
  const msgdata_t* data = root ? msgdata_find(root, nullptr, GRIDFIELD_TransferData) : nullptr;
  u64 offset = 0;
  if (msg_is_nack(reply) || !data || msgdata_type(data) != MSGDATATYPE_Raw ||
      !gridtransfer_read_offset(root, offset)) {
    fail(photo);
    return;
  }
  if (offset != t.offset) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo transfer offset mismatch: %llu vs %llu",
               (unsigned long long)t.offset, (unsigned long long)offset);
    fail(photo);
    return;
  }
  buffer_t piece;
  buffer_init(piece);
  msgdata_as_raw(data, piece);
  bool empty = buffer_is_empty(piece);
  bool taken = !empty && take_piece(grid, photo, piece);
  buffer_free(piece);
  if (empty) {
    // The holder's file ended: whole only when it had the photo's size.
    if (t.offset > 0 && t.offset == photo->photo.file_size)
      complete(grid, photo, node);
    else
      end_early(photo);
    return;
  }
  if (!taken) {
    fail(photo);
    return;
  }
  // The last piece completes it; nothing more is asked of the holder.
  if (t.offset == photo->photo.file_size) {
    complete(grid, photo, node);
    return;
  }
  if (!send_request(grid, photo, node)) fail(photo);
}

// Records -----------------------------------------------------------------------------------

void gridphoto_transfer_drop(gridphoto_t* photo) {
  if (!photo || !photo->transfer.work) return;
  gridtransferwork_t& w = *photo->transfer.work;
  buffer_clear(w.data);
  if (string_not_empty(w.write.temp)) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "removed incomplete photo file: %s", string_cstr(w.write.temp));
    photowrite_free(w.write);  // closes and removes the hidden file
    photowrite_init(w.write);
  }
  gridphoto_transfer_release(photo);
}

gridtransferwork_t* gridphoto_transfer_work(gridphoto_t* photo) {
  gridphototransfer_t& t = photo->transfer;
  if (t.work) return t.work;
  void* mem = memory_alloc(sizeof(gridtransferwork_t), alignof(gridtransferwork_t), tag_make("gtw"), 0);
  if (!mem) return nullptr;
  gridtransferwork_t* w = static_cast<gridtransferwork_t*>(mem);
  buffer_init(w->data);
  buffer_set_flags(w->data, BUFFERFLAG_FreeOnClear);
  typedresource_init(w->file);
  timer_init(w->timer);
  photowrite_init(w->write);
  t.work = w;
  return w;
}

void gridphoto_transfer_release(gridphoto_t* photo) {
  gridtransferwork_t* w = photo->transfer.work;
  if (!w || buffer_not_empty(w->data) || string_not_empty(w->write.temp) || fileresource_is_valid(w->file)) return;
  photowrite_free(w->write);
  buffer_free(w->data);
  memory_free(w);
  photo->transfer.work = nullptr;
}

void gridphoto_transfer_free(gridphoto_t& photo) {
  // With its file closed, dropping the transfer frees the rest of its work.
  if (photo.transfer.work) fileresource_close(photo.transfer.work->file);
  gridphoto_transfer_drop(&photo);
}

}  // namespace zu
