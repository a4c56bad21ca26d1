// The display options form: loading from the application options, copying the
// controls into the record, writing back what changed, and a cancelled colour choice.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "gui/widget/widget_displayoptions.h"
#include "gui_support.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

namespace zu::test {
namespace {

// Drives the display options form by finding its controls by object name and changing them as a
// user would. Values flow from the application options into the record when the form is built,
// from the controls into the record when one of them moves, and back into the application options
// when the form is deleted. A test therefore sets the application options before build() and
// checks them again after the delete. The record has to outlive the form, which is given a pointer
// to it.
class DisplayOptionsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    displayoptions_init(options);
  }
  void TearDown() override {
    // The form goes first: its deletion writes values back, and it still points at the record
    // released on the next line. Tests that delete the form themselves set it to null, which makes
    // this delete do nothing.
    delete form;
    displayoptions_free(options);
    GuiTest::TearDown();
  }
  void build() { form = new DisplayOptionsWidget(&options); }
  template <class T>
  T* child(const char* name) {
    // EXPECT_NE records a wrong name but doesn't stop the test, so a caller that uses the null
    // result crashes right after the name was reported.
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  displayoptions_t options;
  DisplayOptionsWidget* form = nullptr;
};

TEST_F(DisplayOptionsTest, ANewRecordHoldsTheDefaultsBeforeAnyFormLoadsIt) {
  const displayoptions_t& o = options;
  // Flags, counts and floats are all widened to double so that one loop can compare them. The
  // expected values are small whole numbers, which a double holds exactly, so plain equality is
  // enough.
  const struct {
    const char* name;
    double value, expected;
  } cases[] = {
      {"mirror", double(o.mirror), 0},
      {"showGrid", double(o.showGrid), 0},
      {"showHistogram", double(o.showHistogram), 1},
      {"showHighlights", double(o.showHighlights), 0},
      {"showBackground", double(o.showBackground), 0},
      {"showQuickLoupe", double(o.showQuickLoupe), 1},
      {"showLiveviewQuickLoupe", double(o.showLiveviewQuickLoupe), 1},
      {"showLiveviewIndicator", double(o.showLiveviewIndicator), 1},
      {"showFilmstripPanel", double(o.showFilmstripPanel), 1},
      {"showToolPanels", double(o.showToolPanels), 1},
      {"applyPhotoRotation", double(o.applyPhotoRotation), 1},
      {"applyCameraRotation", double(o.applyCameraRotation), 0},
      {"mouseWheelFocus", double(o.mouseWheelFocus), 1},
      {"pulse", double(o.pulse), 0},
      {"liveviewOpacity", double(o.liveviewOpacity), 1},
      {"liveviewBrightness", double(o.liveviewBrightness), 1},
      {"reviewTime", double(o.reviewTime), 4},
      {"fontSize", double(o.fontSize), 16},
      {"gridRows", double(o.gridRows), 10},
      {"gridColumns", double(o.gridColumns), 10},
      {"photoSpacing", double(o.photoSpacing), 8},
      {"quickLoupeSize", double(o.quickLoupeSize), 20},
      {"cardPreviewMode", double(o.cardPreviewMode), 0},
      {"backgroundColour.red", double(o.backgroundColour.red), 0},
      {"backgroundColour.green", double(o.backgroundColour.green), 0},
      {"backgroundColour.blue", double(o.backgroundColour.blue), 0},
      {"backgroundColour.alpha", double(o.backgroundColour.alpha), 0},
      {"gridColour.red", double(o.gridColour.red), 0},
      {"gridColour.green", double(o.gridColour.green), 0},
      {"gridColour.blue", double(o.gridColour.blue), 0},
      {"gridColour.alpha", double(o.gridColour.alpha), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_FALSE(pathparts_not_empty(o.backgroundImage));
  EXPECT_EQ(o.window, nullptr);
  EXPECT_EQ(o.cameraMenu, nullptr);
  EXPECT_EQ(o.photoMenu, nullptr);
  EXPECT_EQ(o.cameraModel, nullptr);
  EXPECT_EQ(o.photoModel, nullptr);
}

TEST_F(DisplayOptionsTest, FontSizeShowsMediumOnlyForSixteenAndKeepsTheStoredValue) {
  // 14 is the telling case: it shows as Small, whose own size is 12, yet the record must still
  // hold 14 because loading doesn't pass the value back through the box.
  for (s32 size : {12, 14, 16}) {
    SCOPED_TRACE(size);
    // Deleting after the assignment below could put the previous size back over the new one. On
    // the first pass the pointer is null and nothing happens.
    delete form;  // writes its own value back first
    app_options().fontSize = size;
    build();
    EXPECT_EQ(child<QComboBox>("combo_fontSize")->currentText(), size == 16 ? "Medium" : "Small");
    EXPECT_EQ(options.fontSize, u32(size));
  }
  // The last pass left 16, shown as Medium, so index 0 is a real change and the box emits its
  // signal.
  child<QComboBox>("combo_fontSize")->setCurrentIndex(0);
  EXPECT_EQ(options.fontSize, 12u);
}

TEST_F(DisplayOptionsTest, AnyControlCopiesEveryControlIntoTheRecord) {
  appoptions_t& app = app_options();
  // 60 and 5000 lie beyond what their controls accept, so the controls show 40 and 1000 while the
  // record keeps the loaded numbers.
  app.quickLoupeSize = 60;
  app.gridRows = 5000;
  app.showToolPanels = false;
  build();
  EXPECT_EQ(options.quickLoupeSize, 60u);  // kept until a control moves
  EXPECT_EQ(child<QSlider>("slider_quickLoupeSize")->value(), 40);
  EXPECT_FALSE(options.showToolPanels);
  EXPECT_EQ(child<QSpinBox>("spin_gridRows")->maximum(), 1000);
  EXPECT_EQ(child<QSpinBox>("spin_gridColumns")->maximum(), 100);

  // One check box is moved, but the record takes the value of every control: 60 becomes 40 and
  // 5000 becomes 1000, though nobody touched those two.
  child<QCheckBox>("check_applyCameraRotation")->setChecked(true);
  EXPECT_TRUE(options.applyCameraRotation);
  EXPECT_EQ(options.quickLoupeSize, 40u);
  EXPECT_EQ(options.gridRows, 1000u);
  child<QCheckBox>("check_showToolPanels")->setChecked(true);
  child<QSpinBox>("spin_reviewTime")->setValue(9);
  EXPECT_TRUE(options.showToolPanels);
  EXPECT_EQ(options.reviewTime, 9u);

  delete form;
  // Keeps TearDown from deleting the form a second time.
  form = nullptr;
  EXPECT_EQ(app.reviewTime, 9);
  EXPECT_EQ(app.quickLoupeSize, 40);
  EXPECT_TRUE(app.applyCameraRotation);
  EXPECT_TRUE(app.showToolPanels);
}

TEST_F(DisplayOptionsTest, TwoDisplaysEachWriteBackOnlyWhatTheyChanged) {
  appoptions_t& app = app_options();
  app.reviewTime = 4;
  app.gridRows = 10;
  build();
  // A record of its own leaves the application options as the only state the two forms share.
  displayoptions_t second_options;
  displayoptions_init(second_options);
  auto* second = new DisplayOptionsWidget(&second_options);
  second->findChild<QSpinBox*>("spin_reviewTime")->setValue(7);
  delete second;
  displayoptions_free(second_options);
  EXPECT_EQ(app.reviewTime, 7);
  // This form loaded a review time of 4 and still shows it. Writing back everything on deletion
  // would put that 4 over the 7 stored by the second form.
  child<QSpinBox>("spin_gridRows")->setValue(20);
  delete form;
  form = nullptr;
  EXPECT_EQ(app.gridRows, 20);
  EXPECT_EQ(app.reviewTime, 7) << "the first display never touched the review time";
}

TEST_F(DisplayOptionsTest, ColourButtonsShowTheColourAndACancelledChoiceKeepsIt) {
  app_options().backgroundColour = colour_t{0.1f, 0.1f, 0.1f, 1.0f};
  app_options().gridColour = colour_t{1, 1, 1, 1};
  build();
  // 0.1 of 255 is 25.5, which rounds to 26, or 1a in hex.
  EXPECT_EQ(child<QPushButton>("button_backgroundColour")->styleSheet(), "background-color: #1a1a1a");
  EXPECT_EQ(child<QPushButton>("button_gridColour")->styleSheet(), "background-color: #ffffff");
  // The handler below blocks until its modal dialog closes, so the answer has to be queued first;
  // the timer fires inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      EXPECT_EQ(dialog->windowTitle(), "Choose the colour for the display background");
      static_cast<QDialog*>(dialog)->reject();
    }
  });
  form->handleBackgroundColour();
  EXPECT_FLOAT_EQ(options.backgroundColour.red, 0.1f);
  // The style sheet shows only red, green and blue, so alpha is checked in the record.
  EXPECT_FLOAT_EQ(options.backgroundColour.alpha, 1.0f);
  EXPECT_EQ(child<QPushButton>("button_backgroundColour")->styleSheet(), "background-color: #1a1a1a");
}

}  // namespace
}  // namespace zu::test
