// The script panel: load, run, stop and the run status.
#include "gui/widget/widget_scriptcontrols.h"

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/widget/widget_scriptparameter.h"
#include "gui/widget/widget_scriptui.h"
#include "ui_widget_scriptcontrols.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_python.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// Indexed by scriptstatus_t, so the rows must keep the enum's order. The two flags enable Run and
// Stop: status 2, Running, allows Stop alone, and Stopping allows neither.
constexpr scriptstatusview_t kStatusViews[SCRIPTSTATUS_Count] = {
    {"No script loaded", "#ffffff", false, false}, {"Ready", "#00ff00", true, false},
    {"Running...", "#ffff00", false, true},        {"Stopping...", "#f48120", false, false},
    {"Finished", "#00ff00", true, false},          {"Error", "#f48120", true, false},
};

// The length passed on is in UTF-8 bytes, not characters: "é" counts as 2.
void append(stringarray_t& array, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  string_t s;
  string_init_const_n(s, utf8.constData(), u64(utf8.size()));
  stringarray_append(array, s);
  string_free(s);
}

}  // namespace

const scriptstatusview_t& scriptstatus_view(scriptstatus_t status) {
  // A status outside the table is shown as Error instead of reading past its end.
  return kStatusViews[status < SCRIPTSTATUS_Count ? status : SCRIPTSTATUS_Error];
}

ScriptControls::ScriptControls(QWidget* parent) : QWidget(parent), m_ui(new Ui::ScriptControls) {
  // Writer and node are set up first because a run started from this panel sends through both. The
  // node gets `this` as context, which handleMessage() casts back.
  msgwriter_init(m_writer);
  msgnode_init(m_node);
  msgnode_set_name(m_node.id, ZU_STR("scriptwidget"));
  msgnode_attach(m_node, &ScriptControls::handleMessage, this);

  m_ui->setupUi(this);
  m_parameters = new ScriptUIWidget(this);
  // takeWidget() hands over the form's placeholder, so it must be deleted here. The scroll area
  // then owns the parameter panel.
  delete m_ui->scrollArea->takeWidget();
  m_ui->scrollArea->setWidget(m_parameters);

  GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);
  connect(m_ui->buttonRunScript, &QPushButton::clicked, this, &ScriptControls::runScript);
  connect(m_ui->buttonStopScript, &QPushButton::clicked, this, &ScriptControls::stopScript);
  if (app) connect(app, &GUIApplication::photoTaken, this, &ScriptControls::handlePhotoTaken);
  connect(m_parameters, &ScriptUIWidget::runAction, this, &ScriptControls::actionTriggered);
  if (app) connect(app, &GUIApplication::appStart, this, &ScriptControls::autorunScript);
  connect(m_ui->buttonLoadScript, &QPushButton::clicked, this, &ScriptControls::promptForScript);

  m_ui->labelName->setText(QString());
  showStatus(SCRIPTSTATUS_NoScript);
  m_ui->checkboxAutoRun->setChecked(false);
  m_ui->checkboxAutoRun->hide();
  // Comes last because reloadScript() fills the labels and the check box and sets the status,
  // replacing the empty defaults just given.
  if (app_options().autoLoadScript) reloadScript();
}

ScriptControls::~ScriptControls() {
  delete m_ui;
  // The node's handler context is this panel, so it has to be detached before the panel's memory
  // goes, and before the node is freed.
  msgnode_detach(m_node);
  msgnode_free(m_node);
  msgwriter_free(m_writer);
}

void ScriptControls::showStatus(scriptstatus_t status) {
  const scriptstatusview_t& view = scriptstatus_view(status);
  m_status = status;
  m_ui->labelStatus->setText(QString::fromLatin1(view.text));
  m_ui->labelStatus->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(view.colour)));
  m_ui->buttonRunScript->setEnabled(view.run_enabled);
  m_ui->buttonStopScript->setEnabled(view.stop_enabled);
}

void ScriptControls::reloadScript() {
  const pathparts_t& script = app_options().scriptFile;
  // The parse result is kept because executeScript() does nothing unless it is true.
  m_runnable = m_parameters->parseScript(script);
  QString name = m_parameters->name();
  // A script that gives no name of its own is shown under its file's name.
  if (name.isEmpty()) qstring_from_string(name, script.name);
  m_ui->labelName->setText(name);
  m_ui->labelDescription->setText(m_parameters->description());
  m_ui->labelDescription->setVisible(!m_parameters->description().isEmpty());
  // For an autorun script the box appears checked and the user may clear it. For other scripts it
  // is hidden and unchecked, which also makes handlePhotoTaken() ignore new photos.
  m_ui->checkboxAutoRun->setChecked(m_parameters->isAutorun());
  m_ui->checkboxAutoRun->setVisible(m_parameters->isAutorun());
  showStatus(SCRIPTSTATUS_Ready);
}

void ScriptControls::loadScript(const QString& filename) {
  // The option is written first because reloadScript() reads the file from there, and
  // executeScript() later sends the same path.
  pathparts_from_qstring(app_options().scriptFile, filename);
  reloadScript();
}

void ScriptControls::promptForScript() {
  // A native file dialog can change the process's current directory, so it is saved here and put
  // back at the end, also after a cancel.
  const QString cwd = QDir::currentPath();
  const appoptions_t& options = app_options();
  QString folder;
  // The dialog opens in the current script's folder, or in the photo folder if that one does not
  // exist.
  if (!filesys_exists(options.scriptFile.directory)) qstring_from_path(folder, options.photoPath);
  else qstring_from_path(folder, options.scriptFile.directory);
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open Script"), folder,
                                                    QStringLiteral("Python Files (*.py);;All Files (*.*)"));
  if (!file.isEmpty()) loadScript(file);
  QDir::setCurrent(cwd);
}

void ScriptControls::autorunScript() {
  const char* path = cmdline_run_script();
  if (!path) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "running script from command line: %s", path);
  if (!QFileInfo::exists(QString::fromUtf8(path))) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "script file does not exist: %s", path);
    return;
  }
  loadScript(QString::fromUtf8(path));
  // The dock around the panel, however deep (its scroll area lies between).
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (qobject_cast<QDockWidget*>(p)) {
      p->show();
      break;
    }
  }
  show();
  // Must follow loadScript(), which sets m_runnable; if the parse failed, this call starts
  // nothing.
  runScript();
}

// The photo a run is for: only one selected on its own counts.
gridphoto_t* ScriptControls::selectedPhoto() const {
  GUIApplication* app = GUIApplication::running();
  if (!zu_ASSERT(app != nullptr) || !app->actions()) return nullptr;
  const photoselection_t& selection = app->actions()->photoSelection();
  return selection.mode == PHOTOSELECTION_Single ? selection.photo : nullptr;
}

void ScriptControls::runScript() { executeScript(QString(), selectedPhoto()); }

void ScriptControls::actionTriggered(const QString& name) { executeScript(name, selectedPhoto()); }

void ScriptControls::handlePhotoTaken(gridphoto_t* photo) {
  // A photo whose origin is "api" starts no run, even with the box checked.
  if (!photo || !m_ui->checkboxAutoRun->isChecked() || string_eq(photo->photo.origin, ZU_STR("api"))) return;
  executeScript(QString(), photo);
}

void ScriptControls::executeScript(const QString& name, gridphoto_t* photo) {
  if (!m_runnable) return;
  stringarray_t argv, locals;
  stringarray_init(argv);
  stringarray_init(locals);
  // The action name comes before the photo key. An action with one photo selected gives two
  // entries, a plain run without a photo gives none.
  if (!name.isEmpty()) append(argv, name);
  if (photo) stringarray_append(argv, photo->photo.key);
  for (const ScriptParameterWidget* p : m_parameters->parameters()) {
    // A disabled parameter is skipped whole, name and value, so the list keeps its pairs: two
    // enabled parameters and one disabled give 4 strings.
    if (!p->isParameterEnabled()) continue;
    if (!zu_ASSERT(!p->name().isEmpty())) continue;
    append(locals, p->name());
    append(locals, p->value());
  }
  sendRunScript(app_options().scriptFile.path, argv, locals);
  stringarray_free(locals);
  stringarray_free(argv);
}

void ScriptControls::sendRunScript(const string_t& path, const stringarray_t& argv, const stringarray_t& locals) {
  zu_ASSERT(m_runnable);
  zu_ASSERT(stringarray_size(locals) % 2 == 0);
  appcontext_t ctx;
  // The context is held just long enough to get the worker's node and is released before the
  // message is built.
  appcontext_acquire(ctx);
  msgnode_t* worker = applogic_start_python_thread(*appcontext_logic(ctx));
  appcontext_release(ctx);
  // The lock covers the whole build and the send, and is released whether or not they succeed.
  msgwriter_lock(m_writer);
  msg_t* request = nullptr;
  // The first step that fails ends the chain, so a request goes out only when it is complete. On
  // failure the panel keeps the status it had.
  const bool ok = worker && msgwriter_push(m_writer, APPMSG_RunScript, MSGDATATYPE_Object) &&
                  msgwriter_add_str(m_writer, APPFIELD_Script, path) &&
                  msgwriter_add_astr(m_writer, APPFIELD_Argv, argv) &&
                  msgwriter_add_astr(m_writer, APPFIELD_Locals, locals) && msgwriter_pop(m_writer, &request) &&
                  msgnode_send_request(m_node, worker->id, 0, request);
  msgwriter_unlock(m_writer);
  if (ok) {
    showStatus(SCRIPTSTATUS_Running);
  } else {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to start script execution");
  }
}

void ScriptControls::handleMessage(msgnode_t*, const msg_t* msg, void* userctx) {
  static_cast<ScriptControls*>(userctx)->handleReply(msg);
}

void ScriptControls::handleReply(const msg_t* msg) {
  // Anything but a RunScript answer is a fault; it ends the run shown as failed.
  const bool ours = zu_ASSERT(msg != nullptr) && zu_ASSERT(msg_id(msg) == APPMSG_RunScript);
  // The checks short-circuit, so a null message is never asked for its id, nor a foreign one for
  // its nack flag. A reply that arrives while Stopping is shown also moves the panel on to
  // Finished or Error.
  showStatus(ours && !msg_is_nack(msg) ? SCRIPTSTATUS_Finished : SCRIPTSTATUS_Error);
}

void ScriptControls::stopScript() {
  pythoninterp_t interp;
  if (pythoninterp_is_initialised() && pythoninterp_acquire(interp)) pythoninterp_stop(interp);
  // The run is not over yet. Both buttons stay off until another status is shown, normally by
  // handleReply() when the run's reply comes in.
  showStatus(SCRIPTSTATUS_Stopping);
}

}  // namespace zu
