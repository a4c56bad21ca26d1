// The icon registry: one pixmap and one icon per entry, loaded once per windowed
// run. Five files serve two entries each; every entry still loads its own.
#include "zu/app/app_icons.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "zu/app/app_qt.h"
#include "zu/core/core_fileoverride.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// A picture is drawn once at each of these sizes; larger declared sizes are cut
// down to the last, so a drawing cannot ask for a huge pixmap.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};
constexpr int kIconMaxSide = 256;

constexpr const char* kFiles[APPICON_Count] = {
    "icons:/icons/svg/camera-lens.svg",
    "icons:/icons/svg/barcode-2d.svg",
    "icons:/icons/svg/battery-empty.svg",
    "icons:/icons/svg/battery-full.svg",
    "icons:/icons/svg/battery.svg",
    "icons:/icons/svg/battery-low.svg",
    "icons:/icons/svg/battery-plug.svg",
    "icons:/icons/svg/battery--exclamation.svg",
    "icons:/icons/svg/folder-open-image.svg",
    "icons:/icons/svg/camera.svg",
    "icons:/icons/svg/cross-small.svg",
    "icons:/icons/svg/clock--arrow.svg",
    "icons:/icons/svg/clock--pencil.svg",
    "icons:/icons/svg/plus.svg",
    "icons:/icons/svg/cross.svg",
    "icons:/icons/svg/drive-download.svg",
    "icons:/icons/svg/minus.svg",
    "icons:/icons/svg/monitor.svg",
    "icons:/icons/svg/image--pencil.svg",
    "icons:/icons/svg/exclamation.svg",
    "icons:/icons/svg/location_2.svg",
    "icons:/icons/svg/location_3.svg",
    "icons:/icons/svg/location_4.svg",
    "icons:/icons/svg/location_1.svg",
    "icons:/icons/svg/drive-network.svg",
    "icons:/icons/svg/question-white.svg",
    "icons:/icons/svg/images.svg",
    "icons:/icons/svg/information.svg",
    "icons:/icons/svg/computer-network.svg",
    "icons:/icons/svg/network.svg",
    "icons:/icons/svg/network-ip-local.svg",
    "icons:/icons/svg/status.svg",
    "icons:/icons/svg/status-offline.svg",
    "icons:/icons/svg/status-busy.svg",
    "icons:/icons/svg/network-wireless.svg",
    "icons:/icons/svg/status-away.svg",
    "icons:/icons/svg/status.svg",
    "icons:/icons/svg/status-away.svg",
    "icons:/icons/svg/status-busy.svg",
    "icons:/icons/svg/network-status-offline.svg",
    "icons:/icons/svg/status-offline.svg",
    "icons:/icons/svg/arrow-circle-315.svg",
    "icons:/icons/svg/document-task.svg",
    "icons:/icons/svg/edit-image-center.svg",
    "icons:/icons/svg/arrow-circle-315.svg",
    "icons:/icons/svg/edit-signiture.svg",
    "icons:/icons/svg/trigger-index.svg",
    "icons:/icons/svg/image--arrow.svg",
};

QImage render(const QByteArray& bytes, const QSize& size) {
  QBuffer in;
  in.setData(bytes);
  QImageReader reader(&in);
  if (size.isValid()) reader.setScaledSize(size);
  return reader.read();
}

void log_refused(const QString& path) {
  string_t text;
  string_init(text);
  string_from_qstring(text, path);
  log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "unable to use icon, using the built-in one: %s", string_cstr(text));
  string_free(text);
}

// A picture the data folder offers in place of a built-in one: read bounded and
// drawn once at the sizes the window uses, never again at paint time (a large
// drawing re-rendered by every table row kept the program busy for a minute).
bool load_override(const QString& path, appiconentry_t& entry) {
  string_t where;
  string_init(where);
  string_from_qstring(where, path);
  buffer_t bytes;
  buffer_init(bytes);
  bool ok = filesys_load_regular_str(where, FILE_OverrideMaxBytes, bytes);
  QByteArray data;
  if (ok) data = QByteArray(static_cast<const char*>(bytes.data), int(buffer_num_bytes(bytes)));
  buffer_free(bytes);
  string_free(where);
  QImage natural;
  if (ok) {
    QBuffer in;
    in.setData(data);
    QImageReader reader(&in);
    const QSize size = reader.size();
    ok = reader.canRead() && size.isValid() && !size.isEmpty();
    if (ok) natural = render(data, size.boundedTo(QSize(kIconMaxSide, kIconMaxSide)));
    ok = ok && !natural.isNull();
  }
  if (!ok) {
    log_refused(path);
    return false;
  }
  entry.pixmap = new QPixmap(QPixmap::fromImage(natural));
  entry.icon = new QIcon();
  for (int side : kIconSizes) entry.icon->addPixmap(QPixmap::fromImage(render(data, QSize(side, side))));
  return true;
}

}  // namespace

bool appicons_folder_usable(const QString& folder) {
  bool usable = true;
  int seen = 0;
  // Links are followed, as Qt follows them when it opens a picture; the iterator
  // enters each folder once, so a link back up ends instead of walking for ever.
  QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    string_t text;
    string_init(text);
    string_from_qstring(text, info.filePath());
    // A link to a large tree (the whole disk) would keep the start walking it.
    if (++seen > APPICONS_MaxFolderEntries) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "more than %d entries among the icons, stopped at: %s",
                 APPICONS_MaxFolderEntries, string_cstr(text));
      string_free(text);
      return false;
    }
    // isDir, isFile and size read what a link leads to.
    if (!info.isDir() && !(info.isFile() && info.size() <= qint64(FILE_OverrideMaxBytes))) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "icon is not a regular file of at most %llu bytes: %s",
                 (unsigned long long)FILE_OverrideMaxBytes, string_cstr(text));
      usable = false;
    }
    string_free(text);
  }
  return usable;
}

const char* appicon_file(u32 id) { return id < APPICON_Count ? kFiles[id] : nullptr; }

void appicons_init(appicons_t& icons) {
  for (appiconentry_t& e : icons.entries) e = appiconentry_t{nullptr, nullptr};
}

void appicons_load(appicons_t& icons) {
  const QStringList places = QDir::searchPaths(QStringLiteral("icons"));
  for (u32 id = 0; id < APPICON_Count; ++id) {
    appiconentry_t& entry = icons.entries[id];
    // The file below the "icons:" prefix, looked for in each place in turn.
    const QString relative = QString::fromLatin1(kFiles[id] + 6);
    for (const QString& place : places) {
      const QString file = place + relative;
      if (place == QStringLiteral(":")) break;
      if (QFileInfo::exists(file) && load_override(file, entry)) break;
    }
    if (entry.pixmap) continue;
    const QString builtin = QStringLiteral(":") + relative;
    entry.pixmap = new QPixmap(builtin);
    entry.icon = new QIcon(builtin);
  }
}

void appicons_release(appicons_t& icons) {
  for (appiconentry_t& e : icons.entries) {
    delete e.pixmap;
    delete e.icon;
    e = appiconentry_t{nullptr, nullptr};
  }
}

QPixmap* appicons_pixmap(const appicons_t& icons, u32 id) {
  return id < APPICON_Count ? icons.entries[id].pixmap : nullptr;
}

QIcon* appicons_icon(const appicons_t& icons, u32 id) { return id < APPICON_Count ? icons.entries[id].icon : nullptr; }

}  // namespace zu
