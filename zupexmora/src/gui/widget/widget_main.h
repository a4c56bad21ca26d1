#pragma once
// The main window's central area: the work areas as tabs (Capture, Photos,
// Cameras, Network). A page's content is made on its first show; a hidden page
// keeps what it holds. The Capture page stays empty while there is no display.
#include <QWidget>

#include "gui/gui_metatypes.h"

class QTabWidget;

namespace Ui {
class MainWidget;
}

namespace zu {

class DisplayWidget;
class StatusBarWidget;

class MainWidget : public QWidget {
  Q_OBJECT

 public:
  explicit MainWidget(QWidget* parent = nullptr);
  ~MainWidget() override;

  QTabWidget* tabs() const { return m_tabs; }
  StatusBarWidget* statusBar() const { return m_status; }
  // The photo display, or null while it is not shown.
  DisplayWidget* displayWidget() const { return m_display; }

 public Q_SLOTS:
  void handleViewPhoto(zu::gridphoto_t* photo);
  void handleResetLayout();

 private:
  enum page_t { PAGE_Display, PAGE_Photos, PAGE_Cameras, PAGE_Barcodes, PAGE_Network, PAGE_Count };
  void showPage(int page, bool show, const QIcon& icon, const QString& text);

  Ui::MainWidget* m_ui;
  QTabWidget* m_tabs = nullptr;
  QWidget* m_pages[PAGE_Count] = {};
  DisplayWidget* m_display = nullptr;
  StatusBarWidget* m_status = nullptr;
};

}  // namespace zu
