#include "gui/model/model_registry.h"

namespace zu {

guimodels_t& gui_models() {
  static guimodels_t models;
  return models;
}

}  // namespace zu
