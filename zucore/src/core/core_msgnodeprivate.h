#pragma once
// Shared between the message-routing units, not part of the interface.
#include <condition_variable>
#include <mutex>

#include "zu/core/core_msgnode.h"

namespace zu {

// Lock order: the attach mutex before the channel-map mutex (and before the
// node-name and registry mutexes, which msg_dump takes).
std::mutex& msg_attach_mutex();
std::condition_variable& msg_attach_cond();
std::mutex& msg_channelmap_mutex();
// Every change of the channel map moves its version (channel-map mutex held), so
// that the senders' remembered routes are looked up again.
void msg_channelmap_changed();

msgcontext_t& msgctx();
// The calling thread's routing state (null only when it has no thread context).
msgtls_t* msgtls();
inline bool msgtls_is_created(const msgtls_t& t) { return t.channel != nullptr; }
u32 msg_next_id();

// A node or socket attached by the calling thread, or null.
msgnode_t* msgtls_find_node(u32 id);

// The thread's tables of attached nodes and sockets, sorted by id.
template <class E>
E* msgtls_entry(array_t<E>& table, u32 id) {
  u64 index = 0;
  return array_bfind(table, id, index) ? array_get(table, index) : nullptr;
}
template <class E>
bool msgtls_entry_add(array_t<E>& table, const E& e) {
  u64 index = 0;
  return !array_bfind(table, e.key, index) && array_insert(table, e, index);
}
template <class E>
bool msgtls_entry_remove(array_t<E>& table, u32 id) {
  u64 index = 0;
  return array_bfind(table, id, index) && array_remove(table, index);
}

// Bookkeeping with the direction known by the caller: a message the node sends
// (outgoing) or one delivered to it. A reply is true when it answered an
// outstanding request.
void msgnode_track_request_dir(msgnode_t& obj, const msg_t* msg, bool outgoing);
bool msgnode_track_reply_dir(msgnode_t& obj, const msg_t* msg, bool outgoing);

// The node's subscriber cache, brought up to date with the event map.
void msgnode_refresh_subscribers(msgnode_t& obj);

// Called by a drain that ends: detaches the thread from its channels when its last
// node went while the drain held a record.
void msgtls_finish_detach(msgtls_t& t);
void msgtls_detach_channels(msgtls_t& t);

}  // namespace zu
