#pragma once
// A ring of variable-sized records with many writer threads and one reader thread.
// Writers reserve, fill and commit a record; the reader takes records in order and
// releases each after use, without taking a lock. The ring grows when a record
// cannot fit. A writer waiting for room, and the reader waiting for a record, spin
// briefly and then sleep until the other side wakes them. A thread that keeps
// writing with no other writer around writes without a lock until another comes.
#include "zu/core/core_ag.h"

namespace zu {

struct channelimpl_t;

struct channel_t {
  channelimpl_t* impl;
  u32 flags;
};

enum channelstate_t : u32 {
  CHANNELSTATE_Empty = 0,
  CHANNELSTATE_Pending = 1,
  CHANNELSTATE_Ready = 2,
  CHANNELSTATE_EOM = 3,
};

struct channelmarker_t {
  u64 num_bytes;
  u64 offset;
  u64 next;
  u32 state;
  u32 reserved;
};
static_assert(sizeof(channelmarker_t) == 32);

constexpr u64 CHANNEL_INITIAL_BYTES = 1048576;
// A reader that has found nothing for this long gives back the ring's pages.
constexpr u32 CHANNEL_IDLE_MS = 1000;

bool channel_open(channel_t& h);
void channel_close(channel_t& h);
void channel_free(channel_t& h);
void channel_set_flags(channel_t& h, u32 flags);
void channel_attach(channel_t& h);
void channel_detach(channel_t& h);
bool channel_is_attached(const channel_t& h);
bool channel_is_empty(const channel_t& h);
bool channel_not_empty(const channel_t& h);
bool channel_is_eom(const channel_t& h);
bool channel_read(channel_t& h, const void*& data, u64& num_bytes);
bool channel_read_wait(channel_t& h, const void*& data, u64& num_bytes, s64 timeout, timeunit_t unit);
void channel_read_release(channel_t& h);
bool channel_write_lock(channel_t& h, u32 flags, void*& data, u64 num_bytes);
void channel_write_unlock(channel_t& h);
void channel_commit(channel_t& h, bool eom);
bool channel_write(channel_t& h, u32 flags, const void* src, u64 num_bytes);
bool channel_write_eom(channel_t& h);
bool channel_resize(channel_t& h, u64 num_bytes);

// For a reader that sleeps in a poll of its own (beside sockets, say): a
// descriptor that turns readable when a record is committed while the reader
// waits between channel_wait_begin and channel_wait_end. Reader thread only; the
// channel owns the descriptor. channel_wait_begin is false when a record is there
// already (or the channel has no descriptor): then the reader must not sleep.
int channel_wake_fd(channel_t& h);
bool channel_wait_begin(channel_t& h);
void channel_wait_end(channel_t& h);

// The ring's pages take memory only once records reach them, and go back when the
// reader has been idle for CHANNEL_IDLE_MS (in channel_read_wait, or at the next
// channel_wait_begin); then `fn` runs in the reader thread, with the clock tick at
// which the reader found nothing more. Set by the reader thread, or before it attaches.
using channel_idle_fn = void (*)(void* userctx, u64 idle_since);
void channel_set_idle_hook(channel_t& h, channel_idle_fn fn, void* userctx);
// Reader thread: gives back the pages of an empty ring now. Not the reader: nothing.
void channel_release_pages(channel_t& h);

// Caps the ring (0: no cap). A channel nobody may drain stops growing there and
// its writes fail instead.
void channel_set_limit(channel_t& h, u64 max_bytes);

// Inspection, for tests and statistics.
u32 channel_number(const channel_t& h);
u64 channel_ring_bytes(const channel_t& h);
u64 channel_get_pos(const channel_t& h);
u64 channel_put_pos(const channel_t& h);
// A thread holds the right to write without the lock.
bool channel_is_biased(const channel_t& h);

}  // namespace zu
