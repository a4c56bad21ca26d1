/*
 * Builds a dock's title row from left to right: an optional icon, the title label and two buttons,
 * all children of the frame and so freed with it. The float button goes through handleDock, while
 * the close button is wired straight to the dock.
 */
#include "gui/widget/widget_docktitle.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"

namespace zu {

DockTitle::DockTitle(QDockWidget* dock) : QFrame(dock), m_dock(dock) {
  setObjectName(QStringLiteral("dockTitle"));
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString title = dock ? dock->windowTitle() : QString();
  // Exactly this title, letter case included, carries the program's icon.
  if (title == QLatin1String("Camera Controls")) {
    QLabel* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("dockIcon"));
    QString file;
    icon->setPixmap(QPixmap(qstring_from_string(file, get_appinfo()->icon_svg)));
    icon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(icon);
  }
  QLabel* label = new QLabel(title, this);  // the title at construction; later changes are not followed
  label->setObjectName(QStringLiteral("dockTitle"));
  // The label takes the spare width, which keeps both buttons at the right end.
  label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  layout->addWidget(label);
  QToolButton* floatButton = new QToolButton(this);
  floatButton->setObjectName(QStringLiteral("buttonFloatDockWindow"));
  floatButton->setToolTip(QStringLiteral("Dock Window"));
  connect(floatButton, &QToolButton::clicked, this, &DockTitle::handleDock);
  layout->addWidget(floatButton);
  QToolButton* closeButton = new QToolButton(this);
  closeButton->setObjectName(QStringLiteral("buttonCloseDockWindow"));
  closeButton->setToolTip(QStringLiteral("Close Window"));
  // Without a dock the row is still built, with an empty title and buttons that do nothing.
  if (dock) connect(closeButton, &QToolButton::clicked, dock, &QDockWidget::close);
  layout->addWidget(closeButton);
}

void DockTitle::handleDock() {
  // The state is read at each click, so the toggle stays right after the user drags the dock
  // loose.
  if (m_dock) m_dock->setFloating(!m_dock->isFloating());
}

}  // namespace zu
