// The icon registry: one pixmap and one icon per entry, loaded once per windowed
// run. Five files serve two entries each; every entry still loads its own.
#include "zu/app/app_icons.h"

#include <QIcon>
#include <QPixmap>

namespace zu {
namespace {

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

}  // namespace

const char* appicon_file(u32 id) { return id < APPICON_Count ? kFiles[id] : nullptr; }

void appicons_init(appicons_t& icons) {
  for (appiconentry_t& e : icons.entries) e = appiconentry_t{nullptr, nullptr};
}

void appicons_load(appicons_t& icons) {
  for (u32 id = 0; id < APPICON_Count; ++id) {
    const QString file = QString::fromLatin1(kFiles[id]);
    icons.entries[id].pixmap = new QPixmap(file);
    icons.entries[id].icon = new QIcon(file);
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
