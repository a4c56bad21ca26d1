// One script parameter's group: its control built from the block, its value text
// and its stored state.
#include "gui/widget/widget_scriptparameter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <climits>

#include "zu/app/app_qt.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// The position of each text is its scriptparamtype_t value, so a new type needs its text at the
// same place as in the enum.
constexpr string_t kTypeTexts[] = {ZU_STR("string"), ZU_STR("integer"), ZU_STR("decimal"), ZU_STR("boolean"),
                                   ZU_STR("time"),   ZU_STR("datetime"), ZU_STR("action")};
constexpr string_t kUiTexts[] = {ZU_STR("text"), ZU_STR("spinbox"), ZU_STR("slider"),   ZU_STR("dial"),  ZU_STR("checkbox"),
                                 ZU_STR("list"), ZU_STR("time"),    ZU_STR("datetime"), ZU_STR("button")};
// These hold because None comes right after the last real value and so equals the count. They
// catch a missing text or row, but not two in the wrong order.
static_assert(sizeof(kTypeTexts) / sizeof(kTypeTexts[0]) == SCRIPTPARAMTYPE_None);
static_assert(sizeof(kUiTexts) / sizeof(kUiTexts[0]) == SCRIPTPARAMUI_None);

// Per type: the controls it follows (bit per scriptparamui_t) and its own.
struct typecontrols_t {
  // Bit n stands for the control whose scriptparamui_t value is n.
  u32 allowed;
  scriptparamui_t fallback;
};
constexpr u32 bit(scriptparamui_t ui) { return 1u << ui; }
// One row per type, in enum order. With 9 controls None is 9, so bit(None) - 1 is 512 - 1 = 511,
// nine set bits: an integer may use every control. A mask of 0 means the block's "ui" key has no
// effect, so a boolean that asks for "text" still gets its check box.
constexpr typecontrols_t kTypeControls[] = {
    {bit(SCRIPTPARAMUI_Text) | bit(SCRIPTPARAMUI_List), SCRIPTPARAMUI_Text},                                // string
    {bit(SCRIPTPARAMUI_None) - 1, SCRIPTPARAMUI_SpinBox},                                                   // integer
    {bit(SCRIPTPARAMUI_Text) | bit(SCRIPTPARAMUI_SpinBox) | bit(SCRIPTPARAMUI_List), SCRIPTPARAMUI_SpinBox},  // decimal
    {0, SCRIPTPARAMUI_CheckBox},                                                                            // boolean
    {0, SCRIPTPARAMUI_Time},                                                                                // time
    {0, SCRIPTPARAMUI_DateTime},                                                                            // datetime
    {0, SCRIPTPARAMUI_Button},                                                                              // action
};
static_assert(sizeof(kTypeControls) / sizeof(kTypeControls[0]) == SCRIPTPARAMTYPE_None);

// The index of the exact text in the table, or `count` (the None value).
template <size_t N>
u32 lookup(const string_t (&table)[N], const string_t& text) {
  // The comparison is on the whole text. No match returns N, which the static_asserts tie to None,
  // so callers can cast the result straight to the enum.
  for (u32 i = 0; i < N; ++i)
    if (string_eq(table[i], text)) return i;
  return u32(N);
}

// A string member's text; empty for anything else.
QString node_qtext(const jsonnode_t* node) {
  QString out;
  return qstring_from_string(out, jsonnode_string(node));
}

// Block numbers go into int widgets: kept within int, so a huge number cannot wrap.
int clamp_int(s64 v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v); }

bool is_number(const jsonnode_t* node) { return jsonnode_type(node) == JSONTYPE_Number; }

// A template because QSpinBox and QDoubleSpinBox each declare their own setPrefix() and
// setSuffix(); their common base has neither.
template <class Spin>
void read_affixes(Spin* spin, const jsonnode_t* node) {
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("prefix"))) spin->setPrefix(node_qtext(n));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("suffix"))) spin->setSuffix(node_qtext(n));
}

QWidget* make_decimal_spin(const jsonnode_t* node, QWidget* parent) {
  auto* spin = new QDoubleSpinBox(parent);
  // Typed text outside the range is corrected to the nearest limit, not to the previous value.
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  spin->setRange(0, 999999999);
  spin->setSingleStep(1);
  // The digits first: setting them later rounds the range and the value already
  // set, so a value of 1.2345 with four decimals would show 1.2300.
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("decimals"))) spin->setDecimals(clamp_int(jsonnode_integer(n)));
  // The limits go in before the value, since setValue() clamps to them: -5 without a "min" becomes
  // 0. Of two limits that cross, the later wins: "min" 10 with "max" 5 pulls the minimum down to
  // 5.
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("min"))) spin->setMinimum(jsonnode_float(n));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("max"))) spin->setMaximum(jsonnode_float(n));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("step"))) spin->setSingleStep(jsonnode_float(n));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("value"))) spin->setValue(jsonnode_float(n));
  read_affixes(spin, node);
  return spin;
}

QWidget* make_integer_spin(const jsonnode_t* node, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  spin->setRange(0, 999999999);
  spin->setSingleStep(1);
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("min"))) spin->setMinimum(clamp_int(jsonnode_integer(n)));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("max"))) spin->setMaximum(clamp_int(jsonnode_integer(n)));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("step"))) spin->setSingleStep(clamp_int(jsonnode_integer(n)));
  // Two clamps apply. 5000000000 is first cut to INT_MAX, 2147483647, and then by the default
  // maximum to 999999999.
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("value"))) spin->setValue(clamp_int(jsonnode_integer(n)));
  read_affixes(spin, node);
  return spin;
}

// A slider takes every key given (a non-number as 0); a dial only numbers.
void read_range(QAbstractSlider* control, const jsonnode_t* node, bool numbers_only) {
  // The keys are applied in this order, so the value meets the final range. With no "max" given, a
  // value of 150 stops at the default 100.
  const struct {
    string_t key;
    void (QAbstractSlider::*set)(int);
  } keys[] = {{ZU_STR("min"), &QAbstractSlider::setMinimum},
              {ZU_STR("max"), &QAbstractSlider::setMaximum},
              {ZU_STR("step"), &QAbstractSlider::setSingleStep},
              {ZU_STR("value"), &QAbstractSlider::setValue}};
  for (const auto& k : keys) {
    const jsonnode_t* n = jsonnode_find(node, k.key);
    if (n && (!numbers_only || is_number(n))) (control->*k.set)(clamp_int(jsonnode_integer(n)));
  }
}

// A slider or dial in a plain holder with the label that shows its value.
QWidget* make_ranged(QAbstractSlider* control, bool label_above, QWidget* holder) {
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(holder);
  label->setAlignment(Qt::AlignCenter);
  if (label_above) layout->addWidget(label);
  layout->addWidget(control);
  if (!label_above) layout->addWidget(label);
  control->setRange(0, 100);
  control->setSingleStep(1);
  // Connected before the callers run read_range(), so a starting value of 40 already reaches the
  // label through valueChanged. The overload must be named because setNum() also takes a double.
  QObject::connect(control, &QAbstractSlider::valueChanged, label, qOverload<int>(&QLabel::setNum));
  return holder;
}

QWidget* make_list(const jsonnode_t* node, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  const jsonnode_t* items = jsonnode_find(node, ZU_STR("items"));
  for (const jsonnode_t* item = jsonnode_next(items, nullptr); item; item = jsonnode_next(items, item))
    list->addItem(node_qtext(item));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("value"))) {
    const int at = list->findText(node_qtext(n), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A value that is not among the items leaves the combo box's first entry selected. Case
    // matters: with "A4" and "A5", the value "a5" changes nothing.
    if (at >= 0) list->setCurrentIndex(at);
  }
  return list;
}

// fromSecsSinceEpoch() gives local time, so the result depends on the time zone: one hour ahead of
// UTC it is 01:00:00.
QTime epoch_time_of_day() { return QDateTime::fromSecsSinceEpoch(0).time(); }

QWidget* make_time(const jsonnode_t* node, QWidget* parent) {
  auto* edit = new QTimeEdit(parent);
  edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
  edit->setToolTip(QStringLiteral("Time in Hour:Minute:Second"));
  edit->setTime(epoch_time_of_day());
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("value"))) {
    const QTime t = QTime::fromString(node_qtext(n), Qt::TextDate);
    // Text that does not parse as a time leaves the default in place.
    if (t.isValid()) edit->setTime(t);
  }
  // Makes the seconds the part that the arrows step first.
  edit->setCurrentSection(QDateTimeEdit::SecondSection);
  return edit;
}

QWidget* make_datetime(const jsonnode_t* node, QWidget* parent) {
  auto* edit = new QDateTimeEdit(parent);
  edit->setDisplayFormat(QStringLiteral("d MMM yy hh:mm:ss"));
  const QDateTime now = QDateTime::currentDateTime();
  // The default is the current hour with minutes and seconds cut off: 14:37:20 becomes 14:00:00.
  edit->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), 0)));
  if (const jsonnode_t* n = jsonnode_find(node, ZU_STR("value"))) {
    // Qt::TextDate expects Qt's own text form, such as "Wed May 20 03:40:13 1998", not the display
    // format set above. Other text keeps the default.
    const QDateTime t = QDateTime::fromString(node_qtext(n), Qt::TextDate);
    if (t.isValid()) edit->setDateTime(t);
  }
  return edit;
}

}  // namespace

scriptparamtype_t scriptparamtype_from_text(const string_t& text) {
  return scriptparamtype_t(lookup(kTypeTexts, text));
}

scriptparamui_t scriptparamui_from_text(const string_t& text) { return scriptparamui_t(lookup(kUiTexts, text)); }

// Keeps the requested control if the type's mask has its bit, else takes the type's own. A decimal
// asking for "slider" gets a spin box, one asking for "list" keeps it. The range test comes before
// the shift, so None also ends in the fallback, and a type out of range uses the string row.
scriptparamui_t scriptparam_control(scriptparamtype_t type, scriptparamui_t ui) {
  const typecontrols_t& c = kTypeControls[type < SCRIPTPARAMTYPE_None ? type : SCRIPTPARAMTYPE_String];
  return ui < SCRIPTPARAMUI_None && (c.allowed & bit(ui)) ? ui : c.fallback;
}

ScriptParameterWidget::ScriptParameterWidget(const QString& name, QWidget* parent)
    : QGroupBox(name, parent), m_name(name) {
  // The layout installs itself on the group box, which owns it; configure() reaches it through
  // layout(). Until configure() has run there is no control, so value() is empty and setValue()
  // does nothing.
  new QVBoxLayout(this);
}

// Type and control kind are settled before makeControl(), which reads both members. Meant for one
// call per widget, as each call adds another control to the layout. The "label" key changes the
// title but not m_name, under which the script receives the value.
void ScriptParameterWidget::configure(const jsonnode_t* node) {
  if (const jsonnode_t* label = jsonnode_find(node, ZU_STR("label"))) setTitle(node_qtext(label));
  m_type = scriptparamtype_from_text(jsonnode_string(jsonnode_find(node, ZU_STR("type"))));
  // A missing or unknown type is treated as a string.
  if (m_type == SCRIPTPARAMTYPE_None) m_type = SCRIPTPARAMTYPE_String;
  m_ui = scriptparam_control(m_type, scriptparamui_from_text(jsonnode_string(jsonnode_find(node, ZU_STR("ui")))));
  layout()->addWidget(makeControl(node));
  if (const jsonnode_t* description = jsonnode_find(node, ZU_STR("description"))) {
    auto* label = new QLabel(QStringLiteral("<i>%1</i>").arg(node_qtext(description)), this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    layout()->addWidget(label);
  }
  // The key's mere presence makes the group checkable, and any value except false starts it
  // checked. Without the key the parameter cannot be switched off.
  if (const jsonnode_t* enable = jsonnode_find(node, ZU_STR("enable"))) {
    setCheckable(true);
    setChecked(jsonnode_type(enable) != JSONTYPE_False);
  }
}

// The control, or the holder that carries it with its value label.
QWidget* ScriptParameterWidget::makeControl(const jsonnode_t* node) {
  switch (m_ui) {
    case SCRIPTPARAMUI_SpinBox:
      m_control = m_type == SCRIPTPARAMTYPE_Decimal ? make_decimal_spin(node, this) : make_integer_spin(node, this);
      return m_control;
    case SCRIPTPARAMUI_Slider: {
      QWidget* holder = new QWidget(this);
      auto* slider = new QSlider(Qt::Horizontal, holder);
      slider->setTickPosition(QSlider::TicksAbove);
      // The slider itself is remembered, not the holder that is returned: value() and setValue()
      // find the control by casting m_control.
      m_control = slider;
      make_ranged(slider, true, holder);
      read_range(slider, node, false);
      return holder;
    }
    case SCRIPTPARAMUI_Dial: {
      QWidget* holder = new QWidget(this);
      auto* dial = new QDial(holder);
      dial->setNotchesVisible(true);
      m_control = dial;
      make_ranged(dial, false, holder);
      read_range(dial, node, true);
      return holder;
    }
    case SCRIPTPARAMUI_CheckBox: {
      auto* box = new QCheckBox(QStringLiteral("Enable"), this);
      box->setChecked(jsonnode_is_true(jsonnode_find(node, ZU_STR("value"))));
      m_control = box;
      return box;
    }
    case SCRIPTPARAMUI_List:
      m_control = make_list(node, this);
      return m_control;
    case SCRIPTPARAMUI_Time:
      m_control = make_time(node, this);
      return m_control;
    case SCRIPTPARAMUI_DateTime:
      m_control = make_datetime(node, this);
      return m_control;
    case SCRIPTPARAMUI_Button: {
      // "value" is the caption here. A click reports the parameter's name instead, through
      // actionTriggered().
      auto* button = new QPushButton(node_qtext(jsonnode_find(node, ZU_STR("value"))), this);
      connect(button, &QPushButton::clicked, this, &ScriptParameterWidget::actionTriggered);
      m_control = button;
      return button;
    }
    // Both leave the switch for the line edit below. With no default case, a compiler can warn
    // about a new enum value that is not handled.
    case SCRIPTPARAMUI_Text:
    case SCRIPTPARAMUI_None:
      break;
  }
  m_control = new QLineEdit(node_qtext(jsonnode_find(node, ZU_STR("value"))), this);
  return m_control;
}

// The text sent to the script, found by trying the control's class. The order matters for times:
// QTimeEdit derives from QDateTimeEdit and must be tried first, or a time of day would come out as
// epoch seconds. The QAbstractSlider test covers both slider and dial.
QString ScriptParameterWidget::value() const {
  if (auto* c = qobject_cast<QLineEdit*>(m_control)) return c->text();
  // Six significant digits, with an exponent for large numbers: 1234567.5 gives "1.23457e+06".
  if (auto* c = qobject_cast<QDoubleSpinBox*>(m_control)) return QString::number(c->value(), 'g', 6);
  if (auto* c = qobject_cast<QSpinBox*>(m_control)) return QString::number(c->value());
  if (auto* c = qobject_cast<QAbstractSlider*>(m_control)) return QString::number(c->value());
  if (auto* c = qobject_cast<QCheckBox*>(m_control)) return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  if (auto* c = qobject_cast<QComboBox*>(m_control)) return c->currentText();
  // Seconds since midnight: 01:02:03 gives 3600 + 120 + 3 = "3723".
  if (auto* c = qobject_cast<QTimeEdit*>(m_control)) return QString::number(QTime(0, 0).secsTo(c->time()));
  if (auto* c = qobject_cast<QDateTimeEdit*>(m_control)) return QString::number(u32(c->dateTime().toSecsSinceEpoch()));
  if (auto* c = qobject_cast<QPushButton*>(m_control)) return c->text();
  return QString();
}

// A group without a check box counts as enabled, so its value goes into each run.
bool ScriptParameterWidget::isParameterEnabled() const { return !isCheckable() || isChecked(); }

// The reverse of value(), reading the same text forms. Numeric text that does not parse reads as
// 0, and spin boxes, sliders and dials clamp to their range. A button has no branch, so its
// caption stays.
void ScriptParameterWidget::setValue(bool is_enabled, const QString& value) {
  if (!m_control) return;
  if (isCheckable()) setChecked(is_enabled);
  if (auto* c = qobject_cast<QLineEdit*>(m_control)) {
    c->setText(value);
  } else if (auto* c = qobject_cast<QDoubleSpinBox*>(m_control)) {
    c->setValue(value.toDouble());
  } else if (auto* c = qobject_cast<QSpinBox*>(m_control)) {
    c->setValue(value.toInt(nullptr, 10));
  } else if (auto* c = qobject_cast<QAbstractSlider*>(m_control)) {
    c->setValue(value.toInt(nullptr, 10));
  } else if (auto* c = qobject_cast<QCheckBox*>(m_control)) {
    // Only the number 1 checks the box; "true" does not parse and clears it.
    c->setChecked(value.toInt(nullptr, 10) == 1);
  } else if (auto* c = qobject_cast<QComboBox*>(m_control)) {
    const int at = c->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored text that is no longer among the items leaves the current choice alone.
    if (at >= 0) c->setCurrentIndex(at);
  } else if (auto* c = qobject_cast<QTimeEdit*>(m_control)) {
    // addSecs() wraps at midnight: "3723" gives 01:02:03, and "90000", one hour over a day, gives
    // 01:00:00.
    c->setTime(QTime(0, 0).addSecs(value.toInt(nullptr, 10)));
  } else if (auto* c = qobject_cast<QDateTimeEdit*>(m_control)) {
    c->setDateTime(QDateTime::fromSecsSinceEpoch(s64(value.toUInt(nullptr, 10))));
  }
}

void ScriptParameterWidget::actionTriggered() {
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "script action triggered: %s", m_name.toUtf8().constData());
  // Sends m_name rather than the title or caption, so the script sees the same action name
  // whatever the block's "label" says.
  Q_EMIT runAction(m_name);
}

}  // namespace zu
