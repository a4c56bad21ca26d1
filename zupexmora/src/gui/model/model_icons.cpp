#include "gui/model/model_icons.h"

#include <QPixmap>

#include "zu/app/app_context.h"

namespace zu {

namespace {

modelicon_fn g_icons = nullptr;

QVariant registry_icon(int id) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  const QPixmap* pixmap = appicons_pixmap(*appcontext_icons(ctx), u32(id));
  appcontext_release(ctx);
  return pixmap ? QVariant(*pixmap) : QVariant();
}

}  // namespace

void modelicons_install(modelicon_fn fn) { g_icons = fn; }

QVariant modelicon(int id) {
  if (id == MODELICON_None) return QVariant();
  return g_icons ? g_icons(id) : registry_icon(id);
}

// A QVariant holding a pixmap does not convert to an icon: the icon is made from it.
QIcon modelicon_icon(int id) {
  const QVariant picture = modelicon(id);
  if (picture.userType() == QMetaType::QIcon) return picture.value<QIcon>();
  if (picture.userType() == QMetaType::QPixmap) return QIcon(picture.value<QPixmap>());
  return QIcon();
}

}  // namespace zu
