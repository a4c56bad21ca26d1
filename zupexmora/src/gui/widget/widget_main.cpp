#include "gui/widget/widget_main.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

#include "gui/gui_application.h"
#include "gui/widget/widget_cameradb.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_statusbar.h"

namespace zu {

namespace {

struct pagedef_t {
  const char* name;
  const char* text;
  const char* icon;
  bool shown;
};

const pagedef_t PAGES[] = {
    {"tab_Display", "Capture", ":/icons/svg/monitor.svg", true},
    {"tab_Photos", "Photos", ":/icons/svg/images.svg", true},
    {"tab_Cameras", "Cameras", ":/icons/svg/camera.svg", true},
    {"tab_Barcodes", "Barcodes", ":/icons/svg/barcode-2d.svg", false},
    {"tab_Network", "Network", ":/icons/svg/computer-network.svg", true},
};

QVBoxLayout* tight_layout(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

MainWidget::MainWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWidget"));
  resize(674, 405);
  QVBoxLayout* layout = tight_layout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("tabs"));
  layout->addWidget(m_tabs);
  for (int page = 0; page < PAGE_Count; page++) {
    m_pages[page] = new QWidget(m_tabs);
    m_pages[page]->setObjectName(QString::fromLatin1(PAGES[page].name));
    m_tabs->addTab(m_pages[page], QIcon(QString::fromLatin1(PAGES[page].icon)), QString::fromLatin1(PAGES[page].text));
  }
  m_tabs->setCurrentIndex(0);
  m_status = new StatusBarWidget(m_tabs);
  m_tabs->setCornerWidget(m_status, Qt::TopRightCorner);
  m_tabs->tabBar()->setExpanding(false);
  m_tabs->setUsesScrollButtons(false);
  // A display draws through the windowed application's GPU context: none without it.
  if (app_options().enablePhotoDisplay && GUIApplication::running()) m_display = new DisplayWidget(this);
  for (int page = 0; page < PAGE_Count; page++)
    showPage(page, PAGES[page].shown, QIcon(QString::fromLatin1(PAGES[page].icon)),
             QString::fromLatin1(PAGES[page].text));
}

void MainWidget::showPage(int page, bool show, const QIcon& icon, const QString& text) {
  QWidget* widget = m_pages[page];
  int index = m_tabs->indexOf(widget);
  if (!show) {
    if (index >= 0) m_tabs->removeTab(index);
    return;
  }
  if (!widget->layout()) {
    QVBoxLayout* layout = tight_layout(widget);
    QWidget* content = nullptr;
    switch (page) {
      case PAGE_Display:
        content = m_display;
        break;
      case PAGE_Cameras:
        content = new CameraDBWidget(this);
        break;
      default:
        break;  // the photo, barcode and node tables join here
    }
    if (content) layout->addWidget(content);
  }
  if (index < 0) m_tabs->addTab(widget, icon, text);
}

void MainWidget::handleViewPhoto(gridphoto_t* photo) {
  if (!m_display || !photo || !photo->photo.is_image) return;
  m_tabs->setCurrentIndex(PAGE_Display);
  m_display->handleViewPhoto(photo);
}

void MainWidget::handleResetLayout() {
  if (m_display) m_display->handleResetLayout();
}

}  // namespace zu
