// The message system's process state and each thread's routing state.
#include <new>

#include "core_msgnodeprivate.h"
#include "zu/core/core_context.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

std::mutex g_attach_mutex;
std::condition_variable g_attach_cond;
std::mutex g_channelmap_mutex;
// Never reset, so that a route remembered under an earlier message system (or an
// earlier map) never matches a later one; remembered routes start at 0.
std::atomic<u64> g_channelmap_version{1};

// The local queues: this thread alone writes and reads them. Most threads never
// send to their own nodes, so a queue is made when first written (read while the
// thread reads its channel) and goes again when the thread has been idle.
bool local_open(msgtls_t& t, channel_t& ch) {
  if (ch.impl) return true;
  ch = channel_t{};
  channel_set_flags(ch, CHANNELFLAG_DisableWriteLock);
  if (!channel_open(ch)) return false;
  if (channel_is_attached(*t.channel)) channel_attach(ch);
  return true;
}

void local_close(channel_t& ch) {
  channel_detach(ch);
  channel_close(ch);
  channel_free(ch);
}

// An empty local queue that no drain is reading goes.
void local_drop_idle(msgtls_t& t, channel_t& ch) {
  if (ch.impl && t.channel_active != &ch && channel_is_empty(ch)) local_close(ch);
}

// The thread found nothing to do for a while: its own queues go, its channel gave
// its pages back, and so does what the C library keeps of the buffers it freed.
void thread_idle(void* userctx, u64 idle_since) {
  msgtls_t* t = static_cast<msgtls_t*>(userctx);
  local_drop_idle(*t, t->local_a);
  local_drop_idle(*t, t->local_b);
  memory_trim_freed(idle_since);
}

}  // namespace

std::mutex& msg_attach_mutex() { return g_attach_mutex; }
std::condition_variable& msg_attach_cond() { return g_attach_cond; }
std::mutex& msg_channelmap_mutex() { return g_channelmap_mutex; }
void msg_channelmap_changed() { g_channelmap_version.fetch_add(1, std::memory_order_release); }

msgcontext_t& msgctx() { return context_raw().msg; }

msgtls_t* msgtls() {
  tls_t* t = get_tls();
  return t ? &t->msg : nullptr;
}

u32 msg_next_id() {
  std::atomic<u32>& counter = msgctx().id_counter;
  u32 id = counter.fetch_add(1) + 1;
  if (id == 0) id = counter.fetch_add(1) + 1;  // 0 names no endpoint
  return id;
}

msgnode_t* msgtls_find_node(u32 id) {
  msgtls_t* t = msgtls();
  if (!t || !msgtls_is_created(*t)) return nullptr;
  msgnodeentry_t* e = msgtls_entry(t->attached_nodes, id);
  return e ? e->node : nullptr;
}

msgsocket_t* msgsocket_find(u32 id) {
  msgtls_t* t = msgtls();
  if (!t || !msgtls_is_created(*t)) return nullptr;
  msgsocketentry_t* e = msgtls_entry(t->attached_sockets, id);
  return e ? e->socket : nullptr;
}

channel_t* msgchannel_find(u32 id, bool local) {
  if (id == 0) return nullptr;
  channel_t* ch = nullptr;
  msgtls_t* t = msgtls();
  // A sender asks for the same few ids again and again: while the map has not
  // changed, its last answer stands and the shared mutex is left alone.
  msgroute_t* route = t ? &t->routes[id % MSGROUTE_Count] : nullptr;
  if (route && route->id == id && route->version == g_channelmap_version.load(std::memory_order_acquire)) {
    ch = route->channel;
  } else {
    std::lock_guard<std::mutex> lock(g_channelmap_mutex);
    msgchannelentry_t* e = nullptr;
    hashtable_t<msgchannelentry_t>& map = msgctx().channel_map;
    if (hashtable_ready(map, false) && hashtable_find(map, id, e)) ch = e->channel;
    if (route && ch) *route = msgroute_t{id, ch, g_channelmap_version.load(std::memory_order_relaxed)};
  }
  if (local && ch) {
    // A thread talking to itself never writes into the queue it is draining, so a
    // handler that keeps sending to its own node cannot keep a pass from ending.
    if (t && ch == t->channel) {
      channel_t* local = t->channel_active == &t->local_a ? &t->local_b : &t->local_a;
      return local_open(*t, *local) ? local : nullptr;
    }
  }
  return ch;
}

bool msgnode_id_is_attached(u32 id) {
  channel_t* ch = msgchannel_find(id, false);
  // The state mutex is taken after the channel-map mutex is released; thread
  // channels live as long as the message system.
  if (ch) return channel_is_attached(*ch);
  return msgsocket_find(id) != nullptr;
}

s32 msgchannel_num_attached() {
  msgtls_t* t = msgtls();
  return t ? t->num_attached : 0;
}

void msgtls_init(msgtls_t& tls) { tls = msgtls_t{}; }

bool msgtls_create() {
  msgtls_t* t = msgtls();
  if (!t) return false;
  if (msgtls_is_created(*t)) return true;
  msgcontext_t& ctx = msgctx();
  void* mem = memory_alloc(sizeof(channel_t), alignof(channel_t), tag_make("rtr"), MEMORYFLAG_ZeroClear);
  if (!mem) return false;
  channel_t* ch = new (mem) channel_t{};
  {
    std::lock_guard<std::mutex> lock(g_channelmap_mutex);
    if (!channel_open(*ch)) {
      memory_free(mem);
      return false;
    }
    if (!array_append(ctx.channels, msgthreadchannel_t{ch})) {
      channel_close(*ch);
      memory_free(mem);
      return false;
    }
  }
  // From here on the thread channel belongs to the process list, which frees it.
  // The local queues are made when first written.
  array_init(t->attached_nodes);
  array_set_tag(t->attached_nodes, tag_make("nod"));
  array_init(t->attached_sockets);
  array_set_tag(t->attached_sockets, tag_make("nod"));
  t->channel = ch;
  channel_set_idle_hook(*ch, thread_idle, t);
  return true;
}

void msgtls_destroy(msgtls_t& tls) {
  zu_ASSERT_TEXT(tls.num_attached == 0, "obj.num_attached == 0");
  zu_ASSERT_TEXT(tls.channel_active == nullptr, "obj.channel_active == nullptr");
  if (!msgtls_is_created(tls)) return;
  zu_ASSERT_TEXT(array_is_empty(tls.attached_nodes), "array_is_empty(obj.attached_nodes)");
  zu_ASSERT_TEXT(array_is_empty(tls.attached_sockets), "array_is_empty(obj.attached_sockets)");
  // A thread that ends must not stay the reader of its channel: writers look at
  // the reader's thread context, which goes away now.
  channel_detach(*tls.channel);
  channel_set_idle_hook(*tls.channel, nullptr, nullptr);
  local_close(tls.local_a);
  local_close(tls.local_b);
  array_free(tls.attached_nodes);
  array_free(tls.attached_sockets);
  tls = msgtls_t{};
}

void msgtls_detach_channels(msgtls_t& t) {
  channel_detach(*t.channel);
  channel_detach(t.local_a);
  channel_detach(t.local_b);
  if (channel_not_empty(*t.channel) && !channel_is_eom(*t.channel))
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Message, "channel detached with pending messages");
}

void msgtls_finish_detach(msgtls_t& t) {
  if (t.num_attached == 0 && t.channel_active == nullptr && channel_is_attached(*t.channel))
    msgtls_detach_channels(t);
}

void msgcontext_init() {
  msgcontext_t& ctx = msgctx();
  ctx.id_counter.store(0);
  msgregistry_init();
  std::lock_guard<std::mutex> lock(g_channelmap_mutex);
  // The maps are made on first use, so a core that routes nothing holds no block,
  // and the event map takes its version stamp with its first subscriber.
  ctx.channel_map = hashtable_t<msgchannelentry_t>{};
  msg_channelmap_changed();
  ctx.event_map = hashtable_t<msgsubscribers_t>{};
  version_init(ctx.event_version);
  array_init(ctx.channels);
  array_set_tag(ctx.channels, tag_make("rtr"));
}

void msgcontext_free() {
  msgcontext_t& ctx = msgctx();
  array_t<msgthreadchannel_t> channels;
  {
    std::lock_guard<std::mutex> lock(g_channelmap_mutex);
    zu_ASSERT_TEXT(hashtable_size(ctx.channel_map) == 0, "hashtable_size(ctx.channel_map) == 0");
    zu_ASSERT_TEXT(hashtable_size(ctx.event_map) == 0, "hashtable_size(ctx.event_map) == 0");
    channels = ctx.channels;
    array_init(ctx.channels);
    for (msgsubscribers_t& e : ctx.event_map) array_free(e.ids);
    hashtable_free(ctx.event_map);
    hashtable_free(ctx.channel_map);
    msg_channelmap_changed();
    version_free(ctx.event_version);
  }
  // Channel state mutexes are never taken inside the channel-map mutex.
  for (u64 i = 0; i < array_size(channels); ++i) {
    channel_t* ch = array_get(channels, i)->channel;
    channel_detach(*ch);
    channel_close(*ch);
    channel_free(*ch);
    memory_free(ch);
  }
  array_free(channels);
  msgregistry_free();
}

}  // namespace zu
