// The display options form.
#include "gui/widget/widget_displayoptions.h"

#include <QColorDialog>
#include <QMetaObject>
#include <cstring>

#include "ui_widget_displayoptions.h"
#include "zu/app/app_context.h"
#include "zu/app/app_options.h"

namespace zu {

namespace {

QColor to_qcolor(const colour_t& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

QString style_of(const QColor& c) { return QStringLiteral("background-color: %1").arg(c.name()); }

// The model's own switch, when it has one: a filter model of photos offers it.
void set_show_on_card(QAbstractItemModel* model, bool on) {
  // Looked up by signature at run time, so a null model or one without the slot is passed over
  // quietly.
  if (model && model->metaObject()->indexOfSlot("showOnCard(bool)") >= 0)
    QMetaObject::invokeMethod(model, "showOnCard", Q_ARG(bool, on));
}

// Positional initialisation: the order must match displaymirror_t, with six integers, nine bools
// and two colours. Two swapped bools would still compile, and the destructor would then compare
// the wrong settings.
displaymirror_t mirror_of(const appoptions_t& a) {
  return {a.reviewTime,         a.fontSize,          a.gridRows,           a.gridColumns,
          a.photoSpacing,       a.quickLoupeSize,    a.showFilmstripPanel, a.showToolPanels,
          a.showQuickLoupe,     a.showLiveviewQuickLoupe, a.showLiveviewIndicator, a.applyPhotoRotation,
          a.applyCameraRotation, a.mouseWheelFocus, a.showPhotosOnCard,   a.backgroundColour,
          a.gridColour};
}

// Same order as above. The casts are there because braces refuse to narrow u32 to s32. The card
// switch comes in separately because its state is read from the checkbox.
displaymirror_t mirror_of(const displayoptions_t& o, bool show_on_card) {
  return {s32(o.reviewTime),     s32(o.fontSize),          s32(o.gridRows),       s32(o.gridColumns),
          s32(o.photoSpacing),   s32(o.quickLoupeSize),    o.showFilmstripPanel,  o.showToolPanels,
          o.showQuickLoupe,      o.showLiveviewQuickLoupe, o.showLiveviewIndicator, o.applyPhotoRotation,
          o.applyCameraRotation, o.mouseWheelFocus,        show_on_card,          o.backgroundColour,
          o.gridColour};
}

}  // namespace

QString displayoptions_colour_style(const colour_t& c) {
  // The colour {1, 0.5, 0, 1} gives "background-color: #ff8000"; alpha is dropped.
  return style_of(to_qcolor(c));
}

// Fills the caller's options and the controls from the application options and connects signals
// only afterwards: handleUpdateOptions copies many controls at once, so a signal during loading
// would copy ones not yet filled. The options stay the caller's and must outlive the form, because
// the destructor still reads them.
DisplayOptionsWidget::DisplayOptionsWidget(displayoptions_t* options, QWidget* parent)
    : QWidget(parent), m_options(options), m_ui(new Ui::DisplayOptionsWidget) {
  m_ui->setupUi(this);
  m_ui->combo_fontSize->addItem(QStringLiteral("Small"));
  m_ui->combo_fontSize->addItem(QStringLiteral("Medium"));

  const appoptions_t& app = app_options();
  m_loaded = mirror_of(app);
  displayoptions_t& o = *m_options;
  // The numbers go to the display directly and not by way of the controls, whose ranges could
  // clamp them; a form opened and closed untouched thus has no clamped value to write back.
  o.reviewTime = u32(app.reviewTime);
  m_ui->spin_reviewTime->setValue(app.reviewTime);
  o.gridRows = u32(app.gridRows);
  m_ui->spin_gridRows->setValue(app.gridRows);
  o.gridColumns = u32(app.gridColumns);
  m_ui->spin_gridColumns->setValue(app.gridColumns);
  o.photoSpacing = u32(app.photoSpacing);
  m_ui->slider_photoSpacing->setValue(app.photoSpacing);
  o.quickLoupeSize = u32(app.quickLoupeSize);
  m_ui->slider_quickLoupeSize->setValue(app.quickLoupeSize);
  // One table drives both loading and connecting. A new checkbox also needs its place in
  // handleUpdateOptions, displaymirror_t, both mirror_of overloads and the destructor. The card
  // switch is absent because it acts on the photo model.
  const struct {
    QCheckBox* box;
    bool displayoptions_t::*field;
    bool appoptions_t::*option;
  } checks[] = {
      {m_ui->check_showFilmstripPanel, &displayoptions_t::showFilmstripPanel, &appoptions_t::showFilmstripPanel},
      {m_ui->check_showToolPanels, &displayoptions_t::showToolPanels, &appoptions_t::showToolPanels},
      {m_ui->check_showQuickLoupe, &displayoptions_t::showQuickLoupe, &appoptions_t::showQuickLoupe},
      {m_ui->check_showLiveviewQuickLoupe, &displayoptions_t::showLiveviewQuickLoupe,
       &appoptions_t::showLiveviewQuickLoupe},
      {m_ui->check_showLiveviewIndicator, &displayoptions_t::showLiveviewIndicator,
       &appoptions_t::showLiveviewIndicator},
      {m_ui->check_applyPhotoRotation, &displayoptions_t::applyPhotoRotation, &appoptions_t::applyPhotoRotation},
      {m_ui->check_applyCameraRotation, &displayoptions_t::applyCameraRotation, &appoptions_t::applyCameraRotation},
      {m_ui->check_mouseWheelFocus, &displayoptions_t::mouseWheelFocus, &appoptions_t::mouseWheelFocus},
  };
  for (const auto& c : checks) {
    o.*c.field = app.*c.option;
    c.box->setChecked(app.*c.option);
  }
  o.backgroundColour = app.backgroundColour;
  m_ui->button_backgroundColour->setStyleSheet(displayoptions_colour_style(o.backgroundColour));
  o.gridColour = app.gridColour;
  m_ui->button_gridColour->setStyleSheet(displayoptions_colour_style(o.gridColour));
  o.fontSize = u32(app.fontSize);
  // Only 16 selects Medium. A stored 14 would show as Small yet stay 14 until the selection
  // changes.
  m_ui->combo_fontSize->setCurrentText(o.fontSize == 16 ? QStringLiteral("Medium") : QStringLiteral("Small"));
  m_ui->check_showPhotosOnCard->setChecked(app.showPhotosOnCard);
  // Called directly, as the checkbox is connected to the model only further down.
  set_show_on_card(o.photoModel, app.showPhotosOnCard);

  for (QSpinBox* spin : {m_ui->spin_gridRows, m_ui->spin_gridColumns, m_ui->spin_reviewTime})
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &DisplayOptionsWidget::handleUpdateOptions);
  for (QSlider* slider : {m_ui->slider_photoSpacing, m_ui->slider_quickLoupeSize})
    connect(slider, &QSlider::valueChanged, this, &DisplayOptionsWidget::handleUpdateOptions);
  for (const auto& c : checks) connect(c.box, &QCheckBox::toggled, this, &DisplayOptionsWidget::handleUpdateOptions);
  connect(m_ui->combo_fontSize, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DisplayOptionsWidget::handleFontSize);
  connect(m_ui->button_backgroundColour, &QPushButton::clicked, this, &DisplayOptionsWidget::handleBackgroundColour);
  connect(m_ui->button_gridColour, &QPushButton::clicked, this, &DisplayOptionsWidget::handleGridColour);
  // A string-based connect, because the model is known here only as a QAbstractItemModel. The
  // checkbox then drives the model itself, without passing through handleUpdateOptions.
  if (QAbstractItemModel* model = o.photoModel; model && model->metaObject()->indexOfSlot("showOnCard(bool)") >= 0)
    connect(m_ui->check_showPhotosOnCard, SIGNAL(toggled(bool)), model, SLOT(showOnCard(bool)));
}

// Only what this display changed goes back: with several displays open, closing
// one would otherwise undo what another changed since this one was opened.
DisplayOptionsWidget::~DisplayOptionsWidget() {
  appoptions_t& app = app_options();
  // Built while the checkbox still exists: the child widgets go in the QWidget destructor, after
  // this body.
  const displaymirror_t now = mirror_of(*m_options, m_ui->check_showPhotosOnCard->isChecked());
// Comparing bytes lets one macro serve integers, bools and colours. Loaded with gridRows 3 and
// still at 3, this form leaves a 4 written by another display alone; changed to 5, it replaces it.
#define ZU_WRITE_CHANGED(field) \
  if (std::memcmp(&now.field, &m_loaded.field, sizeof now.field) != 0) app.field = now.field
  ZU_WRITE_CHANGED(reviewTime);
  ZU_WRITE_CHANGED(fontSize);
  ZU_WRITE_CHANGED(gridRows);
  ZU_WRITE_CHANGED(gridColumns);
  ZU_WRITE_CHANGED(photoSpacing);
  ZU_WRITE_CHANGED(showFilmstripPanel);
  ZU_WRITE_CHANGED(showToolPanels);
  ZU_WRITE_CHANGED(showQuickLoupe);
  ZU_WRITE_CHANGED(showLiveviewQuickLoupe);
  ZU_WRITE_CHANGED(showLiveviewIndicator);
  ZU_WRITE_CHANGED(applyPhotoRotation);
  ZU_WRITE_CHANGED(applyCameraRotation);
  ZU_WRITE_CHANGED(mouseWheelFocus);
  ZU_WRITE_CHANGED(backgroundColour);
  ZU_WRITE_CHANGED(gridColour);
  ZU_WRITE_CHANGED(quickLoupeSize);
  ZU_WRITE_CHANGED(showPhotosOnCard);
#undef ZU_WRITE_CHANGED
  delete m_ui;
}

// Copies its whole set whichever control changed, so no sender is needed. Font size, colours and
// the card switch have their own paths. The application options see none of this until the
// destructor runs.
void DisplayOptionsWidget::handleUpdateOptions() {
  displayoptions_t& o = *m_options;
  o.reviewTime = u32(m_ui->spin_reviewTime->value());
  o.gridRows = u32(m_ui->spin_gridRows->value());
  o.gridColumns = u32(m_ui->spin_gridColumns->value());
  o.photoSpacing = u32(m_ui->slider_photoSpacing->value());
  o.quickLoupeSize = u32(m_ui->slider_quickLoupeSize->value());
  o.showFilmstripPanel = m_ui->check_showFilmstripPanel->isChecked();
  o.showToolPanels = m_ui->check_showToolPanels->isChecked();
  o.showQuickLoupe = m_ui->check_showQuickLoupe->isChecked();
  o.showLiveviewQuickLoupe = m_ui->check_showLiveviewQuickLoupe->isChecked();
  o.showLiveviewIndicator = m_ui->check_showLiveviewIndicator->isChecked();
  o.applyPhotoRotation = m_ui->check_applyPhotoRotation->isChecked();
  o.applyCameraRotation = m_ui->check_applyCameraRotation->isChecked();
  o.mouseWheelFocus = m_ui->check_mouseWheelFocus->isChecked();
}

// Index 0 is Small by the order of the addItem calls; any other index gives 16.
void DisplayOptionsWidget::handleFontSize(int index) { m_options->fontSize = index == 0 ? 12 : 16; }

// The dialog is modal, so this returns only once it closes. The target refers into the display's
// options, which therefore change in one assignment, on acceptance.
void DisplayOptionsWidget::chooseColour(QPushButton* button, const QString& title, colour_t& target) {
  const QColor initial = button->palette().color(QPalette::Window);
  const QColor chosen = QColorDialog::getColor(initial, this, title);
  // Cancel gives an invalid colour: the colour stays as it was.
  if (!chosen.isValid()) return;
  button->setStyleSheet(style_of(chosen));
  // Channels go back to the 0 to 1 scale: a red of 255 becomes 1, a green of 128 about 0.502.
  target = colour_t{f32(chosen.redF()), f32(chosen.greenF()), f32(chosen.blueF()), f32(chosen.alphaF())};
}

void DisplayOptionsWidget::handleBackgroundColour() {
  chooseColour(m_ui->button_backgroundColour, QStringLiteral("Choose the colour for the display background"),
               m_options->backgroundColour);
}

void DisplayOptionsWidget::handleGridColour() {
  chooseColour(m_ui->button_gridColour, QStringLiteral("Choose the colour for display grid"), m_options->gridColour);
}

}  // namespace zu
