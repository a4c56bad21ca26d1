// The Quality binding of the PTP standard, made of ImageSize and
// CompressionSetting. Its composite texts are not built yet: until they are, the
// binding shows no range and refuses every write, so nothing is ever written to
// the wrong property.
#include "zu/mtp/mtp_generic.h"

namespace zu {

bool mtpgeneric_quality_refresh(mtpdevice_t&, cameraproperty_t&) { return false; }

bool mtpgeneric_quality_set_index(mtpdevice_t&, cameraproperty_t&, u32) { return false; }

}  // namespace zu
