#include "gui/dialog/dialog_addpreset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_camerapresets.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

struct presetrow_t {
  const char* text;
  camerapropertytype_t property;
};
constexpr presetrow_t kRows[CAMERAPRESETPROPERTY_Count] = {
    {"Aperture", CAMERAPROPERTYTYPE_Aperture},
    {"Shutter Speed", CAMERAPROPERTYTYPE_ShutterSpeed},
    {"ISO", CAMERAPROPERTYTYPE_ISO},
    {"Exposure +/-", CAMERAPROPERTYTYPE_Exposure},
    {"Quality", CAMERAPROPERTYTYPE_Quality},
    {"Metering Mode", CAMERAPROPERTYTYPE_MeteringMode},
    {"White Balance", CAMERAPROPERTYTYPE_WhiteBalance},
    {"Colour Temp", CAMERAPROPERTYTYPE_ColourTemperature},
    {"Focus Mode", CAMERAPROPERTYTYPE_FocusMode},
    {"Drive Mode", CAMERAPROPERTYTYPE_DriveMode},
    {"Storage", CAMERAPROPERTYTYPE_Storage},
    {"Mirror Lockup", CAMERAPROPERTYTYPE_MirrorLockup},
    {"Pixel Shift", CAMERAPROPERTYTYPE_PixelShiftMode},
};


}  // namespace

AddPresetDialog::AddPresetDialog(QWidget* parent)
    : Dialog(parent, "Add New Camera Preset"), m_actions(GUIApplication::running()->actions()) {
  setObjectName(QStringLiteral("AddPresetDialog"));
  resize(351, 199);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setWindowIcon(QIcon(QStringLiteral(":/icons/svg/clipboard-task.svg")));
  setModal(true);
  auto* top = new QVBoxLayout(this);
  top->setObjectName(QStringLiteral("verticalLayout_2"));
  top->setSizeConstraint(QLayout::SetMinimumSize);
  auto* nameRow = new QHBoxLayout();
  auto* label = new QLabel(QStringLiteral("Name:"), this);
  label->setObjectName(QStringLiteral("label"));
  m_name = new QLineEdit(this);
  m_name->setObjectName(QStringLiteral("textName"));
  nameRow->addWidget(label);
  nameRow->addWidget(m_name);
  top->addLayout(nameRow);
  auto* settings = new QGroupBox(QStringLiteral("Include the following settings"), this);
  settings->setObjectName(QStringLiteral("groupSettings"));
  auto* grid = new QGridLayout(settings);
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    row_t& r = m_rows[i];
    r.include = new QCheckBox(QString::fromLatin1(kRows[i].text), settings);
    r.values = new QComboBox(settings);
    r.values->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    r.include->setChecked(i == CAMERAPRESETPROPERTY_Aperture || i == CAMERAPRESETPROPERTY_ShutterSpeed);
    grid->addWidget(r.include, int(i), 0);
    grid->addWidget(r.values, int(i), 1);
    connect(r.include, &QCheckBox::toggled, r.values, &QComboBox::setEnabled);
  }
  top->addWidget(settings);
  top->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  auto* replaceRow = new QHBoxLayout();
  m_replace = new QCheckBox(QStringLiteral("Replace existing preset?"), this);
  m_replace->setObjectName(QStringLiteral("checkReplace"));
  m_replace->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  m_replace->hide();
  replaceRow->addWidget(m_replace);
  top->addLayout(replaceRow);
  auto* buttons = new QHBoxLayout();
  buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("buttonCancel"));
  m_add = new QPushButton(QStringLiteral("Add Preset"), this);
  m_add->setObjectName(QStringLiteral("buttonAddPreset"));
  buttons->addWidget(cancel);
  buttons->addWidget(m_add);
  top->addLayout(buttons);
  connect(m_name, &QLineEdit::textChanged, this, &AddPresetDialog::validateName);
  connect(m_replace, &QCheckBox::toggled, m_add, &QPushButton::setEnabled);
  connect(m_add, &QPushButton::clicked, this, &AddPresetDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &AddPresetDialog::reject);
}

AddPresetDialog::~AddPresetDialog() = default;

bool AddPresetDialog::prepare() {
  gridcamera_t* camera = m_actions->cameraSelection().camera;
  if (!camera) {
    ActionsPrompts* p = actions_prompts_override();
    DialogPrompts dialogs;
    (p ? *p : static_cast<ActionsPrompts&>(dialogs))
        .refuse(this, QStringLiteral("Unable to add camera preset"),
                QStringLiteral("Please connect a camera first, so that available camera settings can be retrieved."));
    return false;
  }
  m_name->clear();
  m_name->setFocus();
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    row_t& r = m_rows[i];
    const camerapropertyinfo_t& p = camera->camera.properties[kRows[i].property];
    r.values->clear();
    if (stringarray_is_empty(p.range)) {
      r.values->setEnabled(false);
      r.include->setEnabled(false);
      continue;
    }
    r.include->setEnabled(true);
    r.values->setEnabled(r.include->isChecked());
    for (u64 v = 0; v < stringarray_size(p.range); ++v) r.values->addItem(qtext(stringarray_get(p.range, v)));
    r.values->setCurrentIndex(r.values->findText(qtext(p.value), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  validateName(m_name->text());
  return true;
}

void AddPresetDialog::showDialog() {
  if (prepare()) exec();
}

void AddPresetDialog::validateName(const QString& text) {
  if (text.isEmpty()) {
    m_add->setEnabled(false);
    m_replace->hide();
  } else if (camerapresets_contains(gui_presets(), scopedtext_t(text))) {
    m_add->setEnabled(false);
    m_replace->setChecked(false);
    m_replace->show();
  } else {
    m_add->setEnabled(true);
    m_replace->hide();
    m_replace->setChecked(true);
  }
}

void AddPresetDialog::accept() {
  camerapresets_t& store = gui_presets();
  camerapreset_t* preset = camerapresets_add(store, scopedtext_t(m_name->text()));
  if (preset) {
    for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
      const row_t& r = m_rows[i];
      const QString value = r.include->isChecked() ? r.values->currentText() : QString();
      string_set_std(camerapreset_property(*preset, camerapresetproperty_t(i)), value.toStdString());
    }
    camerapresets_changed(store, preset);
  }
  Dialog::accept();
}

}  // namespace zu
