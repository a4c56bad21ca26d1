#pragma once
// The application's one instance of each grid model, made by the windowed
// application before its main window and deleted at its shutdown. The filter
// models take their source from here; without a windowed application (tests, or
// before the models exist) they start empty and take one by setSourceModel.
namespace zu {

class BarcodeGridModel;
class CameraGridModel;
class NodeGridModel;
class PhotoGridModel;
class CameraGroupsModel;

struct guimodels_t {
  BarcodeGridModel* barcodes = nullptr;
  CameraGridModel* cameras = nullptr;
  NodeGridModel* nodes = nullptr;
  PhotoGridModel* photos = nullptr;
  CameraGroupsModel* groups = nullptr;
};

guimodels_t& gui_models();
// Over the application's grid, in the order barcode, camera, node, photo, groups.
void gui_models_create();
// In the reverse order; every pointer null after.
void gui_models_free();

}  // namespace zu
