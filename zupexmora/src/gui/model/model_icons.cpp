#include "gui/model/model_icons.h"

namespace zu {

namespace {
modelicon_fn g_icons = nullptr;
}

void modelicons_install(modelicon_fn fn) { g_icons = fn; }

QVariant modelicon(int id) { return id == MODELICON_None || !g_icons ? QVariant() : g_icons(id); }

}  // namespace zu
