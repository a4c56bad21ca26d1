// The windowed application: its run, tick, tray, screen-saver wake and shutdown.
#include "gui/gui_application.h"

#include <clocale>
#include <cstdlib>

#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPalette>

#include "app_display.h"
#include "app_tray.h"
#include "gui/dialog/dialog_error.h"
#include "gui/dialog/dialog_warning.h"
#include "gui/gui_actions.h"
#include "gui/gui_mainwindow.h"
#include "gui/gui_stylesheet.h"
#include "gui/model/model_registry.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/core/core_log.h"
#include "zu/core/core_resource.h"

static void gui_register_resources() {
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(images);
}

namespace zu {
namespace {

// The change bits that become signals, in the order they are emitted.
struct changesignal_t {
  u32 bit;
  void (GUIApplication::*signal)();
};
constexpr changesignal_t kChangeSignals[] = {
    {LOGICUPDATE_OptionsChanged, &GUIApplication::optionsChanged},
    {LOGICUPDATE_NumberingChanged, &GUIApplication::numberingChanged},
    {LOGICUPDATE_NetworkChanged, &GUIApplication::networkChanged},
    {LOGICUPDATE_CamerasChanged, &GUIApplication::camerasChanged},
    {LOGICUPDATE_NodesChanged, &GUIApplication::nodesChanged},
    {LOGICUPDATE_BandwidthChanged, &GUIApplication::bandwidthChanged},
    {LOGICUPDATE_TransfersChanged, &GUIApplication::transfersChanged},
};

void system_beep() { QApplication::beep(); }

// Photo textures are decoded on the image thread, started by the first request.
u32 image_node(void* userctx) {
  msgnode_t* node = applogic_start_image_thread(*static_cast<applogic_t*>(userctx));
  return node ? node->id : 0;
}

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

GUIApplication* to_app(void* userctx) { return static_cast<GUIApplication*>(userctx); }

}  // namespace

GUIApplication::GUIApplication(int& argc, char** argv, applogic_t& logic)
    : QApplication(argc, argv), m_logic(logic), m_tick(applogic_update), m_beep(system_beep) {
  gui_register_metatypes();
  gpu_init(m_gpu);
  gputracker_set_image_node(m_gpu.tracker, image_node, &m_logic);
  gpu_set_global(&m_gpu);
  m_actions = std::make_unique<Actions>();
  m_commands = m_actions.get();
  connect(this, &QCoreApplication::aboutToQuit, this, &GUIApplication::handleQuit);
  connect(&m_timer, &QTimer::timeout, this, &GUIApplication::handleUpdate);
  connect(this, &QGuiApplication::lastWindowClosed, this, &GUIApplication::handleLastWindowClosed);
  applogic_set_gui(m_logic, this);
  applogicfrontend_t hooks{};
  hooks.userctx = this;
  hooks.photo_taken = [](void* app, gridphoto_t* photo) { Q_EMIT to_app(app)->photoTaken(photo); };
  hooks.photo_updated = [](void* app, gridphoto_t*) { to_app(app)->wakeScreensaver(); };
  hooks.photo_saved = [](void* app, gridphoto_t* photo) { Q_EMIT to_app(app)->photoSaved(photo); };
  hooks.filename_invalid = [](void* app, gridphoto_t* photo) { Q_EMIT to_app(app)->filenameValidationFailed(photo); };
  applogic_set_frontend(m_logic, &hooks);
}

GUIApplication::~GUIApplication() {
  handleQuit();
  applogic_set_frontend(m_logic, nullptr);
  applogic_set_gui(m_logic, nullptr);
  gpu_free(m_gpu);
}

BarcodeGridModel* GUIApplication::barcodeGridModel() const { return gui_models().barcodes; }
CameraGridModel* GUIApplication::cameraGridModel() const { return gui_models().cameras; }
NodeGridModel* GUIApplication::nodeGridModel() const { return gui_models().nodes; }
PhotoGridModel* GUIApplication::photoGridModel() const { return gui_models().photos; }
CameraGroupsModel* GUIApplication::cameraGroupsModel() const { return gui_models().groups; }

GUIApplication* GUIApplication::running() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  GUIApplication* app = applogic_gui(*appcontext_logic(ctx));
  appcontext_release(ctx);
  return app;
}

int GUIApplication::run() {
  const appoptions_t& options = app_options();
  stylesheet_apply();
  QPalette palette = QGuiApplication::palette();
  palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(QColor(0, 0, 0, 0), Qt::SolidPattern));
  palette.setBrush(QPalette::All, QPalette::Link, QBrush(QColor(180, 180, 255), Qt::SolidPattern));
  palette.setBrush(QPalette::All, QPalette::LinkVisited, QBrush(QColor(180, 180, 255), Qt::SolidPattern));
  QApplication::setPalette(palette);
  if (!buildInterface()) {
    log_flush();
    ErrorDialog dialog(nullptr);
    dialog.exec();
    return 1;
  }
  buildTray();
  listenForRaise();
  installEventFilter(this);
  m_timer.start(kTickIntervalMs);
  if (options.startMinimised || cmdline_is_minimised()) {
    m_window->hide();
  } else {
    m_window->show();
  }
  Q_EMIT appStart();
  const int result = exec();
  if (result != 0) {
    log_flush();
    ErrorDialog dialog(nullptr);
    dialog.exec();
  }
  return result;
}

bool GUIApplication::buildInterface() {
  // The main window's tables and panels read the models, so they come first.
  gui_models_create();
  m_window = new MainWindow(nullptr);
  m_warningDialog = new WarningDialog(nullptr);
  return true;
}

void GUIApplication::buildTray() {
  setQuitOnLastWindowClosed(false);  // closing the window does not end the program
  QAction* show = new QAction(QStringLiteral("Show Window"), this);
  QAction* locate = new QAction(QStringLiteral("Locate Log File"), this);
  QAction* exit = new QAction(QStringLiteral("Exit"), this);
  connect(show, &QAction::triggered, this, &GUIApplication::showWindow);
  connect(locate, &QAction::triggered, this, &GUIApplication::locateLog);
  connect(exit, &QAction::triggered, this, &QCoreApplication::quit);
  // "Browse Photos" goes to the commands object's photoBrowse, which opens the
  // selected photo's folder or the photo folder.
  QAction* browse = nullptr;
  if (m_commands && m_commands->metaObject()->indexOfSlot("photoBrowse()") >= 0) {
    browse = new QAction(QStringLiteral("Browse Photos"), this);
    connect(browse, SIGNAL(triggered()), m_commands, SLOT(photoBrowse()));
  }
  if (browse) {
    m_trayIcon = tray_create(this, {show, browse, locate, nullptr, exit});
  } else {
    m_trayIcon = tray_create(this, {show, locate, nullptr, exit});
  }
  if (m_trayIcon) connect(m_trayIcon, &QSystemTrayIcon::activated, this, &GUIApplication::handleTrayActivated);
}

void GUIApplication::listenForRaise() {
  // Only the copy holding the instance lock may take over the socket.
  if (!instance_held() || m_instance.server) return;
  auto raise = [](void* app) { static_cast<GUIApplication*>(app)->showWindow(); };
  if (!instance_listen(m_instance, raise, this)) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, "cannot listen for a second start: it will not raise this window");
    return;
  }
  instance_watch(m_instance);
}

void GUIApplication::handleUpdate() {
  u32 bits = 0;
  // The interval changes only when the option did, taking effect from the next tick.
  if (app_options().networkPriorityMode) {
    bits = m_tick(m_logic, kPriorityBudgetMs, TIMEUNIT_Milliseconds);
    if (m_timer.interval() != 0) m_timer.setInterval(0);
  } else {
    bits = m_tick(m_logic, 0, TIMEUNIT_Zero);
    if (m_timer.interval() != kTickIntervalMs) m_timer.setInterval(kTickIntervalMs);
  }
  applyChangeBits(bits);
}

void GUIApplication::applyChangeBits(u32 bits) {
  if (bits & LOGICUPDATE_ExitRequested) {
    QCoreApplication::quit();
    return;
  }
  const appoptions_t& options = app_options();
  if (bits & LOGICUPDATE_FirstUpdate) {
    appcontext_t ctx;
    appcontext_acquire(ctx);
    const appinfo_t* info = get_appinfo();
    updater_start(*appcontext_updater(ctx), options.checkForUpdates, info->update_public_key, info->update_feed_url);
    appcontext_release(ctx);
  }
  for (const changesignal_t& c : kChangeSignals)
    if (bits & c.bit) Q_EMIT(this->*c.signal)();
  if (bits & LOGICUPDATE_CameraLost) {
    playCameraLostSound();
    if (options.showCameraLostPopup && m_warningDialog && !cmdline_is_lightroom()) {
      m_warningDialog->show();
      QApplication::alert(m_warningDialog, 0);
    }
  }
  Q_EMIT tickBegin();
  Q_EMIT tick();
  Q_EMIT tickEnd();
}

void GUIApplication::locateLog() { tray_locate_log(); }

void GUIApplication::handleQuit() {
  resource_purge_cache();
  instance_close(m_instance);
  if (m_window) {
    // A signal or the tray's Exit ends the program without closing the window:
    // its layout is kept here too, not only when the window itself is closed.
    m_window->saveLayout();
    Q_EMIT m_window->closeDialogs();
  }
  delete m_warningDialog;
  delete m_window;
  m_warningDialog = nullptr;
  m_window = nullptr;
  gui_models_free();
  m_timer.stop();
}

void GUIApplication::playCameraLostSound() { m_beep(); }

// Honours the option, which the wake would otherwise ignore on every photo. The
// question is asked without waiting, one at a time: photo changes come often and
// the main thread must not stall on a slow service.
void GUIApplication::wakeScreensaver() {
  if (!app_options().wakeScreenSaver || m_screensaverAbsent || m_screensaverAsking) return;
  QDBusConnection bus = m_screensaverBus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_screensaverBus);
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kSaverService)) {
    m_screensaverAbsent = true;
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "no screen saver service: the screen is not woken for new photos");
    return;
  }
  m_screensaverAsking = true;
  QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("GetActive"))),
      this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher* call) {
    m_screensaverAsking = false;
    const QDBusPendingReply<bool> active = *call;
    call->deleteLater();
    if (!active.isValid() || !active.value()) return;
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "waking up from screen saver");
    QDBusConnection(bus).call(
        QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("SimulateUserActivity")),
        QDBus::NoBlock);
  });
}

void GUIApplication::handleTrayActivated(QSystemTrayIcon::ActivationReason reason) { tray_popup(m_trayIcon, reason); }

void GUIApplication::handleLastWindowClosed() {}

void GUIApplication::showWindow() {
  if (!m_window) return;
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

// The combo box never sees the wheel; as the event stays unaccepted, Qt offers it
// to the box's parents, so a scrolling panel scrolls.
bool GUIApplication::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Wheel && object->inherits("QComboBox")) {
    event->ignore();
    return true;
  }
  return QApplication::eventFilter(object, event);
}

int gui_run(applogic_t& logic) {
  // Qt would abort the process without a display that opens (and a crash report
  // would say it crashed); the shutdown still runs this way.
  switch (display_status()) {
    case DISPLAYSTATUS_Absent:
      log_cstr(LOGLEVEL_Error, LOGCATEGORY_App,
               "no display to open the window on: run with --cli for the headless application");
      return 1;
    case DISPLAYSTATUS_Unreachable:
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App,
                 "cannot open display \"%s\": run with --cli for the headless application, or tools/run.sh --xvfb "
                 "for the window on a virtual display",
                 std::getenv("DISPLAY"));
      return 1;
    case DISPLAYSTATUS_Available:
      break;
  }
  GUIApplication* app = new GUIApplication(*cmdline_argc(), cmdline_argv(), logic);
  std::setlocale(LC_ALL, "C");  // Qt took the environment's locale
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appicons_t& icons = *appcontext_icons(ctx);
  appicons_load(icons);
  applogic_set_clipboard(logic, tray_read_clipboard, nullptr);
  applogic_start_image_thread(logic);
  const int result = app->run();
  applogic_set_clipboard(logic, nullptr, nullptr);
  delete app;
  updater_cleanup(*appcontext_updater(ctx));
  appicons_release(icons);
  appcontext_release(ctx);
  return result;
}

void gui_resources_init() { gui_register_resources(); }

}  // namespace zu
