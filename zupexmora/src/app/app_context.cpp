// The application context in its core slot.
#include "zu/app/app_context.h"

#include <new>

#include "zu/app/app_info.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

// Builds members only: nothing here opens a socket, a file or a thread.
void* appcontext_alloc() {
  void* mem = memory_alloc(sizeof(appcontextimpl_t), alignof(appcontextimpl_t), tag_make("app"), 0);
  if (!mem) return nullptr;
  // The constructor runs in memory from memory_alloc, so plain delete must not be used:
  // appcontext_free calls the destructor by hand and then returns the block.
  appcontextimpl_t* c = new (mem) appcontextimpl_t();
  const appinfo_t* info = get_appinfo();
  crashreporter_init(c->crashreporter, info->id_name, info->version, info->application_id, info->crash_database);
  appversion_init(c->version);
  appapi_init(c->api);
  externalapi_init(c->externalapi);
  applogic_init_members(c->logic);
  lrplugin_init(c->lrplugin);
  appoptions_init(c->options);
  c->updater = updater_t{};
  return c;
}

void appcontext_free(void* obj) {
  appcontextimpl_t* c = static_cast<appcontextimpl_t*>(obj);
  if (!c) return;
  appapi_free(c->api);
  externalapi_free(c->externalapi);
  applogic_free(c->logic);
  lrplugin_free(c->lrplugin);
  appoptions_free(c->options);
  crashreporter_free(c->crashreporter);
  // The members' own free functions come first, while the object is still alive; the destructor
  // and memory_free follow in that order.
  c->~appcontextimpl_t();
  memory_free(c);
}

}  // namespace

void appcontext_acquire(appcontext_t& out) {
  out.impl = static_cast<appcontextimpl_t*>(get_userctx(CONTEXTSLOT_Slot0, appcontext_alloc, appcontext_free));
}

// Only clears the handle. The context stays in its slot, and other handles to it remain valid.
void appcontext_release(appcontext_t& ctx) { ctx.impl = nullptr; }

int appcontext_run(appcontext_t& ctx) {
  if (!zu_ASSERT(ctx.impl != nullptr)) return 1;
  return applogic_run(ctx.impl->logic);
}

// Each accessor returns a pointer into the context, not a copy, so changes made through it are
// seen by every holder. A handle that was not acquired gives null.
#define ZU_APPCONTEXT_MEMBER(name, type, member)           \
  type* appcontext_##name(appcontext_t& ctx) {             \
    if (!zu_ASSERT(ctx.impl != nullptr)) return nullptr;  \
    return &ctx.impl->member;                              \
  }
ZU_APPCONTEXT_MEMBER(version, appversion_t, version)
ZU_APPCONTEXT_MEMBER(api, appapi_t, api)
ZU_APPCONTEXT_MEMBER(externalapi, externalapi_t, externalapi)
ZU_APPCONTEXT_MEMBER(logic, applogic_t, logic)
ZU_APPCONTEXT_MEMBER(lrplugin, lrplugin_t, lrplugin)
ZU_APPCONTEXT_MEMBER(options, appoptions_t, options)
ZU_APPCONTEXT_MEMBER(updater, updater_t, updater)
#undef ZU_APPCONTEXT_MEMBER

appoptions_t& app_options() {
  // The reference outlives this local handle because it points into the context held by the slot.
  appcontext_t ctx;
  appcontext_acquire(ctx);
  return ctx.impl->options;
}

}  // namespace zu
