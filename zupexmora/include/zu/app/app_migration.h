#pragma once
// Takes over the camera presets and camera database of the earlier program
// ("Pexmora 3") on the first start; copies only into files that do not exist yet
// and never changes the earlier program's files.
#include "zu/app/app_options.h"

namespace zu {

// True when the camera database was copied in this call.
bool appmigration_run(const appoptions_t& options);

}  // namespace zu
