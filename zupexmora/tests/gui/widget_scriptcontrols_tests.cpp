// The script panel over the running logic: a script's block shown, runs whose
// arguments and parameters reach the script (which writes them to a file), stop,
// auto-run for new photos, the start-up run, the file dialog, the Scripts menu,
// and the parameters file written at shutdown.
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "gui/gui_actions.h"
#include "gui/gui_mainwindow.h"
#include "gui/widget/widget_scriptcontrols.h"
#include "gui/widget/widget_scriptparameter.h"
#include "gui/widget/widget_scriptui.h"
#include "gui_support.h"
#include "zu/app/app_logic.h"
#include "zu/app/app_python.h"
#include "zu/core/core_path.h"

namespace zu::test {
namespace {

// Drives the script panel with the application logic running, so a run starts a real script on a
// Python thread and its reply comes back as a message the main thread must dispatch. A test writes
// a script into a temporary folder, loads it, runs it and reads the file the script wrote. The
// status goes from no script to ready and running, through stopping if asked, and ends as finished
// or error. Tests use either a lone panel held by the fixture or a whole main window that brings
// its own.
class ScriptControlsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    applogic_init(logic());
    dir = make_temp_dir("gui_scriptcontrols");
    out = dir + "/out.txt";
  }
  void TearDown() override {
    // The window and the panel go before the logic shuts down, because a panel leaves its
    // parameter values in stores that the shutdown saves.
    window.reset();
    delete panel;
    panel = nullptr;
    // The folder name is filled only by tests that redirected the program folder, so only those
    // undo it.
    if (!scripts.empty()) path_override_program_folder(nullptr);
    applogic_shutdown(logic());
    applogic_restore_signals();
    // Drops a --run argument given by the start-up test, so that it doesn't reach later tests.
    parse_args({});
    GuiTest::TearDown();
  }
  ScriptControls* make() {
    // Overwrites the pointer without deleting an earlier panel, so a test that calls this twice
    // deletes the first one beforehand.
    panel = new ScriptControls(nullptr);
    return panel;
  }
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
  }
  // A script that writes what it got: its arguments, then each name given that it sees.
  std::string recorder(const std::string& name, const std::string& block, const std::vector<std::string>& names) {
    // The block becomes the script's docstring, which is where the panel reads it from. The lines
    // start with the arguments after the script's own name.
    std::string code = "\"\"\"" + block + "\"\"\"\nimport sys\nlines = sys.argv[1:]\n";
    // Each name is looked up among the script's globals: a parameter that was passed gives
    // count=5, one that was not gives off=<absent>. The value is joined to text with +, so it has
    // to arrive as a string.
    for (const std::string& n : names)
      code += "lines.append('" + n + "=' + (" + n + " if '" + n + "' in globals() else '<absent>'))\n";
    // The raw string keeps backslashes in the path from being read as escapes. Lines are joined
    // without a final line break, which the expected texts rely on.
    code += "open(r'" + out + "', 'w').write('\\n'.join(lines))\n";
    return script(name, code);
  }
  template <class T>
  T* child(const char* name) {
    T* w = panel->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string status() { return child<QLabel>("labelStatus")->text().toStdString(); }
  bool run_enabled() { return child<QPushButton>("buttonRunScript")->isEnabled(); }
  bool stop_enabled() { return child<QPushButton>("buttonStopScript")->isEnabled(); }
  ScriptParameterWidget* parameter(const QString& name) {
    // Searches the current parameters on each call and gives null when the name isn't there.
    for (ScriptParameterWidget* p : panel->parameterPanel()->parameters())
      if (p->name() == name) return p;
    return nullptr;
  }
  // Pumps the main thread's messages, as the tick does, until the run has ended.
  bool wait_reply() {
    // Half a minute is the limit for a script that never answers; the steady clock isn't moved by
    // changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (panel->status() == SCRIPTSTATUS_Running || panel->status() == SCRIPTSTATUS_Stopping) {
      if (std::chrono::steady_clock::now() > until) return false;
      // The reply is handled on this thread, so the status can't change while nobody dispatches.
      // Each turn waits up to 5 milliseconds for a message.
      msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
    }
    return true;
  }
  // Runs with the Run button and gives what the script wrote.
  std::string run() {
    // Without this, a run that wrote nothing would pass on the text of the run before.
    std::filesystem::remove(out);
    child<QPushButton>("buttonRunScript")->click();
    // Holds even for a script that ends at once, because the reply isn't handled until
    // wait_reply() dispatches it.
    EXPECT_EQ(status(), "Running...");
    EXPECT_TRUE(wait_reply());
    EXPECT_EQ(status(), "Finished") << log.dump();
    return read_file(out);
  }

  std::string dir, out, scripts;
  // Owned by the fixture when make() created it. Tests with a main window leave it null, since
  // that window owns its panel.
  ScriptControls* panel = nullptr;
  std::unique_ptr<MainWindow> window;
};

TEST_F(ScriptControlsTest, ShowsTheBlocksNameDescriptionAndAutoRunAndTheStatusOfEachStep) {
  make();
  EXPECT_EQ(child<QLabel>("labelName")->text(), "");
  EXPECT_EQ(status(), "No script loaded");
  EXPECT_EQ(child<QLabel>("labelStatus")->styleSheet(), "color: #ffffff;");
  EXPECT_FALSE(run_enabled());
  EXPECT_FALSE(stop_enabled());
  EXPECT_TRUE(child<QCheckBox>("checkboxAutoRun")->isHidden());
  // The parameter panel itself sits in the scroll area, and the placeholder of the next check is
  // gone.
  EXPECT_EQ(child<QWidget>("scrollArea")->findChild<ScriptUIWidget*>(), panel->parameterPanel());
  EXPECT_EQ(panel->findChild<QWidget*>("scrollAreaContents"), nullptr);

  panel->loadScript(QString::fromStdString(
      script("bracket.py", R"("""{"name": "Bracket", "description": "Three exposures", "autorun": true,
          "ui": [{"name": "count", "type": "integer", "value": 3}, {"name": "label"}]}""")")));
  EXPECT_EQ(child<QLabel>("labelName")->text(), "Bracket");
  EXPECT_EQ(child<QLabel>("labelDescription")->text(), "Three exposures");
  EXPECT_FALSE(child<QLabel>("labelDescription")->isHidden());
  EXPECT_FALSE(child<QCheckBox>("checkboxAutoRun")->isHidden());
  EXPECT_TRUE(child<QCheckBox>("checkboxAutoRun")->isChecked());
  // The second parameter in the block gives neither type nor value and still gets its widget.
  EXPECT_EQ(panel->parameterPanel()->parameters().size(), 2);
  EXPECT_EQ(status(), "Ready");
  EXPECT_EQ(child<QLabel>("labelStatus")->styleSheet(), "color: #00ff00;");
  EXPECT_TRUE(run_enabled());
  EXPECT_FALSE(stop_enabled());
  // Loading a script also records its path in the options.
  EXPECT_EQ(string_to_std(options().scriptFile.path), dir + "/bracket.py");
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"buttonLoadScript", "Load"}, {"buttonStopScript", "Stop"}, {"buttonRunScript", "Run"}})
    EXPECT_EQ(child<QPushButton>(name)->text(), text);
  EXPECT_EQ(child<QCheckBox>("checkboxAutoRun")->toolTip(),
            "Automatically run the current script when a new photo is taken");
  panel->resize(486, 527);
  panel->show();
  EXPECT_TRUE(panel->grab().save(QStringLiteral(GUI_PICTURES "/script_panel.png")));

  // No name, no description, "autorun" not the literal true.
  panel->loadScript(QString::fromStdString(script("plain_one.py", R"("""{"autorun": 1}""")")));
  // Without a name in the block the label falls back to the file name.
  EXPECT_EQ(child<QLabel>("labelName")->text(), "plain_one.py");
  EXPECT_TRUE(child<QLabel>("labelDescription")->isHidden());
  EXPECT_TRUE(child<QCheckBox>("checkboxAutoRun")->isHidden());
  EXPECT_FALSE(child<QCheckBox>("checkboxAutoRun")->isChecked());

  // A file that cannot be read still shows "Ready", and its runs are ignored.
  panel->loadScript(QString::fromStdString(dir + "/absent.py"));
  EXPECT_EQ(child<QLabel>("labelName")->text(), "absent.py");
  EXPECT_EQ(status(), "Ready");
  panel->runScript();
  EXPECT_EQ(status(), "Ready");
  EXPECT_FALSE(log.contains("starting python thread"));

  // With autoLoadScript on, the option's script shows as soon as the panel is made.
  options().autoLoadScript = true;
  // Both options are set before the next panel is made; no loadScript() call follows, so the name
  // shown comes from its construction.
  pathparts_set(options().scriptFile, text_t(dir + "/bracket.py"));
  delete panel;
  make();
  EXPECT_EQ(child<QLabel>("labelName")->text(), "Bracket");
  EXPECT_EQ(status(), "Ready");
}

TEST_F(ScriptControlsTest, RunsPassTheEnabledParametersAndTheirArgumentsToTheScript) {
  make();
  const std::string path = recorder("params.py", R"({"ui": [
      {"name": "count", "type": "integer", "value": 3}, {"name": "label", "value": "hello there"},
      {"name": "off", "enable": false, "value": "x"}, {"name": "ratio", "type": "decimal", "value": 1.256},
      {"name": "go", "type": "action", "value": "Go"}]})",
                                      {"count", "label", "off", "ratio", "go"});
  panel->loadScript(QString::fromStdString(path));
  // Changes the value after loading, so the script must receive 5 and not the 3 from its block.
  parameter("count")->findChild<QSpinBox*>()->setValue(5);
  // The disabled parameter never reaches the script, and 1.256 arrives with two decimals as 1.26.
  // With no photo selected there is no argument line in front.
  EXPECT_EQ(run(), "count=5\nlabel=hello there\noff=<absent>\nratio=1.26\ngo=Go");
  EXPECT_EQ(log.count("starting python thread"), 1u);
  EXPECT_TRUE(log.contains("script parameter [count]: \"5\"", LOGLEVEL_Info));
  EXPECT_TRUE(run_enabled());
  EXPECT_FALSE(stop_enabled());

  // The operator switches "off" on; one photo selected gives its key; several give none.
  parameter("off")->setChecked(true);
  gridphoto_t* first = grid_find_photo(app_grid(), text_t("photo-key-1"), true);
  gridphoto_t* second = grid_find_photo(app_grid(), text_t("photo-key-2"), true);
  app->actions()->selectPhoto(first);
  EXPECT_EQ(run(), "photo-key-1\ncount=5\nlabel=hello there\noff=x\nratio=1.26\ngo=Go");
  // selectPhotoList() takes model indexes, so a small two-row model carries the photos under the
  // record role in place of a real table.
  QStandardItemModel rows(2, 1);
  rows.setData(rows.index(0, 0), gui_variant(first), GUIROLE_Record);
  rows.setData(rows.index(1, 0), gui_variant(second), GUIROLE_Record);
  app->actions()->selectPhotoList({rows.index(0, 0), rows.index(1, 0)});
  ASSERT_EQ(app->actions()->photoSelection().mode, PHOTOSELECTION_Multiple);
  EXPECT_EQ(run(), "count=5\nlabel=hello there\noff=x\nratio=1.26\ngo=Go");

  // An action button: its name first, then the single photo's key.
  app->actions()->selectPhoto(second);
  // The run() helper presses the Run button, so with the action button the old output is removed
  // and the reply awaited by hand.
  std::filesystem::remove(out);
  parameter("go")->findChild<QPushButton*>()->click();
  EXPECT_EQ(status(), "Running...");
  ASSERT_TRUE(wait_reply());
  // The first two lines are the arguments, the button's name and then the key; the remaining ones
  // are the parameters, including the action's own value.
  EXPECT_EQ(read_file(out), "go\nphoto-key-2\ncount=5\nlabel=hello there\noff=x\nratio=1.26\ngo=Go");
  EXPECT_EQ(status(), "Finished");
}

TEST_F(ScriptControlsTest, NewPhotosRunTheScriptOnlyWithAutoRunAndNotFromTheApi) {
  make();
  // No names are asked for, so the output holds just the arguments. The block's autorun is what
  // checks the box on loading.
  const std::string path = recorder("auto.py", R"({"autorun": true})", {});
  panel->loadScript(QString::fromStdString(path));
  gridphoto_t* photo = grid_find_photo(app_grid(), text_t("new-photo"), true);
  string_set_std(photo->photo.origin, "api");
  Q_EMIT app->photoTaken(photo);
  EXPECT_EQ(status(), "Ready");
  Q_EMIT app->photoTaken(nullptr);
  EXPECT_EQ(status(), "Ready");
  string_set_std(photo->photo.origin, "API");  // exactly "api" only
  Q_EMIT app->photoTaken(photo);
  EXPECT_EQ(status(), "Running...");
  ASSERT_TRUE(wait_reply());
  // No photo is selected here, so the key comes from the photo that the signal carried.
  EXPECT_EQ(read_file(out), "new-photo");
  // Unchecked by the operator: new photos leave the script alone.
  child<QCheckBox>("checkboxAutoRun")->setChecked(false);
  Q_EMIT app->photoTaken(photo);
  // Still the result of the previous run; a new one would have shown Running.
  EXPECT_EQ(status(), "Finished");
}

TEST_F(ScriptControlsTest, StopShowsStoppingWithBothButtonsOffUntilTheFailedReply) {
  make();
  // An endless loop can end only by being interrupted, which leaves time to look at the stopping
  // state.
  panel->loadScript(QString::fromStdString(script("spin.py", "while True:\n    pass\n")));
  child<QPushButton>("buttonRunScript")->click();
  EXPECT_TRUE(stop_enabled());
  EXPECT_FALSE(run_enabled());
  EXPECT_EQ(child<QLabel>("labelStatus")->styleSheet(), "color: #ffff00;");
  pythoninterp_t interp;
  ASSERT_TRUE(pythoninterp_acquire(interp));
  // The panel shows a run as soon as it is requested. The interrupt is meant for the loop itself,
  // so the test waits until the interpreter is really executing.
  ASSERT_TRUE(wait_until([&] { return pythoninterp_is_running(interp); }));
  child<QPushButton>("buttonStopScript")->click();
  EXPECT_EQ(status(), "Stopping...");
  EXPECT_EQ(child<QLabel>("labelStatus")->styleSheet(), "color: #f48120;");
  EXPECT_FALSE(run_enabled());
  EXPECT_FALSE(stop_enabled());
  ASSERT_TRUE(wait_reply());
  // The interrupt surfaces in the script as KeyboardInterrupt, so the run counts as failed and not
  // as finished.
  EXPECT_EQ(status(), "Error");
  // Stopping and Error share this colour, so only the text tells them apart.
  EXPECT_EQ(child<QLabel>("labelStatus")->styleSheet(), "color: #f48120;");
  EXPECT_TRUE(run_enabled());
  EXPECT_FALSE(stop_enabled());
  EXPECT_TRUE(log.contains("KeyboardInterrupt", LOGLEVEL_Error));
  // A script that fails by itself shows "Error" too.
  panel->loadScript(QString::fromStdString(script("fail.py", "raise RuntimeError('no')\n")));
  // The run() helper expects Finished, so this failing run is started and awaited by hand.
  child<QPushButton>("buttonRunScript")->click();
  ASSERT_TRUE(wait_reply());
  EXPECT_EQ(status(), "Error");
}

TEST_F(ScriptControlsTest, ParameterValuesReachTheParametersFileAtShutdown) {
  make();
  const std::string path = script("kept.py", R"("""{"ui": [{"name": "count", "type": "integer"},
      {"name": "tag", "enable": false}]}""")");
  panel->loadScript(QString::fromStdString(path));
  parameter("count")->findChild<QSpinBox*>()->setValue(17);
  // The panel goes with the window, before the logic saves its stores.
  delete panel;
  panel = nullptr;
  // The file is written here, so this has to come before reading it. The logic is started again
  // below, both for the second half and for the shutdown in TearDown.
  applogic_shutdown(logic());
  const std::string file = read_file(data_home() + "/tavrix4_scriptparameters.json");
  // The key joins the script's file name and the parameter's name with a bar, so equal names in
  // different scripts stay apart.
  EXPECT_NE(file.find("\"key\": \"kept.py|count\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"value\": \"17\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"key\": \"kept.py|tag\""), std::string::npos) << file;
  // The next start loads them, and the same script shows them again.
  applogic_init(logic());
  make();
  panel->loadScript(QString::fromStdString(path));
  // The block gives count no value, so the 17 comes from the saved store.
  EXPECT_EQ(parameter("count")->value(), "17");
  EXPECT_FALSE(parameter("tag")->isParameterEnabled());
}

TEST_F(ScriptControlsTest, StartUpRunLoadsShowsAndRunsAnExistingFileOnly) {
  window.reset(new MainWindow(nullptr));
  panel = nullptr;
  auto* scripts_panel = static_cast<ScriptControls*>(window->panel(GUIDOCK_ScriptControls));
  ASSERT_NE(scripts_panel, nullptr);
  const std::string missing = dir + "/missing.py";
  ASSERT_TRUE(parse_args({"--run", missing.c_str()}));
  Q_EMIT app->appStart();
  EXPECT_TRUE(log.contains("running script from command line: " + missing, LOGLEVEL_Info));
  EXPECT_TRUE(log.contains("script file does not exist: " + missing, LOGLEVEL_Error));
  // A missing start-up file is never handed to the panel, unlike a direct loadScript() of an
  // absent path, which shows its name and Ready.
  EXPECT_EQ(scripts_panel->status(), SCRIPTSTATUS_NoScript);

  const std::string path = recorder("startup.py", "{}", {});
  ASSERT_TRUE(parse_args({"--run", path.c_str()}));
  window->show();
  // With the window shown and the dock hidden, the dock can become visible only if the start-up
  // run brings it back.
  window->dock(GUIDOCK_ScriptControls)->hide();
  Q_EMIT app->appStart();
  EXPECT_TRUE(window->dock(GUIDOCK_ScriptControls)->isVisible());
  EXPECT_EQ(scripts_panel->status(), SCRIPTSTATUS_Running);
  // wait_reply() looks at the fixture's own panel, which is null here, so the same wait is written
  // out for the window's panel.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (scripts_panel->status() == SCRIPTSTATUS_Running && std::chrono::steady_clock::now() < until)
    msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
  EXPECT_EQ(scripts_panel->status(), SCRIPTSTATUS_Finished);
  // With no arguments and no names the script writes an empty file, so its existence is the proof
  // that it ran.
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(ScriptControlsTest, ScriptsMenuEntriesLoadIntoThePanelAndRunScriptRunsIt) {
  scripts = make_temp_dir("gui_scriptcontrols_exe");
  path_override_program_folder(scripts.c_str());
  // Written before the window is built, because the Scripts menu is searched right afterwards
  // without a refresh. The file make_note.py is listed as "make note".
  write_file(scripts + "/scripts/make_note.py", "\"\"\"{\"name\": \"Note\"}\"\"\"\nopen(r'" + out + "', 'w').write('ran')\n");
  window.reset(new MainWindow(nullptr));
  auto* scripts_panel = static_cast<ScriptControls*>(window->panel(GUIDOCK_ScriptControls));
  QMenu* menu = window->findChild<QMenu*>("menuScripts");
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "make note") entry = a;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(scripts_panel->findChild<QLabel*>("labelName")->text(), "Note");
  // The entry above only loaded the script; this action runs whatever the panel holds.
  window->findChild<QAction*>("actionRunScript")->trigger();
  EXPECT_EQ(scripts_panel->status(), SCRIPTSTATUS_Running);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (scripts_panel->status() == SCRIPTSTATUS_Running && std::chrono::steady_clock::now() < until)
    msgchannel_dispatch(5, TIMEUNIT_Milliseconds);
  EXPECT_EQ(read_file(out), "ran");
}

// The scripts the program ships load from the menu with their name and no error.
TEST_F(ScriptControlsTest, ShippedScriptsLoadFromTheMenuWithoutAnError) {
  scripts = make_temp_dir("gui_scriptcontrols_exe");
  path_override_program_folder(scripts.c_str());
  // copy_file() doesn't create missing folders, so the target has to exist first.
  std::filesystem::create_directories(scripts + "/scripts");
  int shipped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SHIPPED_SCRIPTS)) {
    // Only scripts are copied and counted, so the number can be compared with the entries loaded
    // from the menu.
    if (entry.path().extension() != ".py") continue;
    std::filesystem::copy_file(entry.path(), scripts + "/scripts/" + entry.path().filename().string());
    ++shipped;
  }
  ASSERT_GT(shipped, 0);
  window.reset(new MainWindow(nullptr));
  auto* scripts_panel = static_cast<ScriptControls*>(window->panel(GUIDOCK_ScriptControls));
  int loaded = 0;
  for (QAction* a : window->findChild<QMenu*>("menuScripts")->actions()) {
    // Script entries carry data; the others in the menu don't and would spoil the count.
    if (!a->data().isValid()) continue;
    // Emptied for each entry, so that an error is reported against the script that caused it.
    log.clear();
    a->trigger();
    ++loaded;
    EXPECT_EQ(log.count("", LOGLEVEL_Error), 0u) << a->text().toStdString() << "\n" << log.dump();
    // A name ending in .py would be the fallback to the file name, meaning the block gave no name.
    EXPECT_FALSE(scripts_panel->findChild<QLabel*>("labelName")->text().endsWith(".py")) << "named by its block";
  }
  EXPECT_EQ(loaded, shipped);
}

TEST_F(ScriptControlsTest, TheFileDialogLoadsTheChosenScriptAndKeepsTheWorkingFolder) {
  make();
  const std::string photos = make_temp_dir("gui_scriptcontrols_photos");
  const std::string chosen = script("chosen.py", "\"\"\"{\"name\": \"Chosen\"}\"\"\"\n");
  const QString cwd = QDir::currentPath();
  // Answers the dialog once it shows; gives the folder it started in.
  auto prompt = [&](bool accept) {
    QString start;
    // Queued before promptForScript(), which returns only after the dialog has closed; that also
    // keeps the captured locals alive while this runs.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // Read before the dialog is answered, and before the working folder is changed below.
      start = dialog->directory().absolutePath();
      EXPECT_EQ(dialog->windowTitle(), "Open Script");
      QDir::setCurrent(QString::fromStdString(dir));  // as a dialog may do
      if (accept) {
        dialog->selectFile(QString::fromStdString(chosen));
        // QFileDialog makes accept() protected, while it is public in QDialog, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
    });
    panel->promptForScript();
    // The answer above moved the working folder to the script's, so this holds only if
    // promptForScript() puts it back.
    EXPECT_EQ(QDir::currentPath(), cwd);
    return start.toStdString();
  };
  // The current script's folder is gone: the dialog starts in the photo folder.
  path_set(options().photoPath, text_t(photos));
  pathparts_set(options().scriptFile, text_t(dir + "/gone/old.py"));
  EXPECT_EQ(prompt(false), photos);
  EXPECT_EQ(child<QLabel>("labelName")->text(), "");
  EXPECT_EQ(status(), "No script loaded");
  // A cancelled dialog loads nothing and leaves even the stale path in the options.
  EXPECT_EQ(string_to_std(options().scriptFile.path), dir + "/gone/old.py");
  // A script in an existing folder: the dialog starts there.
  pathparts_set(options().scriptFile, text_t(dir + "/old.py"));
  EXPECT_EQ(prompt(true), dir);
  EXPECT_EQ(child<QLabel>("labelName")->text(), "Chosen");
  EXPECT_EQ(string_to_std(options().scriptFile.path), chosen);
}

}  // namespace
}  // namespace zu::test
