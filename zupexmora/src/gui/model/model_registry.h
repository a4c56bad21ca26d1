#pragma once
// The application's one instance of each grid model, set by the windowed
// application when it builds them and cleared when it deletes them. The filter
// models take their source from here; without a windowed application (tests,
// or before the models exist) they start empty and take one by setSourceModel.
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

}  // namespace zu
