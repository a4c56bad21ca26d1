// The windowed application makes its grid models before its main window and its
// own commands object serves the window's menus; the shutdown deletes the models.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>

#include "gui/gui_actions.h"
#include "gui/gui_mainwindow.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_filteredphoto.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_registry.h"
#include "gui_support.h"

namespace zu::test {
namespace {

using ApplicationModelsTest = GuiTest;

// A camera record goes into the grid while no model exists yet, and buildInterface() then makes
// the models, which have to pick it up; hence the one row. From there the test follows a menu
// action to the commands object and ends with the quit, after which both the application and the
// registry must hand out null.
TEST_F(ApplicationModelsTest, ModelsComeBeforeTheWindowAndGoAtShutdown) {
  grid_find_camera(app_grid(), text_t("Canon|R5|1"), true);
  EXPECT_EQ(app->cameraGridModel(), nullptr);
  ASSERT_NE(app->actions(), nullptr);
  // Both sides are compared as QObject pointers, so this tests identity, not just that each of
  // them exists.
  EXPECT_EQ(app->commands(), static_cast<QObject*>(app->actions()));
  ASSERT_TRUE(app->buildInterface());
  ASSERT_NE(app->cameraGridModel(), nullptr);
  EXPECT_NE(app->barcodeGridModel(), nullptr);
  EXPECT_NE(app->nodeGridModel(), nullptr);
  EXPECT_NE(app->photoGridModel(), nullptr);
  EXPECT_NE(app->cameraGroupsModel(), nullptr);
  auto tester = std::make_unique<QAbstractItemModelTester>(app->cameraGridModel(),
                                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(app->cameraGridModel()->rowCount(), 1);
  // No source is set here: the filter finds the photo model by itself when it is constructed.
  FilteredPhotoModel photos;
  EXPECT_EQ(photos.sourceModel(), static_cast<QAbstractItemModel*>(app->photoGridModel()));

  // Take Photo reaches the application's commands.
  QAction* take = app->window()->findChild<QAction*>(QStringLiteral("actionTakePhoto"));
  ASSERT_NE(take, nullptr);
  EXPECT_TRUE(take->isVisible());
  QSignalSpy shooting(app->actions(), &Actions::aboutToShoot);
  take->trigger();
  EXPECT_EQ(shooting.size(), 1);

  // The tester watches the camera model, so it goes first; handleQuit() deletes that model.
  tester.reset();
  app->handleQuit();
  EXPECT_EQ(app->cameraGridModel(), nullptr);
  EXPECT_EQ(gui_models().photos, nullptr);
}

}  // namespace
}  // namespace zu::test
