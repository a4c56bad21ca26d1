// The slider menu entry: a float range on 100 whole steps, its value label and
// caption.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

#include "gui/widget/widget_slideraction.h"
#include "gridgui_support.h"

namespace zu::test {
namespace {

// Widgets need an application object; one for each test, as the window's own
// tests make theirs.
class SliderActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zupexmora_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  }
  std::unique_ptr<QApplication> app;
};

QSlider* slider_of(SliderAction& a) { return a.defaultWidget()->findChild<QSlider*>(); }
// The labels in layout order: caption, value.
QList<QLabel*> labels_of(SliderAction& a) { return a.defaultWidget()->findChildren<QLabel*>(); }

TEST_F(SliderActionTest, RangesMapOntoAHundredSteps) {
  struct rangecase_t {
    float min, max, value;
    int lowest, highest, position;
  };
  const rangecase_t cases[] = {{0, 1, 1, 0, 100, 100}, {0, 4, 1, 0, 100, 25}, {-1, 1, 0.5f, -50, 50, 25},
                               {1, 3, 2, 50, 150, 100}};
  for (const rangecase_t& c : cases) {
    SliderAction a;
    a.setRange(c.min, c.max);
    a.setValue(c.value);
    QSlider* s = slider_of(a);
    EXPECT_EQ(s->minimum(), c.lowest) << c.min << ".." << c.max;
    EXPECT_EQ(s->maximum(), c.highest) << c.min << ".." << c.max;
    EXPECT_EQ(s->value(), c.position) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(a.value(), c.value);
  }
}

TEST_F(SliderActionTest, MovingTheSliderUpdatesTheLabelAndSignalsTheTruncatedValue) {
  SliderAction a;
  QSignalSpy moved(&a, &SliderAction::valueChanged);
  QLabel* value_label = labels_of(a).at(1);
  EXPECT_EQ(value_label->text(), "1.00");
  EXPECT_EQ(slider_of(a)->value(), 100);
  slider_of(a)->setValue(37);
  EXPECT_FLOAT_EQ(a.value(), 0.37f);
  EXPECT_EQ(value_label->text(), "0.37");
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved[0][0].toInt(), 0);

  // setValue alone leaves the label until the position actually moves.
  a.setRange(0, 4);
  a.setValue(0.37f);  // position 9 of 0..100 on 0..4: a real move
  EXPECT_EQ(value_label->text(), "0.36");
  const int before = moved.size();
  a.setValue(0.36f);  // the same position: no move, no signal
  EXPECT_EQ(moved.size(), before);
  a.setValue(3);
  EXPECT_EQ(value_label->text(), "3.00");
  EXPECT_EQ(moved.back()[0].toInt(), 3);
}

TEST_F(SliderActionTest, CaptionShowsOnlyWithText) {
  SliderAction a;
  QLabel* caption = labels_of(a).at(0);
  EXPECT_TRUE(caption->isHidden());
  a.setText(QStringLiteral("Live View Opacity"));
  EXPECT_FALSE(caption->isHidden());
  EXPECT_EQ(caption->text(), "Live View Opacity:");
  a.setText(QString());
  EXPECT_TRUE(caption->isHidden());
}

}  // namespace
}  // namespace zu::test
