// STAND-IN bodies for mtp_cameracontext_standin.h; deleted with it.
#include "zu/mtp/mtp_cameracontext_standin.h"

namespace zu {
namespace {
cameracontextoptions_t g_options = {false, false, 0, 20, 20};
}

const cameracontextoptions_t& cameracontext_standin() { return g_options; }
cameracontextoptions_t& cameracontext_standin_mutable() { return g_options; }

}  // namespace zu
