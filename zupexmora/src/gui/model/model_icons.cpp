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

}  // namespace zu
