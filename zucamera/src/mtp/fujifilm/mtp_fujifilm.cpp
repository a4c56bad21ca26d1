// Fujifilm cameras speak the standard with three differences: nothing to set up
// or say at connection, no battery reading, and their events are not acted on.
#include "zu/mtp/mtp_fujifilm.h"

#include "zu/mtp/mtp_generic.h"

namespace zu {
namespace {

bool setup_nothing(mtpdevice_t&) { return true; }

}  // namespace

void mtpfujifilm_install(mtpdevice_t& obj) {
  zu_ASSERT_TEXT(obj.protocol == MTPPROTOCOL_Fujifilm, "obj.protocol == MTPPROTOCOL_Fujifilm");
  mtpgeneric_install_hooks(obj);
  mtphooks_t& h = obj.hooks;
  h.setup = setup_nothing;
  h.connect = mtpfujifilm_connect;
  // The events the poll takes are dropped.
  h.handle_event = nullptr;
  // Whatever they list, these cameras give no battery reading.
  h.read_power = nullptr;
}

bool mtpfujifilm_connect(mtpdevice_t&) { return true; }

}  // namespace zu
