#pragma once
// The check a TIFF-based raw file (DNG, NEF, CR2 and kin) passes before LibRaw
// opens it.
#include "zu/core/core_buffer.h"

namespace zu {

// True when the bytes start with a TIFF header of either byte order.
bool tiff_looks_like(const buffer_t& bytes);
// True for such a file whose IFDs (the chain from the header, its SubIFDs and EXIF
// IFDs) and every value array they point at lie inside the file.
bool tiff_holds_together(const buffer_t& bytes);

}  // namespace zu
