/*
 * Shows the presets in a combo box fed by a sorted proxy, with the current preset's property
 * values in labels below. Combo indexes and the rows in the proxy's signals are the same numbers,
 * and presetAt() turns one into a record or null. A user's choice applies the preset, while
 * insertions and edits in the model select the row concerned and refresh the labels.
 */
#include "gui/widget/widget_presetcontrols.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include "gui/dialog/dialog_addpreset.h"
#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/gui_metatypes.h"
#include "gui/model/model_camerapresets.h"
#include "gui/model/model_text.h"
#include "ui_widget_presetcontrols.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

// Indexed by property number, so the order must follow camerapresetproperty_t. A missing entry
// still compiles and leaves a null pointer, which shows as an empty caption.
const char* const kCaptions[CAMERAPRESETPROPERTY_Count] = {
    "Aperture:",      "Shutter Speed:", "ISO:",        "Exposure +/-:", "Quality:",       "Metering Mode:", "White Balance:",
    "Colour Temp:",   "Focus Mode:",    "Drive Mode:", "Storage:",      "Mirror Lockup:", "Pixel Shift:",
};

}  // namespace

PresetControls::PresetControls(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::PresetControls), m_actions(GUIApplication::running()->actions()) {
  m_ui->setupUi(this);
  m_ui->button_Remove->setEnabled(false);
  m_ui->button_Apply->setEnabled(false);
  // One caption and value per preset property, below the list.
  QGridLayout* group = m_ui->groupPresets;
  // Property rows go below those the form already has: with a row count of 3, property 0 lands in
  // row 3.
  const int first = group->rowCount();
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    auto* caption = new QLabel(QString::fromLatin1(kCaptions[i]), this);
    caption->setAlignment(Qt::AlignRight);
    auto* value = new QLabel(this);
    group->addWidget(caption, first + int(i), 0);
    group->addWidget(value, first + int(i), 1);
    m_rows[i] = {caption, value};
  }
  group->setColumnStretch(1, 1);

  m_model = new CameraPresetsModel(this);
  m_proxy = new QSortFilterProxyModel(this);
  m_proxy->setSourceModel(m_model);
  m_proxy->setDynamicSortFilter(true);
  m_proxy->setSortCaseSensitivity(Qt::CaseSensitive);
  // One call is enough: with the dynamic sort filter on, later insertions and renames are sorted
  // into place.
  m_proxy->sort(PRESETCOLUMN_Name, Qt::AscendingOrder);
  m_ui->comboCameraPreset->setModel(m_proxy);
  m_ui->comboCameraPreset->setModelColumn(PRESETCOLUMN_Name);

  connect(m_ui->button_Add, &QPushButton::clicked, this, &PresetControls::showAddPresetDialog);
  connect(m_ui->button_Remove, &QPushButton::clicked, this, &PresetControls::deleteCameraPreset);
  connect(m_ui->button_Apply, &QPushButton::clicked, this, &PresetControls::applyCameraPreset);
  QComboBox* list = m_ui->comboCameraPreset;
  // activated fires for a user's choice, currentIndexChanged also for changes made by code.
  // Applying hangs on the first alone, so the setCurrentIndex() calls below never send a preset to
  // the cameras.
  connect(list, qOverload<int>(&QComboBox::activated), this, &PresetControls::activateCameraPreset);
  connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this, &PresetControls::updateCameraPreset);
  connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &PresetControls::updateCameraPresetRow);
  connect(m_proxy, &QAbstractItemModel::dataChanged, this, &PresetControls::updateCameraPresetData);
  // The combo may have taken its index in setModel(), before the connections existed, so the
  // labels are filled by hand.
  updateCameraPreset(m_ui->comboCameraPreset->currentIndex());
}

PresetControls::~PresetControls() { delete m_ui; }

AddPresetDialog* PresetControls::addPresetDialog() {
  if (!m_dialog) m_dialog = new AddPresetDialog(this);
  return m_dialog;
}

camerapreset_t* PresetControls::presetAt(int index) const {
  // An empty combo box reports index -1, which ends here as null.
  if (index < 0 || index >= m_proxy->rowCount()) return nullptr;
  return gui_record<camerapreset_t>(m_proxy->index(index, PRESETCOLUMN_Name));
}

void PresetControls::apply(camerapreset_t* preset) { camerapreset_apply(preset, m_actions->presetActions()); }

void PresetControls::enableButtons() {
  const bool any = m_proxy->rowCount() > 0;
  m_ui->button_Remove->setEnabled(any);
  m_ui->button_Apply->setEnabled(any);
}

void PresetControls::showAddPresetDialog() { addPresetDialog()->showDialog(); }

void PresetControls::applyCameraPreset() {
  if (camerapreset_t* preset = presetAt(m_ui->comboCameraPreset->currentIndex())) apply(preset);
}

void PresetControls::deleteCameraPreset() {
  if (camerapreset_t* preset = presetAt(m_ui->comboCameraPreset->currentIndex())) camerapresets_remove(gui_presets(), preset);
  enableButtons();
}

void PresetControls::activateCameraPreset(int index) {
  camerapreset_t* preset = presetAt(index);
  if (!preset)
    updateCameraPreset(index);
  else
    apply(preset);
}

void PresetControls::updateCameraPreset(int index) {
  enableButtons();
  camerapreset_t* preset = presetAt(index);
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    const QString text = preset ? qtext(camerapreset_property(*preset, camerapresetproperty_t(i))) : QString();
    m_rows[i].second->setText(text);
    // A null preset gives empty text throughout, so the values are blank and their captions
    // greyed.
    m_rows[i].first->setEnabled(!text.isEmpty());
  }
}

void PresetControls::updateCameraPresetRow(const QModelIndex&, int first, int) {
  // The row is a proxy row, already in sorted position, so a new preset becomes the current one
  // wherever its name puts it.
  m_ui->comboCameraPreset->setCurrentIndex(first);
  updateCameraPreset(first);
}

void PresetControls::updateCameraPresetData(const QModelIndex& topLeft, const QModelIndex&, const QVector<int>&) {
  m_ui->comboCameraPreset->setCurrentIndex(topLeft.row());
  // Needed because setCurrentIndex() emits nothing when the edited row is already current; the
  // labels would keep the old values.
  updateCameraPreset(topLeft.row());
}

}  // namespace zu
