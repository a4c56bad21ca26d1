#include "gui/widget/widget_main.h"

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/gui_application.h"
#include "gui/widget/widget_barcodedb.h"
#include "gui/widget/widget_cameradb.h"
#include "gui/widget/widget_display.h"
#include "gui/widget/widget_nodedb.h"
#include "gui/widget/widget_photodb.h"
#include "gui/widget/widget_statusbar.h"
#include "ui_widget_main.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

namespace zu {

namespace {

QVBoxLayout* tight_layout(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

MainWidget::MainWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::MainWidget) {
  m_ui->setupUi(this);
  m_tabs = m_ui->tabs;
  QWidget* pages[PAGE_Count] = {m_ui->tab_Display, m_ui->tab_Photos, m_ui->tab_Cameras, m_ui->tab_Barcodes,
                                m_ui->tab_Network};
  // A page taken out of the tabs comes back with the icon and text it had.
  QIcon icons[PAGE_Count];
  QString texts[PAGE_Count];
  for (int page = 0; page < PAGE_Count; page++) {
    m_pages[page] = pages[page];
    icons[page] = m_tabs->tabIcon(page);
    texts[page] = m_tabs->tabText(page);
  }
  m_tabs->setCurrentIndex(0);
  m_status = new StatusBarWidget(m_tabs);
  m_tabs->setCornerWidget(m_status, Qt::TopRightCorner);
  m_tabs->tabBar()->setExpanding(false);
  m_tabs->setUsesScrollButtons(false);
  // A display draws through the windowed application's GPU context: none without it.
  if (app_options().enablePhotoDisplay && GUIApplication::running()) m_display = new DisplayWidget(this);
  for (int page = 0; page < PAGE_Count; page++) showPage(page, page != PAGE_Barcodes, icons[page], texts[page]);
}

MainWidget::~MainWidget() { delete m_ui; }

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
      case PAGE_Photos:
        content = new PhotoDBWidget(this);
        break;
      case PAGE_Cameras:
        content = new CameraDBWidget(this);
        break;
      case PAGE_Barcodes:
        content = new BarcodeDBWidget(this);
        break;
      case PAGE_Network:
        content = new NodeDBWidget(this);
        break;
      default:
        break;
    }
    // The tables' tool rows and the node page's settings are wider and taller
    // than a small window's centre: they scroll there instead of forcing the
    // whole window (and its docks) to grow. The display fills its page.
    if (content && page == PAGE_Display) {
      layout->addWidget(content);
    } else if (content) {
      auto* scroll = new QScrollArea(widget);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setWidget(content);
      layout->addWidget(scroll);
    }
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
