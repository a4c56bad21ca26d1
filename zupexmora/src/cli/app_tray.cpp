// The tray application. Where no display exists, or the one named does not open,
// it runs on Qt's offscreen platform and shows no tray; the tick and every store
// work the same.
#include "app_tray.h"

#include <clocale>
#include <cstdlib>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include "app_display.h"
#include "zu/app/app_api.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_resource.h"

namespace zu {
namespace {

// Without a display that opens Qt would abort; the offscreen platform needs none.
void choose_platform() {
  const displaystatus_t status = display_status();
  if (status == DISPLAYSTATUS_Available) return;
  // Unreachable is returned only when DISPLAY is set, so getenv cannot give null for the text
  // below. With no display named, the switch is silent.
  if (status == DISPLAYSTATUS_Unreachable)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "cannot open display \"%s\": running headless without it",
               std::getenv("DISPLAY"));
  // Qt reads this variable while the application object is constructed, so it must be set before
  // that. The 1 replaces a value already there, such as "xcb".
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

trayavailable_fn g_tray_available = nullptr;  // null: Qt's answer

}  // namespace

// QApplication keeps referring to argc and argv, so both must outlive this object. The timer has
// no parent; the destructor deletes it.
CLIApplication::CLIApplication(int& argc, char** argv, applogic_t& logic)
    : QApplication(argc, argv), logic_(logic), timer_(new QTimer()) {
  connect(this, &QCoreApplication::aboutToQuit, this, &CLIApplication::handleQuit);
  connect(timer_, &QTimer::timeout, this, &CLIApplication::handleUpdate);
}

CLIApplication::~CLIApplication() {
  // Repeats the work done on aboutToQuit, for an object destroyed without that signal. It uses
  // timer_, so it must come before the delete.
  handleQuit();
  delete timer_;
}

int CLIApplication::run() {
  buildTray();
  // A zero interval fires whenever the event loop has no other events waiting.
  timer_->start(0);
  return exec();
}

void CLIApplication::buildTray() {
  // Otherwise closing the last window would end an application meant to live on without one.
  setQuitOnLastWindowClosed(false);
  QAction* browse = new QAction(QStringLiteral("Browse Photos"), this);
  QAction* locate = new QAction(QStringLiteral("Locate Log File"), this);
  QAction* exit = new QAction(QStringLiteral("Exit"), this);
  connect(browse, &QAction::triggered, this, &CLIApplication::browsePhotos);
  connect(locate, &QAction::triggered, this, &CLIApplication::locateLog);
  connect(exit, &QAction::triggered, this, &QCoreApplication::quit);
  tray_ = tray_create(this, {browse, locate, nullptr, exit});
  // tray_ stays null when the desktop has no tray; the timer still drives the logic.
  if (tray_) connect(tray_, &QSystemTrayIcon::activated, this, &CLIApplication::handleTrayActivated);
}

void CLIApplication::handleUpdate() {
  // The 16 milliseconds are a constant, not the time measured since the last tick.
  const u32 bits = applogic_update(logic_, 16, TIMEUNIT_Milliseconds);
  // Tested first, so a tick that asks to exit does not start the command line's script.
  if (bits & LOGICUPDATE_ExitRequested) {
    QCoreApplication::quit();
    return;
  }
  if ((bits & LOGICUPDATE_FirstUpdate) && cmdline_run_script()) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "running script from command line: %s", cmdline_run_script());
    string_t path;
    string_init_const(path, cmdline_run_script());
    appcontext_t ctx;
    appcontext_acquire(ctx);
    appapi_run_script(*appcontext_api(ctx), path);
    string_free(path);
  }
}

void CLIApplication::handleTrayActivated(QSystemTrayIcon::ActivationReason reason) { tray_popup(tray_, reason); }
void CLIApplication::browsePhotos() { tray_browse_photos(); }
void CLIApplication::locateLog() { tray_locate_log(); }

void CLIApplication::handleQuit() {
  // Both callers reach this while the QApplication still exists: the signal during the loop, and
  // the destructor before its base is torn down.
  resource_purge_cache();
  timer_->stop();
}

bool tray_read_clipboard(string_t& out, void*) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  string_from_qstring(out, clipboard->text());
  return true;
}

void tray_set_available(trayavailable_fn available) { g_tray_available = available; }

QSystemTrayIcon* tray_create(QObject* owner, std::initializer_list<QAction*> entries) {
  // The function set by tray_set_available, if any, takes the place of Qt's answer.
  if (!(g_tray_available ? g_tray_available() : QSystemTrayIcon::isSystemTrayAvailable())) {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "no system tray: running without a tray icon");
    return nullptr;
  }
  const appinfo_t* info = get_appinfo();
  QString name, icon;
  qstring_from_string(name, info->display_name);
  QMenu* menu = new QMenu();
  // The label shows rich text, so the name is escaped: "A & B" becomes "A &amp; B" and is
  // displayed as written.
  QLabel* title = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
  title->setMargin(10);
  QWidgetAction* label = new QWidgetAction(owner);
  // The action takes ownership of the label, and owner in turn owns the action.
  label->setDefaultWidget(title);
  menu->addAction(label);
  menu->addSeparator();
  for (QAction* entry : entries) {
    if (entry) {
      menu->addAction(entry);
    } else {
      menu->addSeparator();
    }
  }
  QSystemTrayIcon* tray = new QSystemTrayIcon(QIcon(qstring_from_string(icon, info->icon_svg)), owner);
  tray->setToolTip(name);
  tray->setContextMenu(menu);
  // The menu has no parent: it goes with the icon.
  QObject::connect(tray, &QObject::destroyed, [menu] { delete menu; });
  tray->show();
  return tray;
}

void tray_popup(QSystemTrayIcon* tray, QSystemTrayIcon::ActivationReason reason) {
  // The null test covers a desktop without a tray, where tray_create returned nothing.
  if (tray && reason == QSystemTrayIcon::Trigger && tray->contextMenu()) tray->contextMenu()->popup(QCursor::pos());
}

void tray_browse_photos() {
  const path_t& folder = app_options().photoPath;
  if (!filesys_exists(folder)) filesys_mkdir(folder);
  shell_open_path(folder);
}

void tray_locate_log() {
  // Flushed first, so the file the user is about to open holds the latest lines.
  log_flush();
  shell_open_path(context_data_folder());
}

int tray_run(applogic_t& logic) {
  // Must precede the constructor below, which is where Qt picks its platform.
  choose_platform();
  CLIApplication* app = new CLIApplication(*cmdline_argc(), cmdline_argv(), logic);
  // The C locale keeps the decimal point in C number formatting and parsing: 1.5 is not written as
  // "1,5".
  std::setlocale(LC_ALL, "C");  // Qt took the environment's locale
  applogic_set_clipboard(logic, tray_read_clipboard, nullptr);
  const int result = app->run();
  // The reader depends on Qt's clipboard, so the logic lets go of it before the application is
  // deleted.
  applogic_set_clipboard(logic, nullptr, nullptr);
  delete app;
  return result;
}

}  // namespace zu
