// The main window's tabs: four work areas in order, the barcode page left out, an
// empty Capture page while there is no display, and each table on its page.
#include <QTabWidget>

#include "widget_support.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_cameradb.h"
#include "gui/widget/widget_main.h"
#include "gui/widget/widget_nodedb.h"
#include "gui/widget/widget_photodb.h"

namespace zu::test {
namespace {

using MainWidgetTest = GuiWidgetTest;

// Builds the main widget over one photo and no display, checks what each tab holds, then makes the
// calls that would need a display. The models are created before the widget and freed after it,
// which is what the inner scope is for.
TEST_F(MainWidgetTest, FourTabsInOrderAndAnEmptyCaptureWithoutADisplay) {
  gui_models_create();
  gridphoto_t* photo = add_photo("p|1", "one.jpg", PHOTOLOCATION_LocalDisk, true);
  {
    MainWidget w;
    QTabWidget* tabs = w.tabs();
    ASSERT_EQ(tabs->count(), 4);
    const char* texts[] = {"Capture", "Photos", "Cameras", "Network"};
    const char* names[] = {"tab_Display", "tab_Photos", "tab_Cameras", "tab_Network"};
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(tabs->tabText(i).toStdString(), texts[i]);
      EXPECT_EQ(tabs->widget(i)->objectName().toStdString(), names[i]);
      EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(w.displayWidget(), nullptr);
    // findChildren searches all levels, so an empty result means the page holds no widget at any
    // depth.
    EXPECT_TRUE(tabs->widget(0)->findChildren<QWidget*>().isEmpty());
    EXPECT_NE(tabs->widget(1)->findChild<PhotoDBWidget*>(), nullptr);
    EXPECT_NE(tabs->widget(2)->findChild<CameraDBWidget*>(), nullptr);
    EXPECT_NE(tabs->widget(3)->findChild<NodeDBWidget*>(), nullptr);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("BarcodeDBWidget")), nullptr) << "the barcode table is not built";

    // Tab 2 is neither the starting tab nor Capture, so a handler that switched pages would show
    // in the last check.
    tabs->setCurrentIndex(2);
    w.handleViewPhoto(photo);
    w.handleViewPhoto(nullptr);
    w.handleResetLayout();
    EXPECT_EQ(tabs->currentIndex(), 2) << "without a display nothing is shown";
  }
  gui_models_free();
}

}  // namespace
}  // namespace zu::test
