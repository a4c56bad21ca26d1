// The style sheet's lookup order and fallback, the pictures it names, and the
// icon registry.
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "gui/dialog/dialog_about.h"
#include "gui/dialog/dialog_warning.h"
#include "gui/gui_actions.h"
#include "gui/gui_mainwindow.h"
#include "gui/menu/menu_barcode.h"
#include "gui/menu/menu_camera.h"
#include "gui/menu/menu_node.h"
#include "gui/menu/menu_photo.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_cameradb.h"
#include "gui/gui_stylesheet.h"
#include "gui/widget/widget_docktitle.h"
#include "gui_support.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_logic.h"
#include "zu/core/core_fileoverride.h"
#include "zu/core/core_path.h"
#include "zu/core/core_thread.h"

namespace zu::test {
namespace {

class StyleTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Other test programs read the real program folder meanwhile.
    program = make_temp_dir("program");
    path_override_program_folder(program.c_str());
    beside_program = program + "/tavrix4_qtstyle.qss";
    in_data = data_home() + "/tavrix4_qtstyle.qss";
  }
  void TearDown() override {
    std::remove(beside_program.c_str());
    std::remove(in_data.c_str());
    path_override_program_folder(nullptr);
    GuiTest::TearDown();
  }
  std::string chosen(stylesheetsource_t& source) {
    string_t text;
    string_init(text);
    source = stylesheet_choose(text);
    std::string out = string_cstr(text);
    string_free(text);
    return out;
  }

  std::string program, beside_program, in_data;
};

TEST_F(StyleTest, DataFolderThenProgramFolderThenBuiltIn) {
  stylesheetsource_t source;
  const std::string builtin = chosen(source);
  EXPECT_EQ(source, STYLESHEETSOURCE_BuiltIn);
  EXPECT_NE(builtin.find("QFrame#dockTitle"), std::string::npos);

  write_file(beside_program, "QWidget { color: red; }");
  EXPECT_EQ(chosen(source), "QWidget { color: red; }");
  EXPECT_EQ(source, STYLESHEETSOURCE_ProgramFolder);
  EXPECT_FALSE(log.contains("using custom stylesheet"));

  write_file(in_data, "QWidget { color: blue; }");
  EXPECT_EQ(chosen(source), "QWidget { color: blue; }");
  EXPECT_EQ(source, STYLESHEETSOURCE_DataFolder);
  EXPECT_TRUE(log.contains("using custom stylesheet: " + in_data + "\nQWidget { color: blue; }"));

  // Removed again: the next apply falls back.
  std::remove(in_data.c_str());
  std::remove(beside_program.c_str());
  EXPECT_EQ(chosen(source), builtin);
  EXPECT_EQ(source, STYLESHEETSOURCE_BuiltIn);
}

TEST_F(StyleTest, AnUnreadableFileCountsAsMissing) {
  write_file(beside_program, "QWidget { color: red; }");
  std::filesystem::create_directories(in_data);  // a folder where the file should be
  stylesheetsource_t source;
  EXPECT_EQ(chosen(source), "QWidget { color: red; }");
  EXPECT_EQ(source, STYLESHEETSOURCE_ProgramFolder);
  std::filesystem::remove(in_data);
}

// A named pipe would block the start for ever; a huge file is no style sheet.
TEST_F(StyleTest, APipeOrAnOversizedFileInTheDataFolderIsLoggedAndSkipped) {
  write_file(beside_program, "QWidget { color: red; }");
  struct hostile_t {
    const char* name;
    const char* log;
  } cases[] = {{"pipe", "file is not a regular file: "}, {"oversized", "file is too large ("}};
  for (const hostile_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(in_data.c_str());
    if (std::string(c.name) == "pipe")
      ASSERT_EQ(mkfifo(in_data.c_str(), 0600), 0);
    else
      write_file(in_data, "QWidget { color: blue; }" + std::string(FILE_OverrideMaxBytes, ' '));
    log.clear();
    stylesheetsource_t source;
    EXPECT_EQ(chosen(source), "QWidget { color: red; }");
    EXPECT_EQ(source, STYLESHEETSOURCE_ProgramFolder);
    EXPECT_EQ(log.count(c.log, LOGLEVEL_Error), 1u) << log.dump();
    EXPECT_TRUE(log.contains(in_data)) << log.dump();
  }
}

TEST_F(StyleTest, ApplySetsFusionAndTheWholeSheet) {
  QApplication::setStyle("Windows");
  write_file(in_data, "QLabel { color: rgb(1, 2, 3); }");
  stylesheet_apply();
  EXPECT_EQ(app->styleSheet(), "QLabel { color: rgb(1, 2, 3); }");
  app->setStyleSheet(QString());  // the style below the sheet shows
  EXPECT_EQ(QApplication::style()->objectName(), "fusion");
}

TEST_F(StyleTest, EveryPictureTheBuiltInSheetNamesExists) {
  string_t text;
  string_init(text);
  stylesheet_builtin(text);
  const QString sheet = QString::fromUtf8(string_cstr(text));
  string_free(text);
  QRegularExpressionMatchIterator it = QRegularExpression("url\\(([^)]+)\\)").globalMatch(sheet);
  int pictures = 0;
  while (it.hasNext()) {
    const QString file = it.next().captured(1);
    EXPECT_FALSE(QPixmap(file).isNull()) << file.toStdString();
    ++pictures;
  }
  EXPECT_GE(pictures, 30);
}

QWidget* label_panel(MainWindow* w) { return new QLabel("panel", w); }

// The pictures land in the build folder, for a person to look at.
void save_picture(QWidget& widget, const char* name) {
  EXPECT_TRUE(widget.grab().save(QString::fromUtf8(GUI_PICTURES "/") + name)) << name;
}

TEST_F(StyleTest, TheBuiltInSheetDrawsDarkDockTitlesOnTheGreyWindow) {
  stylesheet_apply();
  const guipanels_t panels = {{label_panel, label_panel, label_panel, label_panel, label_panel, label_panel, label_panel}};
  MainWindow window(nullptr, &panels);
  window.show();
  window.dockAction(GUIDOCK_LogViewer)->trigger();
  window.dockAction(GUIDOCK_ScriptControls)->trigger();
  window.resize(1000, 600);  // the offscreen screen is too low for it: show() made it compact
  const QImage picture = window.grab().toImage();
  save_picture(window, "main_window.png");
  QWidget* title = window.dock(GUIDOCK_LogViewer)->titleBarWidget();
  ASSERT_TRUE(qobject_cast<DockTitle*>(title));
  EXPECT_EQ(picture.pixel(title->mapTo(&window, QPoint(1, title->height() / 2))), qRgb(70, 70, 70));
  QWidget* central = window.centralWidget();
  EXPECT_EQ(picture.pixel(central->mapTo(&window, central->rect().center())), qRgb(110, 110, 110));
  WarningDialog warning(nullptr);
  warning.show();
  save_picture(warning, "warning_dialog.png");
  AboutDialog about(nullptr);
  about.show();
  save_picture(about, "about_dialog.png");
}

class IconTest : public GuiTest {
 protected:
  appicons_t& icons() { return *appcontext_icons(app_ctx()); }
  appcontext_t& app_ctx() { return AppTest::app; }
  void TearDown() override {
    appicons_release(icons());
    std::remove(plus().c_str());
    applogic_setup_qt();
    GuiTest::TearDown();
  }
  static std::string plus() { return data_home() + "/icons/svg/plus.svg"; }
};

std::string svg(const std::string& size, const std::string& padding = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + "><!--" + padding + "--><rect width=\"7\" height=\"5\"/></svg>";
}

// A picture in the data folder that would hang, stall or break the window is
// logged with its path and the built-in one stands in; a drawing that declares a
// huge size is drawn at a bounded one.
TEST_F(IconTest, AnOverrideThatCannotBeUsedIsLoggedAndTheBuiltInOneStands) {
  struct hostile_t {
    const char* name;
    std::string text;  // empty: a named pipe
    QSize size;
    const char* log;
  } cases[] = {
      {"pipe", "", QSize(16, 16), "file is not a regular file: "},
      {"oversized", svg("width=\"7\" height=\"5\"", std::string(FILE_OverrideMaxBytes, 'x')), QSize(16, 16),
       "file is too large ("},
      {"broken", "<svg><rect", QSize(16, 16), nullptr},
      {"not a picture", "plain text", QSize(16, 16), nullptr},
      {"huge size", svg("width=\"100000\" height=\"100000\""), QSize(256, 256), nullptr},
  };
  for (const hostile_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(plus().c_str());
    std::filesystem::create_directories(data_home() + "/icons/svg");
    if (c.text.empty())
      ASSERT_EQ(mkfifo(plus().c_str(), 0600), 0);
    else
      write_file(plus(), c.text);
    log.clear();
    appicons_load(icons());
    EXPECT_EQ(appicons_pixmap(icons(), APPICON_Plus)->size(), c.size);
    EXPECT_FALSE(appicons_icon(icons(), APPICON_Plus)->isNull());
    const bool refused = c.size == QSize(16, 16);
    EXPECT_EQ(log.count("unable to use icon, using the built-in one: " + plus(), LOGLEVEL_Error), refused ? 1u : 0u)
        << log.dump();
    if (c.log) {
      EXPECT_EQ(log.count(c.log, LOGLEVEL_Error), 1u) << log.dump();
    }
    appicons_release(icons());
  }
}

// Qt opens the style sheet's pictures itself: a pipe among the data folder's icons
// takes the folder out of the search, and the built-in pictures are drawn.
TEST_F(IconTest, APipeAmongTheDataFolderIconsKeepsQtToTheBuiltInOnes) {
  applogic_setup_qt();
  EXPECT_EQ(QDir::searchPaths("icons").size(), 2);
  std::filesystem::create_directories(data_home() + "/icons/svg");
  ASSERT_EQ(mkfifo(plus().c_str(), 0600), 0);
  applogic_setup_qt();
  EXPECT_EQ(QDir::searchPaths("icons"), QStringList{":"});
  EXPECT_TRUE(log.contains("icon is not a regular file of at most 2097152 bytes: " + plus(), LOGLEVEL_Error));
  EXPECT_FALSE(QPixmap("icons:/icons/svg/plus.svg").isNull());
}

// The folder check on a thread of its own, so a walk that never ends fails the
// test instead of hanging it; false when it has not ended within the limit.
bool checked_in_time(const std::string& folder, bool& usable) {
  struct run_t {
    QString folder;
    std::atomic<bool> done{false};
    bool usable = false;
  };
  auto* run = new run_t{QString::fromStdString(folder)};
  thread_t thread{};
  if (!thread_start(
          thread, ZU_STR("icons check"),
          [](void* u) {
            auto* r = static_cast<run_t*>(u);
            r->usable = appicons_folder_usable(r->folder);
            r->done = true;
          },
          run)) {
    delete run;
    return false;
  }
  thread_join(thread, 10, TIMEUNIT_Seconds);
  if (!run->done) return false;  // still walking: `run` stays with the thread
  usable = run->usable;
  delete run;
  return true;
}

// Links in the data folder's icons are followed as Qt follows them, and the same
// rule holds where they lead: a pipe or an oversized file behind a link leaves the
// data folder's icons out with the log line; a link back up ends the walk, and a
// linked folder of good pictures is used.
TEST_F(IconTest, LinksAmongTheDataFolderIconsAreCheckedWhereTheyLead) {
  const std::string icons = data_home() + "/icons";
  const std::string elsewhere = make_temp_dir("linked_icons");
  enum link_t { LINK_Folder, LINK_File };
  const struct {
    const char* name;
    link_t link;
    const char* target;  // the file the link leads to, or that the linked folder holds as plus.svg
    bool usable;
  } cases[] = {
      {"a linked folder holding a pipe", LINK_Folder, "pipe", false},
      {"a link to a pipe", LINK_File, "pipe", false},
      {"a link to an oversized file", LINK_File, "oversized", false},
      {"a linked folder with a good picture and a link back up", LINK_Folder, "picture", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(icons);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(icons);
    const std::string target = elsewhere + "/plus.svg";
    if (std::string(c.target) == "pipe")
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    else if (std::string(c.target) == "oversized")
      write_file(target, svg("width=\"7\" height=\"5\"", std::string(FILE_OverrideMaxBytes, 'x')));
    else
      write_file(target, svg("width=\"7\" height=\"5\""));
    std::filesystem::create_directory_symlink(icons, elsewhere + "/up");
    if (c.link == LINK_Folder) {
      std::filesystem::create_directory_symlink(elsewhere, icons + "/svg");
    } else {
      std::filesystem::create_directories(icons + "/svg");
      std::filesystem::create_symlink(target, plus());
    }
    log.clear();
    bool usable = false;
    ASSERT_TRUE(checked_in_time(icons, usable)) << "the check did not end";
    EXPECT_EQ(usable, c.usable);
    EXPECT_EQ(log.count("icon is not a regular file of at most 2097152 bytes: " + plus(), LOGLEVEL_Error),
              c.usable ? 0u : 1u)
        << log.dump();

    // The start: Qt looks in the data folder only when the check let it.
    applogic_setup_qt();
    ASSERT_EQ(QDir::searchPaths("icons").size(), c.usable ? 2 : 1) << "a pipe would block the window";
    EXPECT_EQ(log.contains("icons in the data folder are not used", LOGLEVEL_Error), !c.usable);
    EXPECT_EQ(QPixmap("icons:/icons/svg/plus.svg").size(), c.usable ? QSize(7, 5) : QSize(16, 16));
  }
  std::filesystem::remove_all(icons);
}

// A link to a large tree is not walked to its end: the check stops, says where,
// and the data folder's icons are left out.
TEST_F(IconTest, ALinkToALargeTreeStopsTheCheck) {
  const std::string tree = make_temp_dir("large_tree");
  for (int i = 0; i <= APPICONS_MaxFolderEntries; ++i) write_file(tree + "/" + std::to_string(i), "");
  std::filesystem::create_directories(data_home() + "/icons");
  std::filesystem::create_directory_symlink(tree, data_home() + "/icons/svg");
  EXPECT_FALSE(appicons_folder_usable(QString::fromStdString(data_home() + "/icons")));
  const std::string line = "more than 4096 entries among the icons, stopped at: " + data_home() + "/icons/svg/";
  EXPECT_EQ(log.count(line, LOGLEVEL_Error), 1u) << log.dump();
  std::filesystem::remove_all(data_home() + "/icons");
}

TEST_F(IconTest, EveryEntryLoadsItsOwnPictureAndReleaseClearsThem) {
  for (u32 id = 0; id < APPICON_Count; ++id) EXPECT_EQ(appicons_pixmap(icons(), id), nullptr);
  appicons_load(icons());
  for (u32 id = 0; id < APPICON_Count; ++id) {
    ASSERT_NE(appicons_pixmap(icons(), id), nullptr) << appicon_file(id);
    EXPECT_FALSE(appicons_pixmap(icons(), id)->isNull()) << appicon_file(id);
    EXPECT_FALSE(appicons_icon(icons(), id)->isNull()) << appicon_file(id);
  }
  // Two entries from one file are still two objects.
  EXPECT_STREQ(appicon_file(APPICON_NodeStatus), appicon_file(APPICON_CameraStatus));
  EXPECT_NE(appicons_pixmap(icons(), APPICON_NodeStatus), appicons_pixmap(icons(), APPICON_CameraStatus));
  EXPECT_NE(appicons_icon(icons(), APPICON_NodeStatus), appicons_icon(icons(), APPICON_CameraStatus));
  EXPECT_EQ(appicons_pixmap(icons(), APPICON_Count), nullptr);
  appicons_release(icons());
  appicons_release(icons());
  for (u32 id = 0; id < APPICON_Count; ++id) {
    EXPECT_EQ(appicons_pixmap(icons(), id), nullptr);
    EXPECT_EQ(appicons_icon(icons(), id), nullptr);
  }
}

TEST_F(IconTest, APictureInTheDataFolderReplacesTheBuiltInOne) {
  write_file(data_home() + "/icons/svg/plus.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"5\"><rect width=\"7\" height=\"5\"/></svg>");
  appicons_load(icons());
  EXPECT_EQ(appicons_pixmap(icons(), APPICON_Plus)->size(), QSize(7, 5));
  EXPECT_EQ(appicons_pixmap(icons(), APPICON_Minus)->size(), QSize(16, 16));
}

// Every entry the context menus and the camera table's Clocks button give a
// picture shows it (the registry's pixmaps once came out as empty icons).
TEST_F(IconTest, MenuEntriesShowTheirPictures) {
  appicons_load(icons());
  gui_models_create();
  {
    QWidget parent;
    Actions actions;
    CameraMenu camera(&actions, &parent);
    PhotoMenu photo(&actions, &parent);
    NodeMenu node(&actions, &parent);
    BarcodeMenu barcode(&actions, &parent);
    CameraDBWidget table;
    const struct {
      const QMenu* menu;
      std::vector<const char*> with_icons;
    } menus[] = {
        {&camera, {"Shoot", "Auto Focus", "Connect", "Disconnect", "Identify", "Rename", "Rename Node", "Set Group",
                   "Set Trigger Index", "Set Orientation", "Apply Preset"}},
        {&photo, {"Download", "Transfer", "Reshoot with same name", "View", "Rename", "Recompute name",
                  "Scan for barcode", "Hide", "Unhide", "Delete", "Delete and Rollback", "Open in editor",
                  "Browse to folder"}},
        {&node, {"Rename", "Reconnect", "Clean", "Remove Node", "Transfer Log", "Set Network Mode"}},
        {&barcode, {"Activate", "View photo", "Hide", "Unhide"}},
        {table.findChild<QPushButton*>("buttonClocks")->menu(), {"Check camera clocks", "Synchronise to local time"}},
    };
    for (const auto& m : menus) {
      for (const char* text : m.with_icons) {
        const QAction* found = nullptr;
        for (const QAction* a : m.menu->actions())
          if (a->text() == QLatin1String(text)) found = a;
        ASSERT_NE(found, nullptr) << text;
        EXPECT_FALSE(found->icon().isNull()) << text;
      }
    }
  }
  gui_models_free();
}

}  // namespace
}  // namespace zu::test
