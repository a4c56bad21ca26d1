#pragma once
// The pictures the grid models decorate cells and headers with, by icon registry
// id. The registry's pixmaps serve unless a test installs its own lookup.
#include <QIcon>
#include <QVariant>

#include "zu/app/app_icons.h"

namespace zu {

constexpr int MODELICON_None = -1;

// Gives the picture of a registry entry.
using modelicon_fn = QVariant (*)(int id);
// Null restores the registry.
void modelicons_install(modelicon_fn fn);
// The entry's pixmap; nothing for MODELICON_None or while the registry is not loaded.
QVariant modelicon(int id);
// The entry as a menu's or button's icon; null where `modelicon` gives no picture.
QIcon modelicon_icon(int id);

}  // namespace zu
