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
#include "zu/app/app_context.h"

namespace zu {

namespace {

const char* const kCaptions[CAMERAPRESETPROPERTY_Count] = {
    "Aperture:",      "Shutter Speed:", "ISO:",        "Exposure +/-:", "Quality:",       "Metering Mode:", "White Balance:",
    "Colour Temp:",   "Focus Mode:",    "Drive Mode:", "Storage:",      "Mirror Lockup:", "Pixel Shift:",
};


}  // namespace

PresetControls::PresetControls(QWidget* parent)
    : QWidget(parent), m_actions(GUIApplication::running()->actions()) {
  setObjectName(QStringLiteral("PresetControls"));
  setWindowTitle(QStringLiteral("Form"));
  setFocusPolicy(Qt::ClickFocus);
  resize(290, 423);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setContentsMargins(6, 6, 6, 6);
  auto* buttons = new QHBoxLayout();
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  m_add = button("button_Add", "Add");
  m_remove = button("button_Remove", "Remove");
  m_apply = button("button_Apply", "Apply");
  grid->addLayout(buttons, 1, 0);
  auto* group = new QGridLayout();
  group->setObjectName(QStringLiteral("groupPresets"));
  auto* label = new QLabel(QStringLiteral("Preset:"), this);
  label->setObjectName(QStringLiteral("label_5"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_list = new QComboBox(this);
  m_list->setObjectName(QStringLiteral("comboCameraPreset"));
  m_list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  group->addWidget(label, 0, 0);
  group->addWidget(m_list, 0, 1);
  grid->addLayout(group, 3, 0);
  grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
  m_remove->setEnabled(false);
  m_apply->setEnabled(false);
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    auto* caption = new QLabel(QString::fromLatin1(kCaptions[i]), this);
    caption->setAlignment(Qt::AlignRight);
    auto* value = new QLabel(this);
    group->addWidget(caption, int(i) + 1, 0);
    group->addWidget(value, int(i) + 1, 1);
    m_rows[i] = {caption, value};
  }
  group->setColumnStretch(1, 1);

  m_model = new CameraPresetsModel(this);
  m_proxy = new QSortFilterProxyModel(this);
  m_proxy->setSourceModel(m_model);
  m_proxy->setDynamicSortFilter(true);
  m_proxy->setSortCaseSensitivity(Qt::CaseSensitive);
  m_proxy->sort(PRESETCOLUMN_Name, Qt::AscendingOrder);
  m_list->setModel(m_proxy);
  m_list->setModelColumn(PRESETCOLUMN_Name);

  connect(m_add, &QPushButton::clicked, this, &PresetControls::showAddPresetDialog);
  connect(m_remove, &QPushButton::clicked, this, &PresetControls::deleteCameraPreset);
  connect(m_apply, &QPushButton::clicked, this, &PresetControls::applyCameraPreset);
  connect(m_list, qOverload<int>(&QComboBox::activated), this, &PresetControls::activateCameraPreset);
  connect(m_list, qOverload<int>(&QComboBox::currentIndexChanged), this, &PresetControls::updateCameraPreset);
  connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &PresetControls::updateCameraPresetRow);
  connect(m_proxy, &QAbstractItemModel::dataChanged, this, &PresetControls::updateCameraPresetData);
  updateCameraPreset(m_list->currentIndex());
}

PresetControls::~PresetControls() = default;

AddPresetDialog* PresetControls::addPresetDialog() {
  if (!m_dialog) m_dialog = new AddPresetDialog(this);
  return m_dialog;
}

camerapreset_t* PresetControls::presetAt(int index) const {
  if (index < 0 || index >= m_proxy->rowCount()) return nullptr;
  return gui_record<camerapreset_t>(m_proxy->index(index, PRESETCOLUMN_Name));
}

void PresetControls::apply(camerapreset_t* preset) { camerapreset_apply(preset, m_actions->presetActions()); }

void PresetControls::enableButtons() {
  const bool any = m_proxy->rowCount() > 0;
  m_remove->setEnabled(any);
  m_apply->setEnabled(any);
}

void PresetControls::showAddPresetDialog() { addPresetDialog()->showDialog(); }

void PresetControls::applyCameraPreset() {
  if (camerapreset_t* preset = presetAt(m_list->currentIndex())) apply(preset);
}

void PresetControls::deleteCameraPreset() {
  if (camerapreset_t* preset = presetAt(m_list->currentIndex())) camerapresets_remove(gui_presets(), preset);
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
    m_rows[i].first->setEnabled(!text.isEmpty());
  }
}

void PresetControls::updateCameraPresetRow(const QModelIndex&, int first, int) {
  m_list->setCurrentIndex(first);
  updateCameraPreset(first);
}

void PresetControls::updateCameraPresetData(const QModelIndex& topLeft, const QModelIndex&, const QVector<int>&) {
  m_list->setCurrentIndex(topLeft.row());
  updateCameraPreset(topLeft.row());
}

}  // namespace zu
