#pragma once
// The application context: the one object that owns every long-lived part of the
// application, built on first acquire in a slot of the core context and freed
// when the core stops. Members are built in the order they are declared and torn
// down in the same order, the crash hook last. Parts reach their neighbours
// through it and keep no pointers to each other across calls.
#include "zu/app/app_api.h"
#include "zu/app/app_externalapi.h"
#include "zu/app/app_barcode.h"
#include "zu/bugsplat/bugsplat_hooks.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_logic.h"
#include "zu/app/app_lrplugin.h"
#include "zu/app/app_network.h"
#include "zu/app/app_options.h"
#include "zu/app/app_presets.h"
#include "zu/app/app_scriptparams.h"
#include "zu/core/core_context.h"
#include "zu/grid/grid.h"

namespace zu {

class Discovery;

struct appcontextimpl_t {
  crashreporter_t crashreporter;
  appversion_t version;
  grid_t grid;
  appbarcode_t barcode;
  Discovery* discovery;
  appapi_t api;
  externalapi_t externalapi;
  applogic_t logic;
  appnetwork_t network;
  lrplugin_t lrplugin;
  appoptions_t options;
  camerapresets_t presets;
  appicons_t icons;
  scriptparameters_t scriptparameters;
  updater_t updater;
};

struct appcontext_t {
  appcontextimpl_t* impl;
};

// The first call builds the context.
void appcontext_acquire(appcontext_t& out);
void appcontext_release(appcontext_t& ctx);
int appcontext_run(appcontext_t& ctx);

appversion_t* appcontext_version(appcontext_t& ctx);
grid_t* appcontext_grid(appcontext_t& ctx);
appbarcode_t* appcontext_barcode(appcontext_t& ctx);
Discovery* appcontext_discovery(appcontext_t& ctx);
appapi_t* appcontext_api(appcontext_t& ctx);
externalapi_t* appcontext_externalapi(appcontext_t& ctx);
applogic_t* appcontext_logic(appcontext_t& ctx);
appnetwork_t* appcontext_network(appcontext_t& ctx);
lrplugin_t* appcontext_lrplugin(appcontext_t& ctx);
appoptions_t* appcontext_options(appcontext_t& ctx);
camerapresets_t* appcontext_presets(appcontext_t& ctx);
appicons_t* appcontext_icons(appcontext_t& ctx);
scriptparameters_t* appcontext_scriptparameters(appcontext_t& ctx);
updater_t* appcontext_updater(appcontext_t& ctx);
// The options and the grid of the one context, for main-thread code that holds
// no handle.
appoptions_t& app_options();
grid_t& app_grid();

}  // namespace zu
