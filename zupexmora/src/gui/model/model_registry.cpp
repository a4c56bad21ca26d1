/*
 * Keeps the shared models behind one function-local static record whose pointers start null.
 * Creation fills just the null slots, so repeating it leaves live models in place.
 */
#include "gui/model/model_registry.h"

#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_photogrid.h"

namespace zu {

guimodels_t& gui_models() {
  static guimodels_t models;
  return models;
}

void gui_models_create() {
  guimodels_t& m = gui_models();
  if (!m.barcodes) m.barcodes = new BarcodeGridModel();
  if (!m.cameras) m.cameras = new CameraGridModel();
  if (!m.nodes) m.nodes = new NodeGridModel();
  if (!m.photos) m.photos = new PhotoGridModel();
  if (!m.groups) m.groups = new CameraGroupsModel();
}

void gui_models_free() {
  guimodels_t& m = gui_models();
  // Deleting a null pointer does nothing, so this also works before creation; the reset below lets
  // a later create build again.
  delete m.groups;
  delete m.photos;
  delete m.nodes;
  delete m.cameras;
  delete m.barcodes;
  m = guimodels_t{};
}

}  // namespace zu
