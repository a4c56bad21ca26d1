// Routing: sending to nodes and sockets, requests, replies and events, and the
// thread's message loop.
#include "core_msgnodeprivate.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_stats.h"

namespace zu {
namespace {

void trace_sent(const msg_t* msg) {
  if ((msg->flags & MSGFLAG_TransportLayer) || !log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message)) return;
  const char* what = nullptr;
  switch (msg_type(msg)) {
    case MSGTYPE_Request:
      what = "sent request:\n";
      break;
    case MSGTYPE_Reply:
      what = msg_is_nack(msg) ? "sent nack:\n" : "sent ack:\n";
      break;
    case MSGTYPE_Event:
      what = "sent event:\n";
      break;
    default:
      zu_ASSERT_TEXT(false, "false");
      return;
  }
  msg_log_dump(LOGLEVEL_Trace, LOGCATEGORY_Message, what, msg);
}

// A bare 64-byte answer header for a request.
void bare_answer(msg_t& out, const msg_t* request) {
  msg_init_header(&out);
  out.num_bytes = sizeof(msg_t);
  out.msg_id = request->msg_id;
}

// The addressing of an answer: back to the request's sender and session, under the
// request's sequence number and user id.
void answer_header(msg_t* reply, const msg_t* request, u32 src_id, u32 src_session) {
  reply->seq_num = request->seq_num;
  reply->user_id = request->user_id;
  reply->msg_type = MSGTYPE_Reply;
  reply->src_id = src_id;
  reply->src_session = src_session;
  reply->dst_session = request->src_session;
}

bool answer(msgnode_t& obj, const msg_t* request, msg_t* reply, bool nack) {
  if (!request) return false;
  if (request->msg_type != MSGTYPE_Request) {
    if (!nack) zu_ASSERT_TEXT(false, "request->msg_type == MSGTYPE_Request || nack");
    return false;
  }
  msg_t bare;
  if (!reply) {
    bare_answer(bare, request);
    reply = &bare;
  }
  zu_ASSERT_TEXT(request->msg_id == reply->msg_id, "request->msg_id == reply->msg_id");
  if (nack) reply->flags |= MSGFLAG_Nack;
  answer_header(reply, request, obj.id, obj.session);
  if (!msg_send(request->src_id, reply)) return false;
  obj.replies_sent++;
  msgnode_track_reply_dir(obj, reply, true);
  return true;
}

// The next message of a channel for a node of this thread. A record that is no
// message, or one for a node no longer here, is dropped and ends the drain; a
// reply that answers nothing the node asked is dropped and the drain goes on.
bool channel_next(msgtls_t& t, channel_t& ch, s64 amount, timeunit_t unit, msgnode_t*& node, const msg_t*& msg) {
  for (;;) {
    const void* data = nullptr;
    u64 n = 0;
    if (!channel_read_wait(ch, data, n, amount, unit)) return false;
    const msg_t* m = msg_from_bytes(data, n);
    msgnodeentry_t* e = m ? msgtls_entry(t.attached_nodes, m->dst_id) : nullptr;
    if (!e) {
      channel_read_release(ch);
      return false;
    }
    zu_ASSERT_TEXT(m->num_bytes == n, "msg->num_bytes == num_bytes");
    if (msgnode_receive(*e->node, m)) {
      node = e->node;
      msg = m;
      return true;
    }
    channel_read_release(ch);
    amount = 0;
    unit = TIMEUNIT_Zero;
  }
}

void drain(msgtls_t& t, channel_t& ch, s64 amount, timeunit_t unit) {
  t.channel_active = &ch;
  msgnode_t* node = nullptr;
  const msg_t* msg = nullptr;
  // Only the first read waits.
  while (channel_next(t, ch, amount, unit, node, msg)) {
    msgnode_handle(*node, msg);
    channel_read_release(ch);
    amount = 0;
    unit = TIMEUNIT_Zero;
    if (t.num_attached == 0) break;  // a handler detached the thread's last node
  }
  t.channel_active = nullptr;
  msgtls_finish_detach(t);
}

}  // namespace

bool msg_send(u32 dst, msg_t* msg) { return msg_route(dst, msg, false); }

bool msg_route(u32 dst, msg_t* msg, bool immediate) {
  if (!zu_ASSERT_TEXT(msg != nullptr, "msg != nullptr")) return false;
  msg->dst_id = dst;
  u32 num_bytes = msg->num_bytes;
  bool ok = false;
  msgnode_t* node = immediate ? msgtls_find_node(dst) : nullptr;
  if (node) {
    ok = msgnode_receive(*node, msg);
    if (ok) msgnode_handle(*node, msg);
  } else if (channel_t* ch = msgchannel_find(dst, true)) {
    ok = channel_write(*ch, 0, msg, num_bytes);
  } else if (msgsocket_t* s = msgsocket_find(dst)) {
    msg->src_session = s->session;
    if (zu_ASSERT_TEXT(s->socket != nullptr, "socket->socket != nullptr")) ok = s->socket(s, msg, s->userctx);
  }
  if (!ok) return false;
  stats_count_message(num_bytes);
  trace_sent(msg);
  return true;
}

bool msgnode_send_request(msgnode_t& obj, u32 dst, u32 user_id, msg_t* msg) {
  if (!msg) return false;
  zu_ASSERT_TEXT(msg->msg_id != 0, "request->msg_id != 0");
  msg->msg_type = MSGTYPE_Request;
  msg->seq_num = obj.next_request_seq;
  msg->user_id = user_id;
  msg->src_id = obj.id;
  msg->src_session = obj.session;
  msg->dst_id = dst;
  msg->dst_session = 0;
  // Tracked before it leaves: a socket may hand the reply back before the send
  // returns.
  u64 before = array_size(obj.outstanding_requests);
  msgnode_track_request_dir(obj, msg, true);
  if (!msg_send(dst, msg)) {
    if (array_size(obj.outstanding_requests) > before) array_remove(obj.outstanding_requests, before);
    return false;
  }
  obj.next_request_seq++;
  return true;
}

bool msgnode_send_reply(msgnode_t& obj, const msg_t* request, msg_t* reply) { return answer(obj, request, reply, false); }
bool msgnode_send_nack(msgnode_t& obj, const msg_t* request, msg_t* reply) { return answer(obj, request, reply, true); }

bool msgnode_send_event(msgnode_t& obj, msg_t* event) {
  if (!event) return false;
  zu_ASSERT_TEXT(event->msg_id != 0, "event->msg_id != 0");
  msgnode_refresh_subscribers(obj);
  event->seq_num = obj.next_event_seq;
  event->msg_type = MSGTYPE_Event;
  event->src_id = obj.id;
  event->src_session = obj.session;
  event->dst_session = 0;
  u32 sent = 0, failed = 0;
  // By index: a socket callback may refresh the cache while we walk it.
  for (u64 i = 0; i < array_size(obj.subscribers); ++i) {
    u32 id = *array_get(obj.subscribers, i);
    if (msg_send(id, event))
      sent++;
    else
      failed++;
  }
  if (sent > 0) obj.next_event_seq++;
  return failed == 0;
}

bool msgsocket_receive(msgsocket_t& obj, u32 dst, msg_t* msg) {
  if (!msg) return false;
  msg->src_id = obj.id;
  return msg_route(dst, msg, true);
}

bool msgsocket_nack(msgsocket_t& obj, const msg_t* request) {
  if (!request) return false;
  msg_t nack;
  bare_answer(nack, request);
  answer_header(&nack, request, obj.id, obj.session);
  nack.flags = MSGFLAG_Nack;
  return msg_route(request->src_id, &nack, false);
}

void msg_send_eom(u32 id) {
  channel_t* ch = msgchannel_find(id, false);
  if (!ch) return;
  channel_write_eom(*ch);
  log_printf(LOGLEVEL_Trace, LOGCATEGORY_Message, "sent EOM: %u", id);
}

void msgchannel_dispatch(s64 amount, timeunit_t unit) {
  msgtls_t* t = msgtls();
  if (!t || !msgtls_is_created(*t)) return;
  if (!zu_ASSERT_TEXT(t->channel_active == nullptr, "tls.channel_active == nullptr")) return;
  // Only this thread writes its local queues: an empty one needs no lock to skip.
  if (t->num_attached > 0 && channel_not_empty(t->local_a)) drain(*t, t->local_a, 0, TIMEUNIT_Zero);
  if (t->num_attached > 0 && channel_not_empty(t->local_b)) drain(*t, t->local_b, 0, TIMEUNIT_Zero);
  // A pass that may not wait looks at the thread channel's positions first, so a
  // polling loop does not contend with the writers for the channel's lock.
  bool waits = unit == TIMEUNIT_Infinite || timeunit_convert(amount, unit, TIMEUNIT_Microseconds) > 0;
  if (t->num_attached > 0 && (waits || channel_not_empty(*t->channel))) drain(*t, *t->channel, amount, unit);
}

int msgchannel_wake_fd() {
  msgtls_t* t = msgtls();
  if (!t || !msgtls_is_created(*t) || t->num_attached == 0) return -1;
  return channel_wake_fd(*t->channel);
}

bool msgchannel_wait_begin() {
  msgtls_t* t = msgtls();
  if (!t || !msgtls_is_created(*t) || t->num_attached == 0) return false;
  // What a handler sent to this thread's own nodes is waiting too.
  if (channel_not_empty(t->local_a) || channel_not_empty(t->local_b)) return false;
  return channel_wait_begin(*t->channel);
}

void msgchannel_wait_end() {
  msgtls_t* t = msgtls();
  if (t && msgtls_is_created(*t)) channel_wait_end(*t->channel);
}

bool msgchannel_is_eom() {
  msgtls_t* t = msgtls();
  return t && msgtls_is_created(*t) && channel_is_eom(*t->channel);
}

}  // namespace zu
