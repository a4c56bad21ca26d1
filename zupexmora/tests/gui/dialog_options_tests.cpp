// The options dialog: every control against its option through show and Apply,
// the filename preview, the pattern status, Reset, saving failures, the pickers,
// the plug-in install and the API endpoint warnings.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>
#include <map>
#include <set>

#include "gui/dialog/dialog_options.h"
#include "gui/dialog/dialog_programfilter.h"
#include "gui/gui_actions.h"
#include "gui_support.h"
#include "modal_support.h"
#include "zu/app/app_logic.h"

namespace zu::test {
namespace {

namespace fs = std::filesystem;

// Runs the options dialog against the live option record, the saved JSON file and the grid's copy
// of the options. Most tests set options, call make() and show(), which fills the controls, then
// edit controls by object name and press Apply or OK, after which the record, the file or the grid
// is compared. Modal windows opened on the way are answered by as_user scripts. The central test
// is driven by the kPairs table, which ties each control to its option, so a new option control
// needs a row there. The fixture owns one dialog at a time and puts the options back to defaults
// before each test.
class OptionsDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    appoptions_defaults(options());
  }
  // The dialog is destroyed while the base fixture is still up, and the program folder override is
  // lifted here so that the plug-in test cannot leave it behind, even when an assertion ends that
  // test early.
  void TearDown() override {
    dialog.reset();
    path_override_program_folder(nullptr);
    GuiTest::TearDown();
  }
  // Builds the dialog without showing it. Controls take their values at show(), so a test may
  // still change options between the two calls. A second make() would destroy the first dialog and
  // leave pointers to its controls dangling.
  OptionsDialog* make() {
    dialog = std::make_unique<OptionsDialog>(nullptr);
    return dialog.get();
  }
  // The default type suits checks that any widget answers, such as isEnabled() or isHidden(). A
  // wrong name or type is logged by name here, ahead of the caller's use of the null pointer.
  template <class T = QWidget>
  T* child(const char* name) {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* name) { child<QAbstractButton>(name)->click(); }
  // The label is tried with a plain findChild, so a name that belongs to a line edit is not
  // reported as a missing label; only the second lookup demands a result.
  QString text(const char* name) {
    if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    return child<QLineEdit>(name)->text();
  }
  // setText replaces the whole content and emits textChanged but not textEdited, so the dialog's
  // reactions tested through here have to hang on the former.
  void type(const char* name, const QString& text) { child<QLineEdit>(name)->setText(text); }
  // Options as the file gives them: `members` is the inside of a JSON object.
  void read_options(const std::string& members) {
    // Empty members give "{}", which still counts as a read and leaves the options at the values
    // they had, apart from the version mark.
    text_t json("{" + members + "}");
    ASSERT_TRUE(appoptions_read(options(), json));
  }
  QJsonObject saved_file() {
    std::string bytes = read_file(options_path());
    // The file may open with the three-byte UTF-8 mark, which is dropped so that only JSON reaches
    // the parser. Content that does not parse comes back as an empty object.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
  }

  std::unique_ptr<OptionsDialog> dialog;
};

// What a control shows, whatever its kind.
QVariant value_of(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  // Check boxes and radio buttons both take this branch, so their value is a bool; a widget of no
  // known kind gives an invalid QVariant.
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isChecked();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->value();
  return QVariant();
}

// Sets a control as the user would; a radio button is cleared by choosing its
// sibling.
void edit(QWidget* w, const QVariant& value) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->setText(value.toString());
  // Qt ignores setChecked(false) on the checked button of an exclusive group, so the only way to
  // clear a radio button is to choose another. This has to come before the general button branch,
  // which would otherwise take it.
  if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !value.toBool()) {
    for (QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>())
      if (other != radio) return other->click();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->setChecked(value.toBool());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->setCurrentText(value.toString());
  if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->setValue(value.toInt());
}

// Recognises option controls by the start of their object names; "radio" has no underscore because
// those names run on, as in radioEditorDefault. A control named outside these prefixes is not held
// against the table.
bool is_option_control(const QString& name) {
  for (const char* prefix : {"text_", "check_", "combo_", "spin_", "radio"})
    if (name.startsWith(QLatin1String(prefix))) return true;
  return false;
}

// One control and its option: the value stored, what the control then shows,
// what the user sets, and what Apply stores. A null key is an option the file
// does not keep.
struct pair_t {
  const char* control;
  // Two rows may share a key: check_useCustomEditor and radioEditorDefault both stand for
  // useCustomEditor.
  const char* key;
  QJsonValue stored;
  // Can differ from the stored value: with useCustomEditor true, radioEditorDefault shows false.
  QVariant shown;
  QVariant typed;
  // Can differ from what was typed: the photo path "/srv/x/..//photos/B/" is cleaned to
  // "/srv/photos/B" before it is stored.
  QJsonValue written;
  // True for controls that are kept out of sight yet are filled and written like the others.
  bool hidden = false;
};

// Each stored value differs from the default, so a control wired to another
// option shows up as a difference.
const pair_t kPairs[] = {
    {"text_photoPath", "photoPath", "/srv/photos/Studio A", "/srv/photos/Studio A", "/srv/x/..//photos/B/",
     "/srv/photos/B"},
    {"check_useCustomEditor", "useCustomEditor", true, true, false, false},
    {"radioEditorDefault", "useCustomEditor", true, false, true, false},
    {"text_customEditor", "customEditor", "/opt/ed/bin/ed", "/opt/ed/bin/ed", "/usr/bin/vi", "/usr/bin/vi"},
    {"combo_defaultStorage", "defaultStorage", "Both", "Both", "Card", "Card"},
    {"combo_defaultFocusMode", "defaultFocusMode", "AF Continuous", "AF Continuous", "MF", "MF"},
    {"spin_defaultLiveviewFPS", "defaultLiveviewFPS", 12, 12, 25, 25},
    {"spin_defaultVideoFPS", "defaultVideoFPS", 9, 9, 30, 30},
    {"check_autoConnect", "autoConnect", false, false, true, true},
    {"check_autoSynchroniseTime", "autoSynchroniseTime", true, true, false, false},
    {"check_autoLoadScript", "autoLoadScript", true, true, false, false},
    {"check_checkForUpdates", "checkForUpdates", false, false, true, true},
    {"check_enablePhotoDisplay", "enablePhotoDisplay", false, false, true, true},
    {"check_wakeScreenSaver", "wakeScreenSaver", false, false, true, true},
    {"check_persistPhotos", "persistPhotos", true, true, false, false},
    {"check_showMismatchWarning", "showMismatchWarning", false, false, true, true},
    {"check_showCameraLostPopup", "showCameraLostPopup", false, false, true, true},
    {"check_startMinimised", "startMinimised", true, true, false, false},
    {"check_confirmDeleteOperations", "confirmDeleteOperations", false, false, true, true},
    {"text_filenameExpression", "filenameExpression", "[C]-[S4]", "[C]-[S4]", "[B]_[S]", "[B]_[S]"},
    {"text_applicationName", "applicationName", "Node 7", "Node 7", "Node 8", "Node 8"},
    {"check_resetSequenceNum", "resetSequenceNum", true, true, false, false},
    {"check_resetSequenceNumOnEdit", "resetSequenceNumOnEdit", true, true, false, false},
    {"check_resetBatchNum", "resetBatchNum", true, true, false, false},
    {"check_resetBatchNumOnEdit", "resetBatchNumOnEdit", true, true, false, false},
    {"check_autofillSessionName", "autofillSessionName", true, true, false, false},
    {"check_autofillUniqueTag", "autofillUniqueTag", true, true, false, false},
    {"check_autoScanBarcode", "autoScanBarcode", true, true, false, false},
    {"check_addBarcodeToMetadata", nullptr, true, true, false, false, true},
    {"check_filterBarcodeScanning", "filterBarcodeScanning", true, true, false, false},
    {"text_barcodeCameraFilter", "barcodeCameraFilter", "^left", "^left", "^right", "^right"},
    {"check_enableAPI", "enableAPI", true, true, false, false},
    {"check_apiLiveviewConsumer", "apiLiveviewConsumer", true, true, false, false},
    {"text_apiPublisherEndpoint", "apiPublisherEndpoint", "tcp://127.0.0.1:6001", "tcp://127.0.0.1:6001",
     "tcp://127.0.0.1:6002", "tcp://127.0.0.1:6002"},
    {"text_apiServerEndpoint", "apiServerEndpoint", "tcp://127.0.0.1:6003", "tcp://127.0.0.1:6003",
     "tcp://127.0.0.1:6004", "tcp://127.0.0.1:6004"},
    {"check_enableLightroomPlugin", "enableLightroomPlugin", true, true, false, false},
    {"check_allowShutdownFromLightroom", "allowShutdownFromLightroom", false, false, true, true},
    {"text_lightroomPublisherEndpoint", "lightroomPublisherEndpoint", "tcp://127.0.0.1:6005", "tcp://127.0.0.1:6005",
     "tcp://127.0.0.1:6006", "tcp://127.0.0.1:6006", true},
    {"text_lightroomServerEndpoint", "lightroomServerEndpoint", "tcp://127.0.0.1:6007", "tcp://127.0.0.1:6007",
     "tcp://127.0.0.1:6008", "tcp://127.0.0.1:6008", true},
    {"check_validateFilenames", "validateFilenames", true, true, false, false},
    {"text_filenameValidation", "filenameValidation", "PXM_[0-9]+", "PXM_[0-9]+", "", ""},
};

TEST_F(OptionsDialogTest, EveryControlShowsItsOptionAndApplyWritesItBack) {
  make();
  // Every control that edits an option is in the table.
  std::set<QString> listed, found;
  for (const pair_t& p : kPairs) listed.insert(QString::fromLatin1(p.control));
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (is_option_control(w->objectName())) found.insert(w->objectName());
  // Comparing whole sets fails in both directions, for a control without a row and for a row whose
  // control is gone.
  EXPECT_EQ(found, listed);

  // The defaults as shown and as Apply saves them (a read marks the file with
  // this version).
  read_options("");
  dialog->show();
  // What each control shows at the defaults, taken before any row has run; the loop below measures
  // every control that should not have moved against it.
  std::map<QString, QVariant> baseline;
  for (const QString& name : found) baseline[name] = value_of(child(name.toLatin1().constData()));
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(GUI_PICTURES "/options_dialog.png")));
  click("buttonApply");
  const QJsonObject defaults = saved_file();
  // An empty object would leave the key loop below with nothing to compare, and the test would
  // pass without checking the file.
  ASSERT_FALSE(defaults.isEmpty());

  for (const pair_t& p : kPairs) {
    SCOPED_TRACE(p.control);
    // Starts the row from the defaults again, since the Apply of the row before stored its typed
    // value in the record.
    appoptions_defaults(options());
    if (p.key) {
      // A JSON document holds an array or object at the top, so the value is wrapped in an array
      // and the brackets are cut off again: 12 becomes [12] and then 12, while a string keeps its
      // quotes. The result slots in as "defaultLiveviewFPS": 12.
      read_options("\"" + std::string(p.key) + "\": " +
                   QJsonDocument(QJsonArray{p.stored}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString());
    } else {
      // The empty read keeps the version mark equal to that in the saved defaults; the option
      // itself can only be set in the record.
      read_options("");
      options().addBarcodeToMetadata = p.stored.toBool();
    }
    // No hide() comes between rows, so show() itself has to refill the controls.
    dialog->show();
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false for
    // controls on a tab that is not current.
    EXPECT_EQ(child(p.control)->isHidden(), p.hidden);
    // Only this option's controls moved from the defaults.
    for (const pair_t& other : kPairs) {
      // Rows with a key are matched by its text, so both controls of useCustomEditor are expected
      // to move together. A row without a key matches only itself.
      const bool same = p.key ? other.key && std::string(other.key) == p.key : other.control == p.control;
      EXPECT_EQ(value_of(child(other.control)), same ? other.shown : baseline[QString::fromLatin1(other.control)])
          << other.control;
    }
    edit(child(p.control), p.typed);
    click("buttonApply");
    const QJsonObject file = saved_file();
    // Walks every key of the saved defaults, so an Apply that disturbs any option besides the
    // edited one is caught, including options that have no control here.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      const bool mine = p.key && it.key() == QLatin1String(p.key);
      EXPECT_EQ(file.value(it.key()), mine ? p.written : it.value())
          << it.key().toStdString() << " " << file.value(it.key()).toVariant().toString().toStdString();
    }
    if (!p.key) {
      // With no key in the file to look at, the record is the only place where the effect of Apply
      // can be seen.
      EXPECT_EQ(options().addBarcodeToMetadata, p.written.toBool());
    }
  }
}

TEST_F(OptionsDialogTest, ValuesOutsideTheControlsAreHeldToThem) {
  make();
  dialog->show();
  // Gives the combo a known item to fall back on. The dialog is then hidden, so the next show()
  // meets stored values that its controls cannot represent.
  child<QComboBox>("combo_defaultStorage")->setCurrentText(QStringLiteral("Card"));
  dialog->hide();
  // Not an item: the combo keeps what it showed, and Apply stores that.
  string_set(options().defaultStorage, text_t("Tape"));
  options().defaultLiveviewFPS = 60;
  dialog->show();
  EXPECT_EQ(child<QComboBox>("combo_defaultStorage")->currentText(), "Card");
  // The spin box clamps 60 to its maximum of 30, and since Apply reads the control, the 60 in the
  // record is replaced by 30 as well.
  EXPECT_EQ(child<QSpinBox>("spin_defaultLiveviewFPS")->value(), 30);
  click("buttonApply");
  EXPECT_EQ(string_to_std(options().defaultStorage), "Card");
  EXPECT_EQ(options().defaultLiveviewFPS, 30);
}

TEST_F(OptionsDialogTest, StartedByTheLightroomPluginAutoConnectIsLeftAlone) {
  // The arguments are parsed before the dialog is made, and the box is expected to be disabled
  // before any show().
  ASSERT_TRUE(parse_args({"--lightroom"}));
  make();
  QAbstractButton* box = child<QAbstractButton>("check_autoConnect");
  EXPECT_FALSE(box->isEnabled());
  for (bool stored : {true, false}) {
    options().autoConnect = stored;
    // The box is set opposite to the option so that either direction would show: with true stored
    // and the box unticked, a fill would tick it and a write-back would store false.
    box->setChecked(!stored);
    dialog->show();
    EXPECT_EQ(box->isChecked(), !stored);  // not filled either
    click("buttonApply");
    EXPECT_EQ(options().autoConnect, stored);
  }
}

TEST_F(OptionsDialogTest, SwitchesEnableTheirFields) {
  make();
  options().useCustomEditor = false;
  options().filterBarcodeScanning = false;
  dialog->show();
  EXPECT_FALSE(child("text_customEditor")->isEnabled());
  EXPECT_FALSE(child("buttonBrowseCustomEditor")->isEnabled());
  EXPECT_FALSE(child("text_barcodeCameraFilter")->isEnabled());
  click("check_useCustomEditor");
  // This switch is set by program instead of by click, so the field has to follow the box's state
  // and not the click itself.
  child<QAbstractButton>("check_filterBarcodeScanning")->setChecked(true);
  EXPECT_TRUE(child("text_customEditor")->isEnabled());
  EXPECT_TRUE(child("buttonBrowseCustomEditor")->isEnabled());
  EXPECT_TRUE(child("text_barcodeCameraFilter")->isEnabled());
  click("radioEditorDefault");
  // Choosing the default editor releases the custom one, and the field follows although its own
  // switch was not touched directly.
  EXPECT_FALSE(child("text_customEditor")->isEnabled());
  // A show brings them in line with the stored switches again.
  options().useCustomEditor = true;
  dialog->show();
  EXPECT_TRUE(child("text_customEditor")->isEnabled());
  // The filter box was ticked above but never applied, so the stored option is still false and the
  // show disables the field again.
  EXPECT_FALSE(child("text_barcodeCameraFilter")->isEnabled());
}

TEST_F(OptionsDialogTest, PreviewEvaluatesTheExpressionOnSampleValues) {
  gridcamera_t* camera = grid_find_camera(app_grid(), text_t("Canon|R5|77"), true);
  string_set(camera->camera.serial_number, text_t("A1B2"));
  // The space matters: the preview is expected to turn it into an underscore, giving Left_Cam.
  camerametadatarecord_set_name(camera->camera.metadata, text_t("Left Cam"));
  camerametadatarecord_set_group(camera->camera.metadata, text_t("rig2"));
  struct previewcase_t {
    const char* expression;
    // Without a selected camera the preview uses a sample serial number and camera name, and an
    // empty group, which is why "[C]-[G]" ends in a dash.
    bool camera;
    // An empty value here makes the preview put in the sample words session, unique and barcode.
    const char* session;  // sessionName, uniqueTag, barcode
    const char* unique;
    const char* barcode;
    const char* expected;
  };
  // Some tokens take more than a letter. [S3] pads the sequence number to three digits, so 7 gives
  // 007, and [ZFN] picks the FN line out of a vCard barcode, so "Ann Lee" gives Ann_Lee. An empty
  // expression falls back to the default pattern, here PXM_7.
  const previewcase_t cases[] = {
      {"[X]", false, "", "", "", "00123400.jpg"},
      {"[C]-[G]", false, "", "", "", "Nikon_D7000-.jpg"},
      {"[X]-[C]-[G]", true, "", "", "", "A1B2-Left_Cam-rig2.jpg"},
      {"[N]-[U]-[Z]", false, "", "", "", "session-unique-barcode.jpg"},
      {"[N]-[U]-[Z]", false, "Day2", "u7", "B99", "Day2-u7-B99.jpg"},
      {"[ZFN]", false, "", "", "BEGIN:VCARD\nFN:Ann Lee\nEND:VCARD", "Ann_Lee.jpg"},
      {"[I]-[S3]-[B]", false, "", "", "", "3-007-2.jpg"},
      {"[O]-[E]", false, "", "", "", "DSC_0001-JPG.jpg"},
      {"[A]", false, "", "", "", "Node_1.jpg"},
      {"", false, "", "", "", "PXM_7.jpg"},
  };
  options().sessionNum = 3;
  options().sequenceNum = 7;
  options().batchNum = 2;
  string_set(options().applicationName, text_t("Node 1"));
  make();
  for (const previewcase_t& c : cases) {
    SCOPED_TRACE(c.expression);
    string_set(options().sessionName, text_t(c.session));
    string_set(options().uniqueTag, text_t(c.unique));
    string_set(options().barcode, text_t(c.barcode));
    app->actions()->selectCamera(c.camera ? camera : nullptr);
    dialog->show();
    // setText with the text already present emits no textChanged, so the preview would keep the
    // previous result when a case repeats the expression.
    type("text_filenameExpression", QStringLiteral("[X]"));  // a change, whatever the case
    type("text_filenameExpression", QString::fromLatin1(c.expression));
    EXPECT_EQ(text("labelFilenamePreview"), c.expected);
  }
  child<QTabWidget>("tabs")->setCurrentIndex(1);
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(GUI_PICTURES "/options_dialog_name_policy.png")));
  app->actions()->selectCamera(nullptr);
}

// The legend promises tokens: each letter it shows is one the evaluator replaces.
TEST_F(OptionsDialogTest, LegendNamesEveryTokenTheEvaluatorKnows) {
  struct legend_t {
    const char* letter_label;
    const char* letter;
    const char* meaning_label;
    const char* meaning;
  };
  // The table is laid out like the legend on screen, five rows of three pairs, and its indices are
  // compared with the grid positions below. Moving a label in the form means moving its entry
  // here.
  const legend_t legend[5][3] = {
      {{"label_9", "N", "label_5", "Session Name"},
       {"label_22", "A", "label_26", "Application/node name"},
       {"label_23", "D", "label_27", "Date"}},
      {{"label_13", "I", "label_3", "Session Number"},
       {"label_38", "U", "label_39", "Unique tag"},
       {"label_24", "T", "label_28", "Time"}},
      {{"label_18", "S", "label_19", "Sequence number"},
       {"label_43", "Z", "label_44", "Barcode"},
       {"label_49", "M", "label_50", "Milliseconds"}},
      {{"label_30", "B", "label_31", "Batch number"},
       {"label", "E", "label_2", "Photo type (extension)"},
       {"label_4", "G", "label_7", "Camera group"}},
      {{"label_21", "C", "label_25", "Camera name"},
       {"label_12", "O", "label_41", "Original photo name"},
       {"label_8", "X", "label_10", "Camera serial number"}},
  };
  // Every sample non-empty, so that a replaced token never falls back to the
  // name an empty expression gets.
  gridcamera_t* camera = grid_find_camera(app_grid(), text_t("Canon|R5|78"), true);
  // The group is the one value with no sample of its own, so it has to be given for [G] to yield
  // any text.
  camerametadatarecord_set_group(camera->camera.metadata, text_t("rig"));
  app->actions()->selectCamera(camera);
  make();
  EXPECT_EQ(dialog->windowTitle(), "Tavrix 4 Options");
  dialog->show();
  auto* grid = child<QFrame>("frame")->findChild<QGridLayout*>(QStringLiteral("gridLayout_7"));
  ASSERT_NE(grid, nullptr);
  // [Q] is no token of the evaluator, so its preview serves as the picture of an unreplaced
  // letter.
  type("text_filenameExpression", QStringLiteral("[Q]"));
  const QString unknown = text("labelFilenamePreview");
  for (int row = 0; row < 5; ++row) {
    for (int pair = 0; pair < 3; ++pair) {
      const legend_t& l = legend[row][pair];
      SCOPED_TRACE(l.letter);
      QLabel* letter = child<QLabel>(l.letter_label);
      EXPECT_EQ(letter->text(), l.letter);
      EXPECT_EQ(child<QLabel>(l.meaning_label)->text(), l.meaning);
      // The -1 start values match no row or column, so a letter that was never placed in this
      // layout cannot pass by accident.
      int r = -1, c = -1, rows = 0, columns = 0;
      grid->getItemPosition(grid->indexOf(letter), &r, &c, &rows, &columns);
      EXPECT_EQ(r, row);
      // A pair takes two columns, the letter and then its meaning, so the letters stand in columns
      // 0, 2 and 4.
      EXPECT_EQ(c, 2 * pair);
      type("text_filenameExpression", QStringLiteral("[%1]").arg(QLatin1String(l.letter)));
      EXPECT_NE(text("labelFilenamePreview"), unknown);
      // The comparison with the unknown token alone would let a letter through that is merely left
      // standing in its brackets, because [N] and [Q] differ as text.
      EXPECT_FALSE(text("labelFilenamePreview").contains(QLatin1Char('[')));
    }
  }
  app->actions()->selectCamera(nullptr);
}

TEST_F(OptionsDialogTest, PreviewFollowsOnlyTheExpression) {
  string_set(options().applicationName, text_t("first"));
  string_set(options().filenameExpression, text_t("[A]"));
  make();
  dialog->show();
  EXPECT_EQ(text("labelFilenamePreview"), "first.jpg");
  type("text_applicationName", QStringLiteral("second"));
  EXPECT_EQ(text("labelFilenamePreview"), "first.jpg");
  type("text_filenameExpression", QStringLiteral("[A]x"));
  // The edit of the expression picks up the name typed meanwhile, though it was never applied: the
  // preview reads the name from its control, not from the record.
  EXPECT_EQ(text("labelFilenamePreview"), "secondx.jpg");
  // A new show fills the stored name back.
  dialog->show();
  EXPECT_EQ(text("labelFilenamePreview"), "first.jpg");
}

TEST_F(OptionsDialogTest, PatternStatusAgreesWithTheLogicsMatcher) {
  struct patterncase_t {
    const char* pattern;
    const char* status;
  };
  // The status has three outcomes, and only "valid" may go with an active validation. "a{2,1}" is
  // refused because its lower bound exceeds its upper one.
  const patterncase_t cases[] = {
      {"", "Regular expression is empty"},
      {"(", "Regular expression is invalid"},
      {".*", "Regular expression is valid"},
      {"PXM_[[:digit:]]{4}\\.jpg", "Regular expression is valid"},
      {"(?i)pxm", "Regular expression is invalid"},  // no Perl syntax in the matcher
      {"a{2,1}", "Regular expression is invalid"},
  };
  make();
  dialog->show();
  options().validateFilenames = true;  // the status does not depend on it
  for (const patterncase_t& c : cases) {
    SCOPED_TRACE(c.pattern);
    type("text_filenameValidation", QString::fromLatin1(c.pattern));
    EXPECT_EQ(text("labelFilenameValidationStatus"), c.status);
    // The pattern is stored and compiled by hand, without Apply, so that the dialog's verdict and
    // the matcher's are reached separately and can be compared.
    string_set(options().filenameValidation, text_t(c.pattern));
    applogic_compile_filename_validation(logic());
    EXPECT_EQ(logic().validation_active, std::string(c.status) == "Regular expression is valid");
  }
  // The option goes off before the recompile, so that the logic is not left with validation
  // running on a pattern of this test.
  options().validateFilenames = false;
  applogic_compile_filename_validation(logic());
}

// Reset puts the record itself to its defaults at once; only Apply or OK saves
// them and pushes them to the grid.
TEST_F(OptionsDialogTest, ResetSetsTheDefaultsInMemoryAndApplySavesThem) {
  options().enableNetwork = true;  // not on this dialog
  options().useCustomEditor = true;
  string_set(options().customEditor, text_t("/opt/ed/bin/ed"));
  string_set(options().filenameExpression, text_t("[C]"));
  appoptions_set_scene_layout(options(), 0, text_t("two views"));
  // File and grid both hold "[C]" from here on, which lets the checks after Reset tell them apart
  // from the record. The file and the change counter are noted only after this, so that the set-up
  // does not count as a change.
  ASSERT_TRUE(appoptions_save(options()));
  appoptions_apply(options());
  const std::string file = read_file(options_path());
  const s32 change = options().change.counter;
  // Builds the step that answers the reset question; the inner lambda copies the chosen button
  // because the parameter is gone by the time the step runs.
  auto reset = [](QMessageBox::StandardButton answer) {
    return [answer](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->windowTitle(), "Reset All Options");
      EXPECT_EQ(box->text(), "This will reset all options to their default values.");
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
      box->button(answer)->click();
    };
  };
  make();
  dialog->show();
  // as_user hands on what the run returns and click() returns nothing, so the comma supplies a 0.
  as_user({reset(QMessageBox::Cancel)}, [&] { return click("buttonResetOptions"), 0; });
  EXPECT_EQ(text("text_filenameExpression"), "[C]");
  // The counter is how the rest of the window learns of new options, so a declined reset must not
  // move it.
  EXPECT_EQ(options().change.counter, change);

  as_user({reset(QMessageBox::Reset)}, [&] { return click("buttonResetOptions"), 0; });
  EXPECT_EQ(text("text_filenameExpression"), "PXM_[S]");
  EXPECT_TRUE(child<QAbstractButton>("radioEditorDefault")->isChecked());
  EXPECT_EQ(text("text_customEditor"), "/opt/ed/bin/ed");  // a reset keeps the editor
  EXPECT_FALSE(child("text_customEditor")->isEnabled());
  EXPECT_FALSE(child("buttonBrowseCustomEditor")->isEnabled());
  // Cancel after Reset: the record holds the defaults, every option, shown or
  // not, and the rest of the window is told; the file and the grid are not.
  click("buttonCancel");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_NE(options().change.counter, change);
  EXPECT_FALSE(options().enableNetwork);
  EXPECT_FALSE(options().useCustomEditor);
  EXPECT_EQ(string_to_std(options().filenameExpression), "PXM_[S]");
  EXPECT_EQ(string_to_std(options().customEditor), "/opt/ed/bin/ed");
  EXPECT_TRUE(options().sceneLayouts.empty());
  EXPECT_EQ(read_file(options_path()), file);
  EXPECT_EQ(string_to_std(app_grid().options.camera.filename_expression), "[C]");
  dialog->show();
  EXPECT_EQ(text("text_filenameExpression"), "PXM_[S]");

  click("buttonApply");
  // The true is the answer for a missing key, so this passes only when the file really holds
  // enableNetwork as false.
  EXPECT_FALSE(saved_file().value(QStringLiteral("enableNetwork")).toBool(true));
  EXPECT_EQ(saved_file().value(QStringLiteral("filenameExpression")).toString(), "PXM_[S]");
  EXPECT_EQ(string_to_std(app_grid().options.camera.filename_expression), "PXM_[S]");
  // The next Apply writes the controls only.
  options().enableNetwork = true;
  click("buttonApply");
  EXPECT_TRUE(options().enableNetwork);
}

TEST_F(OptionsDialogTest, AFileThatCannotBeSavedKeepsTheDialogOpen) {
  // Held by pointer so that the obstacle can be lifted halfway through, letting the same open
  // dialog be saved on a second try.
  auto unwritable = std::make_unique<UnwritableOptionsFile>(options());
  make();
  dialog->show();
  type("text_filenameExpression", QStringLiteral("[B]-[S]"));
  // Watches for the dialog closing as accepted: the count must stay at 0 after the failed save and
  // reach 1 after the good one.
  QSignalSpy accepted(dialog.get(), &QDialog::accepted);
  as_user({[&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->windowTitle(), "Failed to save options");
            EXPECT_TRUE(box->text().contains(QString::fromStdString(unwritable->path)));
            box->button(QMessageBox::Close)->click();
          }},
          [&] { return click("buttonOK"), 0; });
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(accepted.size(), 0);
  EXPECT_TRUE(log.contains("failed to save options", LOGLEVEL_Error));
  // In force for this run all the same.
  EXPECT_EQ(string_to_std(options().filenameExpression), "[B]-[S]");
  EXPECT_EQ(string_to_std(app_grid().options.camera.filename_expression), "[B]-[S]");

  unwritable.reset();
  click("buttonOK");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(accepted.size(), 1);
  EXPECT_EQ(saved_file().value(QStringLiteral("filenameExpression")).toString(), "[B]-[S]");
}

TEST_F(OptionsDialogTest, EndpointsOtherComputersReachAreMarked) {
  struct endpointcase_t {
    const char* endpoint;
    bool marked;
  };
  const endpointcase_t cases[] = {
      {"tcp://127.0.0.1:54543", false}, {"tcp://localhost:5", false}, {"ipc:///tmp/api", false},
      {"", false},                      {"tcp://0.0.0.0:54543", true}, {"tcp://192.168.1.5:54544", true},
      {"tcp://*:54544", true},
  };
  make();
  dialog->show();
  for (const char* field : {"apiPublisherEndpoint", "apiServerEndpoint"}) {
    // Each field has its own warning, paired by name: text_apiServerEndpoint goes with
    // warning_apiServerEndpoint.
    const std::string edit_name = std::string("text_") + field, warning = std::string("warning_") + field;
    for (const endpointcase_t& c : cases) {
      SCOPED_TRACE(std::string(field) + " " + c.endpoint);
      type(edit_name.c_str(), QString::fromLatin1(c.endpoint));
      EXPECT_EQ(child(warning.c_str())->isHidden(), !c.marked);
    }
  }
  // A stored endpoint is judged when shown.
  string_set(options().apiServerEndpoint, text_t("tcp://10.1.1.1:54544"));
  dialog->show();
  EXPECT_FALSE(child("warning_apiServerEndpoint")->isHidden());
  // The last endpoint typed above had marked this field; the show put the stored one back and
  // judged it afresh.
  EXPECT_TRUE(child("warning_apiPublisherEndpoint")->isHidden());
  child<QTabWidget>("tabs")->setCurrentIndex(3);
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(GUI_PICTURES "/options_dialog_api.png")));
}

TEST_F(OptionsDialogTest, InstallingThePluginReportsEitherWay) {
  const std::string program = make_temp_dir("options_program");
  const std::string plugin = program + "/lightroom/Pexmora4.lrplugin";
  write_file(plugin + "/Info.lua", "return {}");
  // Makes the installer take the plug-in from the temporary folder just filled. TearDown lifts the
  // override.
  path_override_program_folder(program.c_str());
  // Where the installer is expected to put its copy. XDG_DATA_HOME has to be set by now, since a
  // std::string cannot be built from a null pointer.
  const std::string target = std::string(std::getenv("XDG_DATA_HOME")) + "/Adobe/Lightroom/Modules/Pexmora4.lrplugin";
  auto expect_box = [](const char* title, QMessageBox::Icon icon) {
    return [title, icon](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->windowTitle(), title);
      EXPECT_EQ(box->icon(), icon);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Close);
      box->button(QMessageBox::Close)->click();
    };
  };
  make();
  dialog->show();
  child<QTabWidget>("tabs")->setCurrentIndex(4);
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(GUI_PICTURES "/options_dialog_lightroom.png")));
  // Installing is no change of options, whether it works or fails; the counter is compared again
  // after both attempts.
  const s32 change = options().change.counter;
  as_user({expect_box("Lightroom plugin installed", QMessageBox::Information)},
          [&] { return click("buttonInstallLightroomPlugin"), 0; });
  EXPECT_EQ(read_file(target + "/Info.lua"), "return {}");
  EXPECT_TRUE(fs::exists(target + "/PX4Location.txt"));
  // With the source folder gone the second attempt has nothing to copy, which brings up the
  // failure message.
  fs::remove_all(plugin);
  as_user({expect_box("Failed to install Lightroom plugin", QMessageBox::Warning)},
          [&] { return click("buttonInstallLightroomPlugin"), 0; });
  EXPECT_EQ(options().change.counter, change);
  // Takes the installed copy away again, so that it does not stay in the data folder for whatever
  // runs next.
  fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Adobe");
}

TEST_F(OptionsDialogTest, EditorPickerOpensAmongProgramsAndFillsTheField) {
  const std::string bin = make_temp_dir("options_editor");
  write_file(bin + "/ed", "#!/bin/sh\n");
  // The file needs its execute permission to count as a program for the picker's filter.
  fs::permissions(bin + "/ed", fs::perms::owner_all);
  struct pickercase_t {
    std::string stored;
    std::string start;
  };
  // The picker starts in the folder of the stored editor if that exists; an empty path or a
  // missing folder falls back to /usr/bin.
  const pickercase_t cases[] = {{"", "/usr/bin"}, {"/nonexistent/dir/ed", "/usr/bin"}, {bin + "/ed", bin}};
  make();
  for (const pickercase_t& c : cases) {
    SCOPED_TRACE(c.stored);
    string_set(options().customEditor, text_t(c.stored));
    options().useCustomEditor = true;
    dialog->show();
    // The start folder comes from the stored option and not from this field: the last case still
    // expects the program's folder while the field reads "typed".
    type("text_customEditor", QStringLiteral("typed"));
    // Dismissed: the field keeps what was typed.
    as_user({[&](QWidget* w) {
              auto* picker = qobject_cast<QFileDialog*>(w);
              ASSERT_TRUE(picker);
              EXPECT_EQ(picker->windowTitle(), "Select the external editor");
              EXPECT_EQ(picker->directory().absolutePath().toStdString(), c.start);
              auto* filter = qobject_cast<ProgramFilter*>(picker->proxyModel());
              ASSERT_TRUE(filter);
              EXPECT_TRUE(filter->programsOnly());
              picker->reject();
            }},
            [&] { return click("buttonBrowseCustomEditor"), 0; });
    EXPECT_EQ(text("text_customEditor"), "typed");
  }
  as_user({[&](QWidget* w) {
            auto* picker = static_cast<QFileDialog*>(w);
            // The doubled slash checks that the chosen path is cleaned before it fills the field,
            // which must end up with a single one.
            picker->selectFile(QString::fromStdString(bin + "//ed"));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(picker)->accept();  // QFileDialog checks the choice
          }},
          [&] { return click("buttonBrowseCustomEditor"), 0; });
  EXPECT_EQ(text("text_customEditor").toStdString(), bin + "/ed");
}

TEST_F(OptionsDialogTest, PhotoFolderPickerStartsAtTheFieldAndFillsIt) {
  const std::string from = make_temp_dir("options_from"), to = make_temp_dir("options_to");
  make();
  dialog->show();
  type("text_photoPath", QString::fromStdString(from));
  // The picker browses other folders, and the working directory of the process must be the same
  // afterwards.
  const QString cwd = QDir::currentPath();
  auto pick = [&](bool choose) {
    // choose is copied because it is a parameter of pick and gone once the step runs; the rest
    // refers to locals of the test, which outlive it.
    return [&, choose](QWidget* w) {
      auto* picker = qobject_cast<QFileDialog*>(w);
      ASSERT_TRUE(picker);
      EXPECT_EQ(picker->windowTitle(), "Select the folder to use when saving downloaded photos");
      EXPECT_EQ(picker->directory().absolutePath().toStdString(), from);
      EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
      if (!choose) return picker->reject();
      picker->selectFile(QString::fromStdString(to));
      static_cast<QDialog*>(picker)->accept();  // QFileDialog checks the choice
    };
  };
  as_user({pick(false)}, [&] { return click("buttonBrowsePhotoPath"), 0; });
  EXPECT_EQ(text("text_photoPath").toStdString(), from);
  as_user({pick(true)}, [&] { return click("buttonBrowsePhotoPath"), 0; });
  EXPECT_EQ(text("text_photoPath").toStdString(), to);
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(OptionsDialogTest, ProgramFilterKeepsFoldersAndProgramsUntilAllFilesAreAsked) {
  const std::string folder = make_temp_dir("options_programs");
  write_file(folder + "/prog", "#!/bin/sh\n");
  fs::permissions(folder + "/prog", fs::perms::owner_all);
  write_file(folder + "/notes.txt", "");
  fs::create_directory(folder + "/sub");
  QFileSystemModel files;
  // The model reads folders in the background, so the spy is set up before setRootPath to be sure
  // of catching the signal. Asking for names before it arrives could find the folder still empty.
  QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
  const QModelIndex root = files.setRootPath(QString::fromStdString(folder));
  ASSERT_TRUE(loaded.wait(10000));
  ProgramFilter filter;
  // Watches the filter for the rest of the test and aborts on any breach of the model rules,
  // including during the refiltering below. Declared after the models, it is destroyed before
  // them.
  const QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
  filter.setSourceModel(&files);
  auto names = [&] {
    std::set<std::string> out;
    // The root is mapped anew on each call, since a proxy index is not guaranteed to survive a
    // change of the filter.
    const QModelIndex parent = filter.mapFromSource(root);
    for (int row = 0; row < filter.rowCount(parent); ++row)
      out.insert(filter.index(row, 0, parent).data().toString().toStdString());
    return out;
  };
  // The folder stays although it is no program, because the user must be able to walk into it;
  // notes.txt lacks the execute permission and drops out.
  EXPECT_EQ(names(), (std::set<std::string>{"prog", "sub"}));
  // The switch has to act on rows already loaded: notes.txt must appear without the folder being
  // read again.
  filter.setProgramsOnly(false);
  EXPECT_EQ(names(), (std::set<std::string>{"notes.txt", "prog", "sub"}));
}

}  // namespace
}  // namespace zu::test
