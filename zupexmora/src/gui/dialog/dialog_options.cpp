/*
 * Edits the application's options through tables that pair a form control with a member of the
 * options record. fill() copies the record into the controls and write() copies them back, both
 * walking the same tables. show() loads the live record; Apply writes, saves and applies it;
 * accept() closes only if the save worked. Reset alone changes the live record before Apply. The
 * remaining handlers keep dependent parts in step: the editor field, the filename preview, the
 * validation status and the endpoint warnings.
 */
#include "gui/dialog/dialog_options.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSignalBlocker>

#include "gui/dialog/dialog_options_samples.h"
#include "gui/dialog/dialog_programfilter.h"
#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_text.h"
#include "ui_dialog_options.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_lrplugin.h"
#include "zu/app/app_qt.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_scope.h"

namespace zu {
namespace {

using U = Ui::OptionsDialog;
using O = appoptions_t;

// The controls and the options they edit. The custom-editor radio pair, the
// combo boxes and the download folder have rules of their own below.
struct textfield_t {
  // Both members are pointers to members, so a row names a place in any form and any record. For
  // the first row, m_ui->*f.control is m_ui->text_customEditor and to.*f.option is
  // to.customEditor. A new text option needs just a row here to be filled and written back.
  QLineEdit* U::*control;
  string_t O::*option;
};
constexpr textfield_t kTexts[] = {
    {&U::text_customEditor, &O::customEditor},
    {&U::text_filenameExpression, &O::filenameExpression},
    {&U::text_applicationName, &O::applicationName},
    {&U::text_barcodeCameraFilter, &O::barcodeCameraFilter},
    {&U::text_apiPublisherEndpoint, &O::apiPublisherEndpoint},
    {&U::text_apiServerEndpoint, &O::apiServerEndpoint},
    {&U::text_lightroomPublisherEndpoint, &O::lightroomPublisherEndpoint},
    {&U::text_lightroomServerEndpoint, &O::lightroomServerEndpoint},
    {&U::text_filenameValidation, &O::filenameValidation},
};

// The same pairing for check boxes and boolean options.
struct switch_t {
  QCheckBox* U::*control;
  bool O::*option;
};
// check_autoConnect is not here: a run started by the Lightroom plug-in leaves
// that switch to the plug-in.
constexpr switch_t kSwitches[] = {
    {&U::check_autoSynchroniseTime, &O::autoSynchroniseTime},
    {&U::check_autoLoadScript, &O::autoLoadScript},
    {&U::check_checkForUpdates, &O::checkForUpdates},
    {&U::check_enablePhotoDisplay, &O::enablePhotoDisplay},
    {&U::check_wakeScreenSaver, &O::wakeScreenSaver},
    {&U::check_persistPhotos, &O::persistPhotos},
    {&U::check_showMismatchWarning, &O::showMismatchWarning},
    {&U::check_showCameraLostPopup, &O::showCameraLostPopup},
    {&U::check_startMinimised, &O::startMinimised},
    {&U::check_confirmDeleteOperations, &O::confirmDeleteOperations},
    {&U::check_resetSequenceNum, &O::resetSequenceNum},
    {&U::check_resetSequenceNumOnEdit, &O::resetSequenceNumOnEdit},
    {&U::check_resetBatchNum, &O::resetBatchNum},
    {&U::check_resetBatchNumOnEdit, &O::resetBatchNumOnEdit},
    {&U::check_autofillSessionName, &O::autofillSessionName},
    {&U::check_autofillUniqueTag, &O::autofillUniqueTag},
    {&U::check_autoScanBarcode, &O::autoScanBarcode},
    {&U::check_addBarcodeToMetadata, &O::addBarcodeToMetadata},
    {&U::check_filterBarcodeScanning, &O::filterBarcodeScanning},
    {&U::check_enableAPI, &O::enableAPI},
    {&U::check_apiLiveviewConsumer, &O::apiLiveviewConsumer},
    {&U::check_enableLightroomPlugin, &O::enableLightroomPlugin},
    {&U::check_allowShutdownFromLightroom, &O::allowShutdownFromLightroom},
    {&U::check_validateFilenames, &O::validateFilenames},
};

// The stored text is the item's text, so the items are not translated.
struct choice_t {
  // `items` must end with a null pointer, as the constructor adds entries until it meets one.
  QComboBox* U::*control;
  string_t O::*option;
  const char* const* items;
};
// These texts are what the record stores. Rewording one makes options saved with the old wording
// match nothing in fill().
constexpr const char* kStorages[] = {"Disk", "Card", "Both", nullptr};
constexpr const char* kFocusModes[] = {"Not set", "AF Single", "AF Continuous", "AF Auto", "MF", nullptr};
constexpr choice_t kChoices[] = {
    {&U::combo_defaultStorage, &O::defaultStorage, kStorages},
    {&U::combo_defaultFocusMode, &O::defaultFocusMode, kFocusModes},
};

// The same pairing for spin boxes and whole numbers.
struct number_t {
  QSpinBox* U::*control;
  s32 O::*option;
};
constexpr number_t kNumbers[] = {
    {&U::spin_defaultLiveviewFPS, &O::defaultLiveviewFPS},
    {&U::spin_defaultVideoFPS, &O::defaultVideoFPS},
};

// The address is escaped once, and the result serves as both target and visible text.
QString link(const string_t& address) {
  const QString text = qtext(address).toHtmlEscaped();
  return QStringLiteral("<a href=\"%1\">%1</a>").arg(text);
}

// The pickers run with the working directory kept as it was.
class CurrentFolder {
 public:
  // Remembers the working directory on construction. The destructor puts it back, so a picker that
  // is cancelled or returns early restores it too.
  CurrentFolder() {
    path_init(m_folder);
    path_set_folder(m_folder, FOLDER_Current);
  }
  ~CurrentFolder() {
    // An empty path means there is no folder to return to, so the working directory is left alone.
    if (path_not_empty(m_folder)) filesys_set_current_dir(m_folder.path);
    path_free(m_folder);
  }
  // Not copyable, since two copies would both free the same path.
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  path_t m_folder;
};

// Where the editor picker opens: the stored editor's folder while it exists, else
// the programs folder.
QString editor_start_folder(const string_t& editor) {
  pathparts_scope parts;
  pathparts_set(parts.get(), editor);
  QString out;
  // The folder is tested, not the program: an editor that was removed still opens the picker where
  // it used to be.
  if (pathparts_not_empty(parts.get()) && filesys_exists_str(parts.get().directory.path))
    return qstring_from_path(out, parts.get().directory);
  path_t programs;
  path_init(programs);
  path_set_folder(programs, FOLDER_ProgramFiles);
  qstring_from_path(out, programs);
  path_free(programs);
  return out;
}

// Blocks until the operator closes the box.
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Close, parent);
  box.exec();
}

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : Dialog(parent, "Options"), m_ui(new Ui::OptionsDialog) {
  [[maybe_unused]] GUIApplication* app = GUIApplication::running();
  zu_ASSERT(app != nullptr);
  const appinfo_t* info = get_appinfo();
  m_ui->setupUi(this);
  setWindowTitle(tr("%1 Options").arg(qtext(info->display_name)));
  // Set only at construction; show() doesn't touch it, so a reopened dialog stays on the tab last
  // used.
  m_ui->tabs->setCurrentIndex(0);
  m_ui->label_DocsWebsite->setText(link(info->home_url));
  m_ui->label_46->setText(link(info->documentation_url));
  for (const choice_t& c : kChoices) {
    QComboBox* combo = m_ui->*c.control;
    // Drops whatever items the form came with, so the combo box offers exactly the texts that can
    // be stored.
    combo->clear();
    for (const char* const* item = c.items; *item; ++item) combo->addItem(QString::fromLatin1(*item));
    // The first item stands until fill() finds a stored text that matches another.
    combo->setCurrentIndex(0);
  }
  // Still filled and written back: their options pass through unchanged.
  for (QWidget* w : {static_cast<QWidget*>(m_ui->text_lightroomServerEndpoint),
                     static_cast<QWidget*>(m_ui->text_lightroomPublisherEndpoint),
                     static_cast<QWidget*>(m_ui->label_lightroomServerEndpoint),
                     static_cast<QWidget*>(m_ui->label_lightroomPublisherEndpoint),
                     static_cast<QWidget*>(m_ui->check_addBarcodeToMetadata)})
    w->hide();
  // fill() and write() make the same test, so in such a run the stored autoConnect value is
  // neither shown nor changed.
  if (cmdline_is_lightroom()) m_ui->check_autoConnect->setEnabled(false);
  // At least the form's size, and as tall as the tallest page needs at this
  // display's font. Not as wide as the hint: word-wrapped help texts ask for
  // more width than a small screen has.
  resize(size().expandedTo(QSize(minimumSizeHint().width(), sizeHint().height())));

  connect(m_ui->buttonResetOptions, &QPushButton::clicked, this, &OptionsDialog::handleReset);
  connect(m_ui->buttonApply, &QPushButton::clicked, this, &OptionsDialog::handleApply);
  connect(m_ui->buttonBrowsePhotoPath, &QPushButton::clicked, this, &OptionsDialog::handleBrowsePhotoPath);
  connect(m_ui->buttonBrowseCustomEditor, &QPushButton::clicked, this, &OptionsDialog::handleBrowseCustomEditor);
  connect(m_ui->check_useCustomEditor, &QRadioButton::toggled, this, &OptionsDialog::handleEditor);
  connect(m_ui->radioEditorDefault, &QRadioButton::toggled, this, &OptionsDialog::handleEditor);
  connect(m_ui->text_filenameExpression, &QLineEdit::textChanged, this, &OptionsDialog::handleFilenameExpression);
  connect(m_ui->text_filenameValidation, &QLineEdit::textChanged, this, &OptionsDialog::handleFilenameValidation);
  connect(m_ui->buttonInstallLightroomPlugin, &QPushButton::clicked, this,
          &OptionsDialog::handleInstallLightroomPlugin);
  connect(m_ui->check_filterBarcodeScanning, &QCheckBox::toggled, m_ui->text_barcodeCameraFilter,
          &QLineEdit::setEnabled);
  connect(m_ui->text_apiPublisherEndpoint, &QLineEdit::textChanged, this, &OptionsDialog::handleApiEndpoints);
  connect(m_ui->text_apiServerEndpoint, &QLineEdit::textChanged, this, &OptionsDialog::handleApiEndpoints);
}

OptionsDialog::~OptionsDialog() { delete m_ui; }

// Copies a record into the controls with the text fields' and check boxes' signals blocked.
// Otherwise a handler could run halfway: the filename preview also reads the application name,
// which is filled one row after the expression. The dependent parts are brought up to date
// together at the end. `text` is only a buffer, reused for each field.
void OptionsDialog::fill(const appoptions_t& from) {
  QString text;
  {
    const QSignalBlocker block(m_ui->text_photoPath);
    m_ui->text_photoPath->setText(qstring_from_path(text, from.photoPath));
  }
  for (const textfield_t& f : kTexts) {
    const QSignalBlocker block(m_ui->*f.control);
    (m_ui->*f.control)->setText(qstring_from_string(text, from.*f.option));
  }
  for (const switch_t& s : kSwitches) {
    const QSignalBlocker block(m_ui->*s.control);
    (m_ui->*s.control)->setChecked(from.*s.option);
  }
  if (!cmdline_is_lightroom()) {
    const QSignalBlocker block(m_ui->check_autoConnect);
    m_ui->check_autoConnect->setChecked(from.autoConnect);
  }
  {
    // An exclusive pair: the one to select is checked, which unchecks the other.
    const QSignalBlocker custom(m_ui->check_useCustomEditor), standard(m_ui->radioEditorDefault);
    (from.useCustomEditor ? m_ui->check_useCustomEditor : m_ui->radioEditorDefault)->setChecked(true);
  }
  for (const choice_t& c : kChoices) {
    // An unknown stored text gives -1 and leaves the selection as it is, so the next write()
    // replaces that text with the item shown.
    const int index = (m_ui->*c.control)->findText(qstring_from_string(text, from.*c.option));
    if (index >= 0) (m_ui->*c.control)->setCurrentIndex(index);
  }
  // A spin box clamps to its own range, so a stored number outside it comes back from write() as
  // the nearest limit.
  for (const number_t& n : kNumbers) (m_ui->*n.control)->setValue(from.*n.option);

  // The blocked signals would have triggered these updates, so they are made by hand, after every
  // control has its new value.
  handleEditor(false);
  m_ui->text_barcodeCameraFilter->setEnabled(m_ui->check_filterBarcodeScanning->isChecked());
  handleFilenameExpression(m_ui->text_filenameExpression->text());
  handleFilenameValidation(m_ui->text_filenameValidation->text());
  handleApiEndpoints();
}

// Copies every control into the record, hidden ones included, without checking the texts. It only
// changes memory; saving and applying are left to handleApply().
void OptionsDialog::write(appoptions_t& to) const {
  path_from_qstring(to.photoPath, m_ui->text_photoPath->text());
  for (const textfield_t& f : kTexts) string_from_qstring(to.*f.option, (m_ui->*f.control)->text());
  for (const switch_t& s : kSwitches) to.*s.option = (m_ui->*s.control)->isChecked();
  if (!cmdline_is_lightroom()) to.autoConnect = m_ui->check_autoConnect->isChecked();
  to.useCustomEditor = m_ui->check_useCustomEditor->isChecked();
  // Stores the item's text, not its index, so reordering a list doesn't change the meaning of
  // saved options.
  for (const choice_t& c : kChoices) string_from_qstring(to.*c.option, (m_ui->*c.control)->currentText());
  for (const number_t& n : kNumbers) to.*n.option = (m_ui->*n.control)->value();
}

// Discards whatever was typed but not applied.
void OptionsDialog::populate() {
  fill(app_options());
}

// Reloads the record on each showing, so edits left unapplied last time don't reappear.
void OptionsDialog::show() {
  populate();
  QDialog::show();
}

// Writes the controls into the live record, saves it, then applies it. The result reports the save
// alone: false means the options are in force but not on disk. accept() relies on it, while the
// Apply button ignores it.
bool OptionsDialog::handleApply() {
  appoptions_t& options = app_options();
  write(options);
  const bool saved = appoptions_save(options);
  // In force for this run even when the file could not take them.
  appoptions_apply(options);
  if (!saved) {
    QString path;
    show_box(this, QMessageBox::Warning, tr("Failed to save options"),
             tr("The options could not be saved to:\n%1\nThey apply until the program closes.")
                 .arg(qstring_from_string(path, options.options_path.path)));
  }
  return saved;
}

void OptionsDialog::accept() {
  // After a failed save the dialog stays open, so the operator can try again with the same
  // entries.
  if (handleApply()) QDialog::accept();
}

void OptionsDialog::handleReset() {
  QMessageBox box(QMessageBox::Warning, tr("Reset All Options"),
                  tr("This will reset all options to their default values."),
                  QMessageBox::Reset | QMessageBox::Cancel, this);
  // Enter therefore leaves the options as they are.
  box.setDefaultButton(QMessageBox::Cancel);
  if (box.exec() != QMessageBox::Reset) return;
  // The record itself goes to its defaults now, so the rest of the window sees
  // them on the next tick; only Apply or OK saves and pushes them to the grid.
  appoptions_t& options = app_options();
  // A copy of its own, because appoptions_defaults() overwrites the record that holds the text.
  // Only this path is carried across; useCustomEditor isn't put back.
  scope_t<string_t, string_init, string_free> editor;
  string_set(editor.get(), options.customEditor);
  appoptions_defaults(options);
  string_set(options.customEditor, editor.get());  // a reset keeps the editor
  // Shows the defaults at once, which also drops any edits that were not applied.
  populate();
}

// Changes only the text field; the option follows with the next Apply.
void OptionsDialog::handleBrowsePhotoPath() {
  // Declared before the picker, so it is destroyed after it and restores the working directory
  // last.
  const CurrentFolder keep;
  QFileDialog picker(this, tr("Select the folder to use when saving downloaded photos"),
                     m_ui->text_photoPath->text());
  picker.setFileMode(QFileDialog::Directory);
  picker.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  if (picker.exec() != QDialog::Accepted) return;
  // value(0) gives an empty string for an empty list, where direct indexing would be out of range.
  const QString folder = picker.selectedFiles().value(0);
  if (!folder.isEmpty()) m_ui->text_photoPath->setText(folder);
}

void OptionsDialog::handleBrowseCustomEditor() {
  const CurrentFolder keep;
  // Starts from the stored editor, not from what is typed in the field at the moment.
  QFileDialog picker(this, tr("Select the external editor"), editor_start_folder(app_options().customEditor));
  picker.setFileMode(QFileDialog::ExistingFile);
  // Our own dialog: the platform's would not take the filter on programs.
  picker.setOption(QFileDialog::DontUseNativeDialog);
  const QString programs = tr("Applications (*)");
  picker.setNameFilters({programs, tr("All Files (*)")});
  // The picker is its parent and deletes it, so it lives as long as the connection below needs it.
  auto* filter = new ProgramFilter(&picker);
  picker.setProxyModel(filter);
  // Both name filters have the pattern *, so they let the same names through; the real choice is
  // made by the proxy model. The lambda compares the chosen filter with the same translated text
  // that was put in the list, captured by value.
  connect(&picker, &QFileDialog::filterSelected, filter,
          [filter, programs](const QString& chosen) { filter->setProgramsOnly(chosen == programs); });
  if (picker.exec() != QDialog::Accepted) return;
  const QString file = picker.selectedFiles().value(0);
  if (file.isEmpty()) return;
  // The path is split into its parts and joined again, so the field shows it in the form the
  // program's own path functions produce.
  pathparts_scope parts;
  pathparts_from_qstring(parts.get(), file);
  QString normalised;
  m_ui->text_customEditor->setText(qstring_from_pathparts(normalised, parts.get()));
}

// Ignores its argument and reads the custom editor button instead. Both radio buttons are
// connected here, so one switch can call it twice, with opposite values; reading the state gives
// the same result each time. fill() can pass any value for the same reason.
void OptionsDialog::handleEditor(bool) {
  const bool custom = m_ui->check_useCustomEditor->isChecked();
  m_ui->text_customEditor->setEnabled(custom);
  m_ui->buttonBrowseCustomEditor->setEnabled(custom);
}

void OptionsDialog::handleFilenameExpression(const QString& expression) {
  GUIApplication* app = GUIApplication::running();
  // The application, its actions and the selected camera may each be absent; the preview is then
  // made with a null camera.
  gridcamera_t* camera = app && app->actions() ? app->actions()->cameraSelection().camera : nullptr;
  m_ui->labelFilenamePreview->setText(
      filename_preview(expression, m_ui->text_applicationName->text(), app_options(), camera));
}

void OptionsDialog::handleFilenameValidation(const QString& pattern) {
  // Runs with each change of the pattern, so the operator sees its status before applying it.
  m_ui->labelFilenameValidationStatus->setText(validation_status(pattern));
}

// The External API has no authentication: an endpoint other computers can reach
// lets them drive the cameras, so it is marked where it is typed.
void OptionsDialog::handleApiEndpoints() {
  // Checks both fields whichever one changed, so it needs no argument and fill() can call it
  // directly.
  const std::pair<QLineEdit*, QLabel*> fields[] = {
      {m_ui->text_apiPublisherEndpoint, m_ui->warning_apiPublisherEndpoint},
      {m_ui->text_apiServerEndpoint, m_ui->warning_apiServerEndpoint},
  };
  for (const auto& [field, warning] : fields) {
    // A named object, so the converted text lasts through both tests below.
    const scopedtext_t endpoint(field->text());
    // Hidden for an empty field or a local endpoint, so the warning shows only for a non-empty
    // endpoint that isn't local.
    warning->setHidden(string_is_empty(endpoint) || zmq_endpoint_is_local(endpoint));
  }
}

// Acts at once, without waiting for Apply, and leaves the options record alone. Either outcome is
// reported in a box.
void OptionsDialog::handleInstallLightroomPlugin() {
  if (lrplugin_install()) {
    show_box(this, QMessageBox::Information, tr("Lightroom plugin installed"),
             tr("The plugin has been installed into Lightroom.\nPlease restart Lightroom for this to take effect."));
  } else {
    show_box(this, QMessageBox::Warning, tr("Failed to install Lightroom plugin"),
             tr("Unable to install plugin files into Lightroom.\nFor help with this issue, please contact "
                "support."));
  }
}

}  // namespace zu
