#pragma once
// Message endpoints and the routing between them. A message node lives on the
// thread that attached it and its handler runs there; a message socket stands for
// a remote peer and hands what is addressed to it to a send callback. Every
// endpoint has a process-unique id, and senders address messages by id only.
// Messages to a node of another thread go through that thread's channel, messages
// to a node of the same thread through two local queues, and a thread's loop
// handles them in msgchannel_dispatch until it meets an end-of-messages marker.
#include <atomic>

#include "zu/core/core_channel.h"
#include "zu/core/core_msg.h"
#include "zu/core/core_version.h"
#include "zu/core/inline/core_hashtable.h"

namespace zu {

// Unanswered transport requests (heartbeats) kept per peer; an older one is
// forgotten, and a late answer to it is then dropped as unrequested.
constexpr u64 MSGNODE_MaxTransportOutstanding = 8;

struct msgnode_t;
struct msgsocket_t;

// Called on the node's thread for every message delivered to the node. The
// message stays valid until the handler returns.
using msghandler_fn = void (*)(msgnode_t* node, const msg_t* msg, void* userctx);
// Hands a message on to the peer; called on the socket's thread. True when it
// took the message; it must not keep the pointer after it returns.
using msgsocket_fn = bool (*)(msgsocket_t* socket, msg_t* msg, void* userctx);

struct msgnode_t {
  u32 id;
  u32 session;  // + 1 at every attach
  u32 requests_received;
  u32 next_request_seq;
  u32 replies_received;
  u32 replies_sent;
  u32 events_received;
  u32 next_event_seq;
  s32 num_subscriptions;  // subscriptions this node made
  channel_t* channel;     // the thread channel while attached
  msghandler_fn handler;
  void* userctx;
  version_t event_version;       // of the subscriber lists, when the cache was filled
  array_t<u32> subscribers;      // ids subscribed to this node
  array_t<msg_t> outstanding_requests;  // headers of requests sent, not yet answered
  array_t<msg_t> outstanding_replies;   // headers of requests received, not yet answered
};

struct msgsocket_t {
  u32 id;
  u32 session;
  s32 num_subscriptions;
  msgsocket_fn socket;
  void* userctx;
};

struct msgnodeentry_t {
  u32 key;
  msgnode_t* node;
};
struct msgsocketentry_t {
  u32 key;
  msgsocket_t* socket;
};
struct msgchannelentry_t {
  u32 key;
  channel_t* channel;
};
struct msgthreadchannel_t {
  channel_t* channel;  // in a block of its own ("rtr")
};
struct msgsubscribers_t {
  u32 key;  // the source
  array_t<u32> ids;
};

// Routing state of one thread (inside its thread context).
// A sender's remembered lookup of the channel map, good while the map's version
// is the one it was made under.
struct msgroute_t {
  u32 id;
  channel_t* channel;
  u64 version;
};
constexpr u32 MSGROUTE_Count = 8;

struct msgtls_t {
  s32 num_attached;          // nodes, not sockets
  channel_t* channel;        // the thread channel, null until the first attach
  channel_t* channel_active;  // being drained, null outside a drain
  channel_t local_a;
  channel_t local_b;
  // Sorted by id: a thread has a few of each, and an empty table holds no memory.
  array_t<msgnodeentry_t> attached_nodes;
  array_t<msgsocketentry_t> attached_sockets;
  msgroute_t routes[MSGROUTE_Count];  // by id modulo the count
};

// The message system of the process (inside the process context). Its mutexes
// live in static storage.
struct msgcontext_t {
  hashtable_t<msgchannelentry_t> channel_map;  // node id -> owning thread channel
  hashtable_t<msgsubscribers_t> event_map;     // source id -> sorted subscriber ids
  version_t event_version;
  array_t<msgthreadchannel_t> channels;  // one per thread that ever attached; freed with the system
  std::atomic<u32> id_counter;
};

// Endpoints ----------------------------------------------------------------------

void msgnode_init(msgnode_t& obj);
void msgnode_free(msgnode_t& obj);
bool msgnode_attach(msgnode_t& obj, msghandler_fn handler, void* userctx);
void msgnode_detach(msgnode_t& obj);
// True once the id is attached; TIMEUNIT_Zero does not wait, TIMEUNIT_Infinite
// waits without limit.
bool msgnode_wait_attached(const msgnode_t& obj, s64 amount, timeunit_t unit);
bool msgnode_id_is_attached(u32 id);

void msgsocket_init(msgsocket_t& obj);
void msgsocket_free(msgsocket_t& obj);
bool msgsocket_attach(msgsocket_t& obj, msgsocket_fn function, void* userctx);
void msgsocket_detach(msgsocket_t& obj);
bool msgsocket_is_attached(const msgsocket_t& obj);
u32 msgsocket_session(const msgsocket_t& obj);

// Sending -------------------------------------------------------------------------

bool msg_send(u32 dst, msg_t* msg);
// Delivers a finished message. With `immediate`, a node of the calling thread
// handles it at once. The bytes are taken before it returns.
bool msg_route(u32 dst, msg_t* msg, bool immediate);
bool msgnode_send_request(msgnode_t& obj, u32 dst, u32 user_id, msg_t* msg);
// Answers a received request once; `reply` may be null (a bare header is sent).
bool msgnode_send_reply(msgnode_t& obj, const msg_t* request, msg_t* reply);
bool msgnode_send_nack(msgnode_t& obj, const msg_t* request, msg_t* reply);
// True when every subscriber got it (also when there is none).
bool msgnode_send_event(msgnode_t& obj, msg_t* event);
// A message from the socket's peer, for a node of this thread.
bool msgsocket_receive(msgsocket_t& obj, u32 dst, msg_t* msg);
// Answers a request that came through the socket with a bare nack.
bool msgsocket_nack(msgsocket_t& obj, const msg_t* request);
void msg_send_eom(u32 id);

// Subscriptions ---------------------------------------------------------------------

bool msgnode_subscribe(msgnode_t& obj, u32 source);
bool msgnode_unsubscribe(msgnode_t& obj, u32 source);
bool msgsocket_subscribe(msgsocket_t& obj, u32 source);
bool msgsocket_unsubscribe(msgsocket_t& obj, u32 source);
bool msgnode_subscribe_id(u32 subscriber, u32 source);
bool msgnode_unsubscribe_id(u32 subscriber, u32 source);
u32 msgnode_num_subscribers(msgnode_t& obj);

// Bookkeeping -----------------------------------------------------------------------

bool msgnode_has_outstanding(const msgnode_t& obj);
u32 msgnode_num_outstanding(const msgnode_t& obj);
// Books a message delivered to the node; false for a reply that answers no
// outstanding request of it (logged), which is not handed to the handler.
bool msgnode_receive(msgnode_t& obj, const msg_t* msg);
void msgnode_handle(msgnode_t& obj, const msg_t* msg);
void msgnode_track_request(msgnode_t& obj, const msg_t* msg);
void msgnode_track_reply(msgnode_t& obj, const msg_t* msg);

// The thread's loop ---------------------------------------------------------------------

// One pass: the two local queues, then the thread channel, whose first read may
// wait up to the timeout.
void msgchannel_dispatch(s64 amount, timeunit_t unit);
bool msgchannel_is_eom();
// This thread's channel as a descriptor to poll beside others: readable when a
// message comes while the thread waits between msgchannel_wait_begin and
// msgchannel_wait_end. -1 when the thread has no channel. Begin is false when a
// message is waiting already: dispatch instead of sleeping.
int msgchannel_wake_fd();
bool msgchannel_wait_begin();
void msgchannel_wait_end();
s32 msgchannel_num_attached();
channel_t* msgchannel_find(u32 id, bool local);
msgsocket_t* msgsocket_find(u32 id);

// Lifecycle ---------------------------------------------------------------------------

void msgtls_init(msgtls_t& tls);
bool msgtls_create();
void msgtls_destroy(msgtls_t& tls);
void msgcontext_init();
void msgcontext_free();

}  // namespace zu
