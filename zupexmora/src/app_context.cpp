// The application context in its core slot.
#include "zu/app/app_context.h"

#include <new>

#include "zu/app/app_discovery.h"
#include "zu/app/app_info.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

// The local node is named after the program until the options rename it.
void grid_build(grid_t& grid, const appinfo_t& info) {
  gridsetup_t setup;
  // The setup holds strings of its own, so it must be initialised before the first string_set and
  // freed after grid_init has read it.
  gridsetup_init(setup);
  string_set(setup.name, info.display_name);
  string_set(setup.version, info.version);
  path_set(setup.data_folder, path_string(context_data_folder()));
  grid_init(grid, setup);
  gridsetup_free(setup);
}

// Builds members only: nothing here opens a socket, a file or a thread.
void* appcontext_alloc() {
  // Raw storage only; the members come to life in the placement new below. That is why
  // appcontext_free has to call the destructor itself before it returns the memory.
  void* mem = memory_alloc(sizeof(appcontextimpl_t), alignof(appcontextimpl_t), tag_make("app"), 0);
  if (!mem) return nullptr;
  appcontextimpl_t* c = new (mem) appcontextimpl_t();
  const appinfo_t* info = get_appinfo();
  // Armed before the other members are built, so a crash while building them already reaches the
  // handler.
  crashreporter_init(c->crashreporter, info->id_name, info->version, info->application_id, info->crash_database);
  appversion_init(c->version);
  grid_build(c->grid, *info);
  appbarcode_init(c->barcode);
  // Before any Qt application object, which it does not need.
  discovery_create(c->discovery, &c->network, nullptr);
  appapi_init(c->api);
  externalapi_init(c->externalapi);
  applogic_init_members(c->logic);
  // The ZeroMQ context starts no thread before its first socket.
  appnetwork_init(c->network);
  string_set(c->network.version, info->version);
  appnetwork_attach(c->network, &c->grid, nullptr);
  lrplugin_init(c->lrplugin);
  appoptions_init(c->options);
  camerapresets_init(c->presets);
  appicons_init(c->icons);
  scriptparameters_init(c->scriptparameters);
  c->updater = updater_t{};
  return c;
}

// Teardown for the slot, also fine with a null object. The network is closed before anything is
// freed and its own storage goes only later, after the grid, discovery and logic.
void appcontext_free(void* obj) {
  appcontextimpl_t* c = static_cast<appcontextimpl_t*>(obj);
  if (!c) return;
  // First, while every node the link holds still exists.
  appnetwork_close(c->network);
  grid_free(c->grid);
  appbarcode_free(c->barcode);
  discovery_free(c->discovery);
  appapi_free(c->api);
  externalapi_free(c->externalapi);
  applogic_free(c->logic);
  appnetwork_free(c->network);
  lrplugin_free(c->lrplugin);
  appoptions_free(c->options);
  camerapresets_free(c->presets);
  scriptparameters_free(c->scriptparameters);
  // Last of the members, so the hook stays armed through the rest of the teardown. Freeing it also
  // clears the global hook pointer, without which the next context could not arm its own.
  crashreporter_free(c->crashreporter);
  c->~appcontextimpl_t();
  memory_free(c);
}

}  // namespace

void appcontext_acquire(appcontext_t& out) {
  // The build and teardown functions travel with the request, so the slot can make the context and
  // later destroy it. A failed allocation makes appcontext_alloc return null, which is why the
  // functions below check impl.
  out.impl = static_cast<appcontextimpl_t*>(get_userctx(CONTEXTSLOT_Slot0, appcontext_alloc, appcontext_free));
}

// Drops this handle only. The context itself stays in its slot until appcontext_free is run for
// it.
void appcontext_release(appcontext_t& ctx) { ctx.impl = nullptr; }

int appcontext_run(appcontext_t& ctx) {
  // Without a context the run ends with 1 as its exit value, a failure by the usual convention.
  if (!zu_ASSERT(ctx.impl != nullptr)) return 1;
  return applogic_run(ctx.impl->logic);
}

// Each use writes one accessor: name "grid" with type grid_t gives grid_t*
// appcontext_grid(appcontext_t&). The pointer leads into the context, so it must not be freed and
// dies with it.
#define ZU_APPCONTEXT_MEMBER(name, type, member)           \
  type* appcontext_##name(appcontext_t& ctx) {             \
    if (!zu_ASSERT(ctx.impl != nullptr)) return nullptr;  \
    return &ctx.impl->member;                              \
  }
ZU_APPCONTEXT_MEMBER(version, appversion_t, version)
ZU_APPCONTEXT_MEMBER(grid, grid_t, grid)
ZU_APPCONTEXT_MEMBER(barcode, appbarcode_t, barcode)
ZU_APPCONTEXT_MEMBER(api, appapi_t, api)
ZU_APPCONTEXT_MEMBER(externalapi, externalapi_t, externalapi)
ZU_APPCONTEXT_MEMBER(logic, applogic_t, logic)
ZU_APPCONTEXT_MEMBER(network, appnetwork_t, network)
ZU_APPCONTEXT_MEMBER(lrplugin, lrplugin_t, lrplugin)
ZU_APPCONTEXT_MEMBER(options, appoptions_t, options)
ZU_APPCONTEXT_MEMBER(presets, camerapresets_t, presets)
ZU_APPCONTEXT_MEMBER(icons, appicons_t, icons)
ZU_APPCONTEXT_MEMBER(scriptparameters, scriptparameters_t, scriptparameters)
ZU_APPCONTEXT_MEMBER(updater, updater_t, updater)
#undef ZU_APPCONTEXT_MEMBER

Discovery* appcontext_discovery(appcontext_t& ctx) {
  // Written by hand because this member is already a pointer; the macro would return the address
  // of that pointer instead.
  if (!zu_ASSERT(ctx.impl != nullptr)) return nullptr;
  return ctx.impl->discovery;
}

namespace {
// The handle is a local, yet the reference stays good after return because it leads to the context
// in the slot and not to the handle.
appcontextimpl_t& the_context() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  return *ctx.impl;
}
}  // namespace

appoptions_t& app_options() { return the_context().options; }
grid_t& app_grid() { return the_context().grid; }

}  // namespace zu
