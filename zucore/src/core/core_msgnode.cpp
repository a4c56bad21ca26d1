// Message endpoints: attach and detach, bookkeeping of requests and replies, and
// subscriptions.
#include <cstring>

#include "core_msgnodeprivate.h"
#include "core_waitprivate.h"
#include "zu/core/core_context.h"

namespace zu {
namespace {

void node_arrays_init(msgnode_t& obj) {
  array_init(obj.subscribers);
  array_set_tag(obj.subscribers, tag_make("nod"));
  array_init(obj.outstanding_requests);
  array_set_tag(obj.outstanding_requests, tag_make("nod"));
  array_init(obj.outstanding_replies);
  array_set_tag(obj.outstanding_replies, tag_make("nod"));
}

// Logs the unanswered headers of a detaching node and forgets them.
void report_outstanding(msgnode_t& obj, array_t<msg_t>& list, const char* what) {
  // Nothing is logged for an empty list. Without a temporary string the count is still logged and
  // only the dumps are left out.
  if (array_is_empty(list)) return;
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Message, "msgnode detached with outstanding %s: %u (%zu messages)", what,
             obj.id, size_t(array_size(list)));
  string_t* text = string_push_temp();
  for (u64 i = 0; text && i < array_size(list); ++i) {
    // The entry is copied so that its offset can be changed for the dump without touching the
    // list.
    msg_t header = *array_get(list, i);
    header.data_offset = 0;  // the body was not kept
    string_set_cstr(*text, "\n");
    msg_dump(&header, *text);
    log_string(LOGLEVEL_Warning, LOGCATEGORY_Message, *text);
  }
  if (text) string_pop_temp();
  // A node may be attached again later and must not then match replies against requests of its
  // earlier session.
  array_clear(list);
}

// Guards the tracking functions: the node has to be sender or receiver of the message.
bool addressed_to(const msgnode_t& obj, const msg_t* msg) {
  return zu_ASSERT_TEXT(msg_src(msg) == obj.id || msg_dst(msg) == obj.id,
                        "msg_src(msg) == obj.id || msg_dst(msg) == obj.id");
}

// The subscriber cache follows the event map's version. Channel-map mutex held.
void refresh_subscribers(msgnode_t& obj) {
  msgcontext_t& ctx = msgctx();
  // Returns early while the cached version is current; otherwise the node takes over the map's
  // version and rebuilds its list.
  if (!version_update(obj.event_version, ctx.event_version)) return;
  // Cleared before the lookup because a source without subscribers has no entry in the map; the
  // old list would otherwise survive its last subscriber.
  array_clear(obj.subscribers);
  msgsubscribers_t* e = nullptr;
  if (hashtable_ready(ctx.event_map, false) && hashtable_find(ctx.event_map, obj.id, e)) array_set(obj.subscribers, e->ids);
}

// Every change of a subscriber list moves the event map's version, which the
// nodes' caches follow. Channel-map mutex held.
void event_map_changed(msgcontext_t& ctx) {
  // The first change creates the version, later ones count it up.
  if (version_is_valid(ctx.event_version))
    version_increment(ctx.event_version);
  else
    version_new(ctx.event_version);
}

// Nodes and sockets subscribe alike and count what they subscribed to.
template <class E>
bool subscription_change(E& obj, u32 source, bool subscribe) {
  bool ok = subscribe ? msgnode_subscribe_id(obj.id, source) : msgnode_unsubscribe_id(obj.id, source);
  // The count moves only when the list really changed, so a refused duplicate does not count. The
  // free functions expect it to be back at 0.
  if (ok) obj.num_subscriptions += subscribe ? 1 : -1;
  return ok;
}

}  // namespace

void msgnode_init(msgnode_t& obj) {
  obj = msgnode_t{};
  // The id is set here and nowhere else, so it stays the same over attach and detach; the channel
  // map, the event map and the thread tables know the node by it.
  obj.id = msg_next_id();
  zu_ASSERT_TEXT(obj.id != 0, "obj.id != 0");
  version_init(obj.event_version);
  node_arrays_init(obj);
}

void msgnode_free(msgnode_t& obj) {
  // A node freed while attached would leave its thread pointing at freed memory.
  if (!zu_ASSERT_TEXT(obj.channel == nullptr, "obj.channel == nullptr")) msgnode_detach(obj);
  // Freeing does not unsubscribe. Every subscription has to be undone beforehand, or the id would
  // stay in the event map.
  zu_ASSERT_TEXT(obj.num_subscriptions == 0, "obj.num_subscriptions == 0");
  array_free(obj.subscribers);
  array_free(obj.outstanding_requests);
  array_free(obj.outstanding_replies);
  version_free(obj.event_version);
}

// Binds the node to the calling thread: first an entry in the thread's table, then one in the
// channel map, and only after both succeed the node's own fields. A false return leaves the node's
// session, channel and handler unchanged.
bool msgnode_attach(msgnode_t& obj, msghandler_fn handler, void* userctx) {
  zu_ASSERT_TEXT(obj.channel == nullptr, "obj.channel == nullptr");
  zu_ASSERT_TEXT(obj.handler == nullptr, "obj.handler == nullptr");
  zu_ASSERT_TEXT(obj.userctx == nullptr, "obj.userctx == nullptr");
  // The attach mutex is taken first and the channel-map mutex inside it. msgnode_detach uses the
  // same order; reversing it in one place could deadlock.
  std::lock_guard<std::mutex> lock(msg_attach_mutex());
  if (!msgtls_create()) return false;
  msgtls_t& t = *msgtls();
  if (!msgtls_entry_add(t.attached_nodes, msgnodeentry_t{obj.id, &obj})) return false;
  bool mapped = false;
  {
    std::lock_guard<std::mutex> map_lock(msg_channelmap_mutex());
    msgchannelentry_t* e = nullptr;
    hashtable_t<msgchannelentry_t>& map = msgctx().channel_map;
    mapped = hashtable_ready(map, true) && hashtable_insert(map, msgchannelentry_t{obj.id, t.channel}, e);
    if (mapped) msg_channelmap_changed();
  }
  if (!mapped) {
    // Attached by another thread already.
    msgtls_entry_remove(t.attached_nodes, obj.id);
    return false;
  }
  // Only the thread's first node, when the count goes from 0 to 1, attaches the channels; further
  // nodes share them. The local channels take part only if they have been created.
  if (t.num_attached++ == 0) {
    channel_attach(*t.channel);
    if (t.local_a.impl) channel_attach(t.local_a);
    if (t.local_b.impl) channel_attach(t.local_b);
  }
  obj.session++;
  obj.channel = t.channel;
  obj.handler = handler;
  obj.userctx = userctx;
  // Wakes threads in msgnode_wait_attached, which then check whether their id is the one that
  // arrived.
  msg_attach_cond().notify_all();
  return true;
}

void msgnode_detach(msgnode_t& obj) {
  // Detaching a node that is not attached does nothing, so a repeated detach is harmless here.
  if (!obj.channel) return;
  std::lock_guard<std::mutex> lock(msg_attach_mutex());
  // Only the attaching thread may detach: another would undo books it does not own.
  msgtls_t* tls = msgtls();
  if (!zu_ASSERT_TEXT(tls && obj.channel == tls->channel, "obj.channel == tls.channel")) return;
  msgtls_t& t = *tls;
  obj.channel = nullptr;
  obj.handler = nullptr;
  obj.userctx = nullptr;
  // The count is lowered only from above 0, since an unsigned count would wrap and a signed one go
  // negative.
  if (zu_ASSERT_TEXT(t.num_attached > 0, "tls.num_attached > 0")) t.num_attached--;
  // The thread stops reading when its last node goes; inside a drain that waits
  // until the drain has released the record it holds.
  if (t.num_attached == 0) msgtls_finish_detach(t);
  report_outstanding(obj, obj.outstanding_requests, "requests");
  report_outstanding(obj, obj.outstanding_replies, "replies");
  bool known = msgtls_entry_remove(t.attached_nodes, obj.id);
  {
    std::lock_guard<std::mutex> map_lock(msg_channelmap_mutex());
    hashtable_t<msgchannelentry_t>& map = msgctx().channel_map;
    // The earlier result comes last in the condition, so the map entry is removed even if the
    // thread's table did not know the node.
    known = hashtable_ready(map, false) && hashtable_remove(map, obj.id) && known;
    msg_channelmap_changed();
  }
  zu_ASSERT_TEXT(known, "exists");
  msg_attach_cond().notify_all();
}

bool msgnode_wait_attached(const msgnode_t& obj, s64 amount, timeunit_t unit) {
  std::unique_lock<std::mutex> lock(msg_attach_mutex());
  s64 deadline = unit == TIMEUNIT_Zero ? 0 : wait_deadline(amount, unit);
  // The id is copied and the predicate uses the copy, so the node itself is not read while
  // waiting.
  u32 id = obj.id;
  // Attaching changes the map and notifies under this same mutex, so it cannot slip in between the
  // check and the start of the wait.
  return wait_until_ticks(msg_attach_cond(), lock, deadline, [id] { return msgnode_id_is_attached(id); });
}

void msgsocket_init(msgsocket_t& obj) {
  obj = msgsocket_t{};
  obj.id = msg_next_id();
  zu_ASSERT_TEXT(obj.id != 0, "obj.id != 0");
}

void msgsocket_free(msgsocket_t& obj) {
  zu_ASSERT_TEXT(obj.num_subscriptions == 0, "obj.num_subscriptions == 0");
  if (!zu_ASSERT_TEXT(msgsocket_is_attached(obj) == false, "msgsocket_is_attached(obj) == false"))
    msgsocket_detach(obj);
}

// Unlike a node, a socket gets only an entry in the thread's table: no channel-map entry, and it
// does not count towards num_attached, so it does not attach the thread's channels.
bool msgsocket_attach(msgsocket_t& obj, msgsocket_fn function, void* userctx) {
  if (!zu_ASSERT_TEXT(function != nullptr, "function != nullptr")) return false;
  zu_ASSERT_TEXT(obj.socket == nullptr, "obj.socket == nullptr");
  zu_ASSERT_TEXT(obj.userctx == nullptr, "obj.userctx == nullptr");
  std::lock_guard<std::mutex> lock(msg_attach_mutex());
  if (!msgtls_create()) return false;
  if (!msgtls_entry_add(msgtls()->attached_sockets, msgsocketentry_t{obj.id, &obj})) return false;
  // Raised only after the entry was added, so a failed attach does not start a new session.
  obj.session++;
  obj.socket = function;
  obj.userctx = userctx;
  return true;
}

// Looks in the calling thread's table, so it has to run on the thread that attached the socket.
// Calling it on a detached socket trips the assertion, where msgnode_detach would return quietly.
void msgsocket_detach(msgsocket_t& obj) {
  obj.socket = nullptr;
  obj.userctx = nullptr;
  std::lock_guard<std::mutex> lock(msg_attach_mutex());
  msgtls_t* t = msgtls();
  bool known = t && msgtls_is_created(*t) && msgtls_entry_remove(t->attached_sockets, obj.id);
  zu_ASSERT_TEXT(known, "exists");
}

bool msgsocket_is_attached(const msgsocket_t& obj) { return msgnode_id_is_attached(obj.id); }
u32 msgsocket_session(const msgsocket_t& obj) { return obj.session; }

// Bookkeeping ----------------------------------------------------------------------

bool msgnode_has_outstanding(const msgnode_t& obj) { return array_not_empty(obj.outstanding_requests); }
// Counts requests this node sent and has no answer to, not the replies it still owes.
u32 msgnode_num_outstanding(const msgnode_t& obj) { return u32(array_size(obj.outstanding_requests)); }

// Counts the message and updates the books as the receiving side. The result is false only for a
// reply that msgnode_track_reply_dir does not accept; requests, events and unexpected types give
// true.
bool msgnode_receive(msgnode_t& obj, const msg_t* msg) {
  switch (msg_type(msg)) {
    case MSGTYPE_Request:
      obj.requests_received++;
      msgnode_track_request_dir(obj, msg, false);
      return true;
    case MSGTYPE_Reply:
      obj.replies_received++;
      return msgnode_track_reply_dir(obj, msg, false);
    case MSGTYPE_Event:
      obj.events_received++;
      return true;
    default:
      zu_ASSERT_TEXT(false, "false");
      return true;
  }
}

void msgnode_handle(msgnode_t& obj, const msg_t* msg) {
  if (!zu_ASSERT_TEXT(obj.handler != nullptr, "obj.handler != nullptr")) return;
  obj.handler(&obj, msg, obj.userctx);
}

void msgnode_track_request_dir(msgnode_t& obj, const msg_t* msg, bool outgoing) {
  if (!zu_ASSERT_TEXT(msg_type(msg) == MSGTYPE_Request, "msg_type(msg) == MSGTYPE_Request")) return;
  if (!addressed_to(obj, msg)) return;
  // A sent request waits in outstanding_requests for its answer; a received one waits in
  // outstanding_replies until this node has answered it.
  array_t<msg_t>& list = outgoing ? obj.outstanding_requests : obj.outstanding_replies;
  // Transport traffic (heartbeats) is tracked like any request, so only a real
  // answer is taken; a peer that never answers leaves at most a few behind.
  if (msg_flags(msg) & MSGFLAG_TransportLayer) {
    // New entries go to the end, so the first match is the oldest. Only transport requests between
    // the same two endpoints are counted.
    u64 same = 0, oldest = array_size(list);
    for (u64 i = 0; i < array_size(list); ++i) {
      const msg_t* r = array_get(list, i);
      if (!(r->flags & MSGFLAG_TransportLayer) || r->dst_id != msg->dst_id || r->src_id != msg->src_id) continue;
      if (same++ == 0) oldest = i;
    }
    // Room is made before the append: with the limit already reached, the oldest goes and the new
    // entry brings the number back to the limit.
    if (same >= MSGNODE_MaxTransportOutstanding) array_remove(list, oldest);
  }
  msg_t header;
  // Only the header is copied. The stored data_offset leads to no body, so entries may be used for
  // their header fields alone.
  std::memcpy(static_cast<void*>(&header), msg, sizeof header);
  array_append(list, header);
}

bool msgnode_track_reply_dir(msgnode_t& obj, const msg_t* msg, bool outgoing) {
  if (!zu_ASSERT_TEXT(msg_type(msg) == MSGTYPE_Reply, "msg_type(msg) == MSGTYPE_Reply")) return false;
  if (!addressed_to(obj, msg)) return false;
  // A reply answers the request with its sequence number and user id that went to
  // the endpoint it comes from. Requesters each count sequence numbers from their
  // own start, and a peer may send anything: a reply matched on the number alone
  // would let a stray or forged one stand in for the real answer.
  array_t<msg_t>& list = outgoing ? obj.outstanding_replies : obj.outstanding_requests;
  for (u64 i = 0; i < array_size(list); ++i) {
    const msg_t* request = array_get(list, i);
    // If node 7 asked node 9, the request has destination 9 and the reply has source 9. When node
    // 7 answers node 9, the request's source 9 is compared with the reply's destination 9.
    bool peer = outgoing ? request->src_id == msg->dst_id : request->dst_id == msg->src_id;
    if (request->seq_num != msg->seq_num || !peer || request->user_id != msg->user_id) continue;
    // One reply settles one entry, and the loop ends at once because the removal shifts the rest.
    // A second copy of the reply then finds nothing and is refused.
    array_remove(list, i);
    return true;
  }
  // Only received replies are logged; a sent reply without a matching request just returns false.
  if (!outgoing)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Message,
               "msgnode %u dropped a reply that answers no request of it: from %u, seq %u, user %u", obj.id,
               msg_src(msg), msg_seq_num(msg), msg_user_id(msg));
  return false;
}

void msgnode_track_request(msgnode_t& obj, const msg_t* msg) {
  // The direction follows from the sender, so a message a node sends to itself counts as outgoing.
  msgnode_track_request_dir(obj, msg, msg_src(msg) == obj.id);
}

void msgnode_track_reply(msgnode_t& obj, const msg_t* msg) {
  msgnode_track_reply_dir(obj, msg, msg_src(msg) == obj.id);
}

// Subscriptions --------------------------------------------------------------------

bool msgnode_subscribe_id(u32 subscriber, u32 source) {
  msgcontext_t& ctx = msgctx();
  std::lock_guard<std::mutex> lock(msg_channelmap_mutex());
  msgsubscribers_t* e = nullptr;
  bool created = false;
  if (!hashtable_ready(ctx.event_map, true)) return false;
  if (!hashtable_find(ctx.event_map, source, e)) {
    msgsubscribers_t fresh{source, {}};
    array_init(fresh.ids);
    array_set_tag(fresh.ids, tag_make("nod"));
    if (!hashtable_insert(ctx.event_map, fresh, e)) return false;
    created = true;
  }
  u64 index = 0;
  // The ids are kept sorted, and a failed search yields the place to insert: 5 goes into {3, 9} at
  // index 1 and gives {3, 5, 9}. Inserting elsewhere would break later searches.
  bool ok = !array_bfind(e->ids, subscriber, index) && array_insert(e->ids, subscriber, index);
  // Takes back the entry made above, so no empty list remains in the map.
  if (!ok && created) {
    array_free(e->ids);
    hashtable_remove(ctx.event_map, source);
  }
  if (ok) event_map_changed(ctx);
  return ok;
}

bool msgnode_unsubscribe_id(u32 subscriber, u32 source) {
  msgcontext_t& ctx = msgctx();
  std::lock_guard<std::mutex> lock(msg_channelmap_mutex());
  msgsubscribers_t* e = nullptr;
  u64 index = 0;
  if (!hashtable_ready(ctx.event_map, false) || !hashtable_find(ctx.event_map, source, e) || !array_bfind(e->ids, subscriber, index)) return false;
  array_remove(e->ids, index);
  // The last subscriber takes the entry with it. The ids are freed first, because e must not be
  // used once the entry is removed.
  if (array_is_empty(e->ids)) {
    array_free(e->ids);
    hashtable_remove(ctx.event_map, source);
  }
  // Runs after a real removal only; without it the source's cached list would still contain the
  // subscriber.
  event_map_changed(ctx);
  return true;
}

bool msgnode_subscribe(msgnode_t& obj, u32 source) { return subscription_change(obj, source, true); }
bool msgnode_unsubscribe(msgnode_t& obj, u32 source) { return subscription_change(obj, source, false); }
bool msgsocket_subscribe(msgsocket_t& obj, u32 source) { return subscription_change(obj, source, true); }
bool msgsocket_unsubscribe(msgsocket_t& obj, u32 source) { return subscription_change(obj, source, false); }

// Brings the cache up to date before counting, so the number reflects the event map at the time of
// the call.
u32 msgnode_num_subscribers(msgnode_t& obj) {
  std::lock_guard<std::mutex> lock(msg_channelmap_mutex());
  refresh_subscribers(obj);
  return u32(array_size(obj.subscribers));
}

// Takes the channel-map mutex itself, so it must not be called with that mutex held: std::mutex is
// not recursive.
void msgnode_refresh_subscribers(msgnode_t& obj) {
  std::lock_guard<std::mutex> lock(msg_channelmap_mutex());
  refresh_subscribers(obj);
}

}  // namespace zu
