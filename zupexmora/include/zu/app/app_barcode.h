#pragma once
// Barcodes in photos. A downloaded photo is scanned in the background: the barcode
// service on the logic thread sends its file to the barcode thread and, when the
// code comes back, makes it the `barcode` option (which photo names may use),
// restarts numbering as the options ask and records the result on the photo. A
// picture already decoded on screen is scanned at once. Each thread has its own
// scanner.
#include "zu/app/app_threads.h"
#include "zu/image/image_barcode.h"

namespace zu {

// The worker thread body; its argument's node is prepared by the logic.
void thread_barcode_main(void* arg);

}  // namespace zu
