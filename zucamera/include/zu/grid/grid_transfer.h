#pragma once
// Photo transfer between nodes: a node set to collect photos pulls the file of a
// photo saved on another node into its own download folder, asking the holder
// for one piece at a time with TransferPhoto requests. Images up to 100 MiB
// arrive in memory and are saved once; anything larger, and every other file, is
// written to the local file piece by piece. All of it runs on the logic thread.
//
// Offsets and sizes are 64-bit. On the wire TransferOffset is a U32 below 4 GiB
// and a U64 from there on (the field's type says which), so files of any size
// travel whole while every offset below 4 GiB reads exactly as before.
#include "zu/grid/grid.h"

namespace zu {

// Images of at most this many bytes arrive in memory.
constexpr u64 GRIDTRANSFER_MaxInMemory = 104857600;
// The largest piece asked for or served: a piece and its message must stay
// within the size a message field may have.
constexpr u32 GRIDTRANSFER_MaxPiece = 67108864;
// Times a holder's file may end early before the transfer fails for good.
constexpr u32 GRIDTRANSFER_MaxShortEnds = 3;

// Queues one photo for transfer to this node (nothing when it has no remote
// holder, is deleted, already saved here or already queued or running).
void grid_queue_transfer(grid_t& grid, gridphoto_t* photo);
// The operator's transfer: queues every photo of the selection.
void grid_photo_transfer(grid_t& grid, const photoselection_t& sel);
// Cancels every queued transfer that is not complete.
void grid_photo_cancel_transfers(grid_t& grid);
// The holder's link closed: its transfers in progress go back to pending with what
// they received dropped, and every one of its queued photos is marked to be queued
// again once it is Ready (until then the walk ends them).
void grid_transfer_interrupt(grid_t& grid, gridnode_t* node);
// The holder is Ready again: its photos whose transfer its drop cut are queued again.
void grid_transfer_resume(grid_t& grid, gridnode_t* node);
// The tick's transfer step: starts pending transfers and counts progress.
void grid_update_transfers(grid_t& grid);
// A TransferPhoto reply from `node` for the photo.
void grid_transfer_on_reply(grid_t& grid, gridphoto_t* photo, gridnode_t* node, const msg_t* reply);
// The photo whose outstanding request to `node` had the sequence number (a reply
// without a body names no photo); null when none.
gridphoto_t* grid_transfer_awaiting(grid_t& grid, gridnode_t* node, u32 seq_num);
// Serves a TransferPhoto request on the node that holds the file; answers it
// itself as the served request's own count.
void grid_transfer_serve(grid_t& grid, gridphoto_t* photo, gridnode_t* node, const msg_t* request, gridtask_t* task);

// Lets go of what a transfer holds: the received data, the holder's open file,
// and a local file still being written, which is removed (it is incomplete).
void gridphoto_transfer_drop(gridphoto_t* photo);
void gridphoto_transfer_free(gridphoto_t& photo);
// The photo's transfer work, made on first use; null when memory cannot be had.
gridtransferwork_t* gridphoto_transfer_work(gridphoto_t* photo);
// Gives the work back once it holds nothing (no data, no local file, no open file).
void gridphoto_transfer_release(gridphoto_t* photo);

// TransferPhoto messages -------------------------------------------------------------

// The request for `size` bytes of the photo's file from `offset`.
bool gridmsg_transferphoto_write(grid_t& grid, msgwriter_t& w, gridphoto_t* photo, u64 offset, u32 size, msg_t** out);
// The reply carrying `piece`, the bytes of the file from `offset`.
bool gridmsg_transferphoto_write_reply(grid_t& grid, msgwriter_t& w, gridphoto_t* photo, u64 offset,
                                       const buffer_t& piece, msg_t** out);
bool gridmsg_transfer_handle(grid_t& grid, gridnode_t* node, const msg_t* msg);
bool gridmsg_transferphoto_handle(grid_t& grid, gridnode_t* node, const msg_t* msg);
void gridmsg_transferphoto_handle_reply(grid_t& grid, gridnode_t* node, const msg_t* msg);
// TransferOffset as a U32 below 4 GiB, else as a U64; read back from either.
bool gridtransfer_write_offset(msgwriter_t& w, u64 offset);
bool gridtransfer_read_offset(const msgdata_t* root, u64& offset);

}  // namespace zu
