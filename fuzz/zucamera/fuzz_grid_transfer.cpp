// A photo transfer fed a run of holder replies made from the input: right or
// wrong offsets (as U32 or U64), pieces of any size, missing fields, refusals and
// replies to other requests. Whatever arrives, the received bytes never pass the
// photo's size, a photo counts as saved only with a whole file of its size, and
// a transfer that did not complete leaves no file behind.
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "zu/core/core_filesys.h"
#include "zu/grid/grid_transfer.h"

namespace {

using namespace zu;

bool drop_send(msgsocket_t*, msg_t*, void*) { return true; }

struct input_t {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  u8 byte() { return at < size ? data[at++] : 0; }
};

u64 count_files(const string_t& folder) {
  stringarray_t list;
  stringarray_init(list);
  filesys_list_str(folder, true, list);
  u64 n = stringarray_size(list);
  stringarray_free(list);
  return n;
}

void check(const gridphoto_t* p) {
  const gridphototransfer_t& t = p->transfer;
  u64 size = p->photo.file_size;
  if (t.offset > size || (t.work && buffer_num_bytes(t.work->data) > size)) abort();
  if (p->saved) {
    fileinfo_t info;
    filesys_query(info, p->photo.file_path.path);
    if (t.status != GRIDTRANSFERSTATUS_Complete || !info.exists || info.size != size) abort();
  }
}

// One reply of the input to the outstanding request (or, by a flag, to another).
void reply(grid_t& grid, gridnode_t* peer, gridphoto_t* p, input_t& in, msgwriter_t& w) {
  u8 flags = in.byte();
  u64 offset = (flags & 0x40) ? p->transfer.offset : u64(in.byte()) * 7;
  if (flags & 0x02) offset += u64(1) << 32;
  size_t n = in.byte();
  if (n > in.size - in.at) n = in.size - in.at;
  buffer_t piece;
  buffer_init_const(piece, in.data + in.at, n);
  in.at += n;
  msgwriter_lock(w);
  msgwriter_push(w, GRIDMSG_TransferPhoto, MSGDATATYPE_Object);
  msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, ZU_STR("Single"));
  msgwriter_add_str(w, CAMERAFIELD_PhotoKey, p->photo.key);
  if (!(flags & 0x04)) {
    if (flags & 0x20)
      msgwriter_add_s64(w, GRIDFIELD_TransferOffset, s64(offset));
    else
      gridtransfer_write_offset(w, offset);
  }
  if (!(flags & 0x08)) msgwriter_add_raw(w, GRIDFIELD_TransferData, piece);
  msg_t* m = nullptr;
  if (msgwriter_pop(w, &m) && m) {
    m->msg_type = MSGTYPE_Reply;
    m->seq_num = (flags & 0x10) ? p->transfer.request_seq + 1 : p->transfer.request_seq;
    if (flags & 0x01) m->flags |= MSGFLAG_Nack;
    msgsocket_receive(peer->socket, grid.node_grid.id, m);
  }
  msgwriter_unlock(w);
}

void deliver(const uint8_t* data, size_t size) {
  input_t in{data, size};
  std::string root = "/tmp/zu-fuzz-transfer-" + std::to_string(getpid());
  grid_t grid;
  zu::fuzz::grid_open(grid);
  string_set_std(grid.options.camera.download_path, root);
  grid.options.transfer_mode = GRIDTRANSFERMODE_All;
  grid.options.transfer_request_size = 1 + in.byte() % 64;
  static int link = 0;
  gridnode_t* peer = grid_find_node(grid, ZU_STR("10.0.0.2"), true);
  grid_open_node(grid, peer, ZU_STR("tcp://10.0.0.2:7000"), 0, drop_send, nullptr, &link);
  peer->status = GRIDNODESTATUS_Ready;

  u8 kind = in.byte();
  gridphoto_t* p = grid_find_photo(grid, ZU_STR("photo"), true);
  gridnode_add_photo(peer, p);
  p->photo.location = PHOTOLOCATION_LocalDisk;
  p->photo.is_image = (kind & 1) != 0;
  p->photo.format = CODEC_JPEG;
  p->photo.file_size = 1 + in.byte();
  string_set_const(p->photo.computed_name, "F.JPG");
  grid_queue_transfer(grid, p);
  msgwriter_t w;
  msgwriter_init(w);
  for (int k = 0; k < 200 && in.more(); ++k) {
    if (p->transfer.status == GRIDTRANSFERSTATUS_IsPending) grid_update(grid);
    reply(grid, peer, p, in, w);
    check(p);
  }
  msgwriter_free(w);
  grid_photo_cancel_transfers(grid);
  string_t folder;
  string_init(folder);
  string_set_std(folder, root);
  if (count_files(folder) != (p->saved ? 1u : 0u)) abort();
  zu::fuzz::grid_close(grid);
  filesys_delete_str(folder);
  string_free(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zu::fuzz::checks_begin();
  deliver(data, size);
  zu::fuzz::checks_end();
  return 0;
}
