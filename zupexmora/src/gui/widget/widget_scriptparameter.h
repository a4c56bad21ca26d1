#pragma once
// One script parameter as a group of controls: built from its object in the
// script's JSON block, it gives the script its value as text and takes back a
// stored value and on/off state. The kind of control follows the parameter's
// "type" and, within what the type allows, its "ui".
#include <QGroupBox>

#include "zu/core/core_json.h"

namespace zu {

enum scriptparamtype_t : u32 {
  SCRIPTPARAMTYPE_String = 0,
  SCRIPTPARAMTYPE_Integer,
  SCRIPTPARAMTYPE_Decimal,
  SCRIPTPARAMTYPE_Boolean,
  SCRIPTPARAMTYPE_Time,
  SCRIPTPARAMTYPE_DateTime,
  SCRIPTPARAMTYPE_Action,
  SCRIPTPARAMTYPE_None,
};

enum scriptparamui_t : u32 {
  SCRIPTPARAMUI_Text = 0,
  SCRIPTPARAMUI_SpinBox,
  SCRIPTPARAMUI_Slider,
  SCRIPTPARAMUI_Dial,
  SCRIPTPARAMUI_CheckBox,
  SCRIPTPARAMUI_List,
  SCRIPTPARAMUI_Time,
  SCRIPTPARAMUI_DateTime,
  SCRIPTPARAMUI_Button,
  SCRIPTPARAMUI_None,
};

// The block's texts ("integer", "slider", ...), matched exactly; anything else is None.
scriptparamtype_t scriptparamtype_from_text(const string_t& text);
scriptparamui_t scriptparamui_from_text(const string_t& text);
// The control a parameter gets: the asked one when its type allows it, else the
// type's own (None as a type counts as String).
scriptparamui_t scriptparam_control(scriptparamtype_t type, scriptparamui_t ui);

class ScriptParameterWidget : public QGroupBox {
  Q_OBJECT

 public:
  ScriptParameterWidget(const QString& name, QWidget* parent);

  // Reads the parameter's object and builds its control.
  void configure(const jsonnode_t* node);
  const QString& name() const { return m_name; }
  scriptparamtype_t type() const { return m_type; }
  scriptparamui_t ui() const { return m_ui; }
  QWidget* control() const { return m_control; }
  // The text the script gets; empty without a control.
  QString value() const;
  // False only when the group has its on/off box and it is off.
  bool isParameterEnabled() const;
  // Restores a stored state (a button keeps the text its block gave it).
  void setValue(bool is_enabled, const QString& value);

 Q_SIGNALS:
  void runAction(const QString& name);

 public Q_SLOTS:
  virtual void actionTriggered();

 private:
  QWidget* makeControl(const jsonnode_t* node);

  scriptparamtype_t m_type = SCRIPTPARAMTYPE_None;
  scriptparamui_t m_ui = SCRIPTPARAMUI_None;
  QString m_name;
  QWidget* m_control = nullptr;
};

}  // namespace zu
