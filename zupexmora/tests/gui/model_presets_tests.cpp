// The camera presets model over a store: rows as presets are added, changed and
// removed, in the order Qt's model rules require.
#include <QSignalSpy>

#include "gui/model/model_camerapresets.h"
#include "gridgui_support.h"

namespace zu::test {
namespace {

// Checks that a model built over a plain preset store follows it without being told separately:
// the tests change only the store and read the result from the model's cells and signals. The
// store is set up before each test and freed after it, and each model is local to its test, so it
// is gone before the store is freed.
class PresetsModelTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    camerapresets_init(store);
  }
  void TearDown() override {
    camerapresets_free(store);
    AppTest::TearDown();
  }
  camerapreset_t* add(const char* name) { return camerapresets_add(store, text_t(name)); }
  QStringList names(QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, PRESETCOLUMN_Name).data().toString();
    return out;
  }
  camerapresets_t store{};
};

TEST_F(PresetsModelTest, EmptyStoreHasNoRowsButAllHeaders) {
  CameraPresetsModel model(store);
  auto tester = model_tester(&model);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 14);
  EXPECT_EQ(model.headerData(PRESETCOLUMN_Exposure, Qt::Horizontal).toString(), "Exposure +/-");
  EXPECT_EQ(model.headerData(PRESETCOLUMN_PixelShiftMode, Qt::Horizontal).toString(), "Pixel Shift");
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
  // With 14 columns the valid sections are 0 to 13, so 14 is the first one past the end.
  EXPECT_FALSE(model.headerData(14, Qt::Horizontal).isValid());
}

TEST_F(PresetsModelTest, RowsFollowTheStoreAndRemovalsPassTheModelTester) {
  add("first");
  CameraPresetsModel model(store);
  auto tester = model_tester(&model);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  camerapreset_t* second = add("second");
  add("third");
  // "first" was in the store before the model existed and is an initial row, not an insert.
  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(names(model), QStringList({"first", "second", "third"}));
  EXPECT_EQ(model.index(1, PRESETCOLUMN_ISO).data().toString(), "") << "values come with the change";

  string_set_std(second->iso, "800");
  string_set_std(second->colour_temp, "5600");
  camerapresets_changed(store, second);
  // The two string writes announce nothing themselves. The single camerapresets_changed() call
  // gives one signal that spans the row from column 0 to 13.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 0));
  EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, 13));
  EXPECT_EQ(model.index(1, PRESETCOLUMN_ISO).data().toString(), "800");
  EXPECT_EQ(model.index(1, PRESETCOLUMN_ColourTemperature).data().toString(), "5600");
  EXPECT_EQ(model.index(1, 0).data(GUIROLE_Record).value<camerapreset_t*>(), second);
  EXPECT_EQ(inserted.size(), 2) << "a change inserts nothing";

  // The tester checks that the row after the removed one moves up into its place.
  camerapresets_remove(store, second);
  ASSERT_EQ(removed.size(), 1);
  // Argument 1 of rowsRemoved is the first removed row, here the place "second" had between its
  // neighbours.
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(names(model), QStringList({"first", "third"}));
  camerapresets_remove(store, camerapresets_get(store, 0));
  // Position 0 again, because "third" moved there when "first" was removed.
  camerapresets_remove(store, camerapresets_get(store, 0));
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace zu::test
