/*
 * Builds one row of check box and combo box per preset property, then reuses those rows for each
 * run. prepare() fills them from the selected camera, validateName() decides with each change of
 * the name whether Add may be pressed, and accept() writes the rows into the shared preset store.
 * The row number ties it all together: it indexes the label table and m_rows, and is also the
 * preset property's number.
 */
#include "gui/dialog/dialog_addpreset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_camerapresets.h"
#include "gui/model/model_text.h"
#include "ui_dialog_addpreset.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

// A row's label, and the camera property whose allowed values fill its combo box.
struct presetrow_t {
  const char* text;
  camerapropertytype_t property;
};
// Indexed by preset property number, so the order must follow that enumeration: accept() casts the
// same index to camerapresetproperty_t. A missing entry would still compile, leaving a null label.
constexpr presetrow_t kPresetRows[CAMERAPRESETPROPERTY_Count] = {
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

// The application object must already be running, as its actions are fetched here and kept for
// prepare().
AddPresetDialog::AddPresetDialog(QWidget* parent)
    : Dialog(parent, "Add New Camera Preset"),
      m_ui(new Ui::AddPresetDialog),
      m_actions(GUIApplication::running()->actions()) {
  m_ui->setupUi(this);
  // The property rows come from the preset's own table, so the form holds only their box.
  auto* grid = new QGridLayout(m_ui->groupSettings);
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    row_t& r = m_rows[i];
    r.include = new QCheckBox(QString::fromLatin1(kPresetRows[i].text), m_ui->groupSettings);
    r.values = new QComboBox(m_ui->groupSettings);
    r.values->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    // Ticked before the connection below exists, so the combo box isn't told; prepare() sets its
    // enabled state itself.
    r.include->setChecked(i == CAMERAPRESETPROPERTY_Aperture || i == CAMERAPRESETPROPERTY_ShutterSpeed);
    grid->addWidget(r.include, int(i), 0);
    grid->addWidget(r.values, int(i), 1);
    connect(r.include, &QCheckBox::toggled, r.values, &QComboBox::setEnabled);
  }
  m_ui->checkReplace->hide();
  connect(m_ui->textName, &QLineEdit::textChanged, this, &AddPresetDialog::validateName);
  connect(m_ui->checkReplace, &QCheckBox::toggled, m_ui->buttonAddPreset, &QPushButton::setEnabled);
  connect(m_ui->buttonAddPreset, &QPushButton::clicked, this, &AddPresetDialog::accept);
  connect(m_ui->buttonCancel, &QPushButton::clicked, this, &AddPresetDialog::reject);
}

AddPresetDialog::~AddPresetDialog() { delete m_ui; }

// Only the name and the values start afresh. The ticks stay as the run before left them.
bool AddPresetDialog::prepare() {
  gridcamera_t* camera = m_actions->cameraSelection().camera;
  if (!camera) {
    m_actions->prompts().refuse(this, QStringLiteral("Unable to add camera preset"),
                QStringLiteral("Please connect a camera first, so that available camera settings can be retrieved."));
    return false;
  }
  m_ui->textName->clear();
  m_ui->textName->setFocus();
  for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
    row_t& r = m_rows[i];
    const camerapropertyinfo_t& p = camera->camera.properties[kPresetRows[i].property];
    r.values->clear();
    // Without allowed values the combo box stays empty, so even a row that is still ticked gives
    // accept() an empty text.
    if (stringarray_is_empty(p.range)) {
      r.values->setEnabled(false);
      r.include->setEnabled(false);
      continue;
    }
    r.include->setEnabled(true);
    r.values->setEnabled(r.include->isChecked());
    for (u64 v = 0; v < stringarray_size(p.range); ++v) r.values->addItem(qtext(stringarray_get(p.range, v)));
    // findText gives -1 for a current value outside the range; the combo box then shows no choice
    // instead of a wrong one.
    r.values->setCurrentIndex(r.values->findText(qtext(p.value), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  // Called directly because clearing a name that was already empty emits no textChanged, and the
  // buttons would keep their old state.
  validateName(m_ui->textName->text());
  return true;
}

void AddPresetDialog::showDialog() {
  if (prepare()) exec();
}

// An empty name disables Add, a free one enables it, and a name in use disables it until Replace
// is ticked. With a stored "Studio", typing "Studi" enables Add; the final "o" shows the box
// unticked and disables Add again.
void AddPresetDialog::validateName(const QString& text) {
  if (text.isEmpty()) {
    m_ui->buttonAddPreset->setEnabled(false);
    m_ui->checkReplace->hide();
  } else if (camerapresets_contains(gui_presets(), scopedtext_t(text))) {
    m_ui->buttonAddPreset->setEnabled(false);
    m_ui->checkReplace->setChecked(false);
    m_ui->checkReplace->show();
  } else {
    m_ui->buttonAddPreset->setEnabled(true);
    m_ui->checkReplace->hide();
    // Ticked while hidden, so that its toggled signal agrees with the enabled button.
    m_ui->checkReplace->setChecked(true);
  }
}

void AddPresetDialog::accept() {
  camerapresets_t& store = gui_presets();
  camerapreset_t* preset = camerapresets_add(store, scopedtext_t(m_ui->textName->text()));
  if (preset) {
    for (u32 i = 0; i < CAMERAPRESETPROPERTY_Count; ++i) {
      const row_t& r = m_rows[i];
      // Properties left out are written too, as empty texts, so no earlier value can remain in the
      // preset.
      const QString value = r.include->isChecked() ? r.values->currentText() : QString();
      string_set_std(camerapreset_property(*preset, camerapresetproperty_t(i)), value.toStdString());
    }
    // Comes after the loop, so that the change is announced with every property already written.
    camerapresets_changed(store, preset);
  }
  Dialog::accept();
}

}  // namespace zu
