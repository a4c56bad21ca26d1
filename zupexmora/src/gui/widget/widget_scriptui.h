#pragma once
// The parameter panel of the script dock: the script's name, description and
// auto-run wish and one group of controls per parameter, all read from the JSON
// block that the script carries as its module docstring. The values the operator
// set are kept in the script parameters store, per script file name and parameter,
// at every re-parse and when the panel goes, and come back when the same script is
// parsed again.
#include <QVector>
#include <QWidget>

#include "zu/core/core_json.h"
#include "zu/core/core_path.h"

namespace zu {

class ScriptParameterWidget;

class ScriptUIWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ScriptUIWidget(QWidget* parent);
  ~ScriptUIWidget() override;

  // Rebuilds the controls for `script`; false when the file cannot be read.
  virtual bool parseScript(const pathparts_t& script);
  const QString& name() const { return m_name; }
  const QString& description() const { return m_description; }
  bool isAutorun() const { return m_autorun; }
  const QVector<ScriptParameterWidget*>& parameters() const { return m_parameters; }

 Q_SIGNALS:
  void runAction(const QString& name);

 private:
  bool loadScriptUI(const pathparts_t& script);
  void addParameterFromJSON(const jsonnode_t* node);
  ScriptParameterWidget* addParameter(const QString& name);
  void restoreParameters();
  void saveParameters();

  QString m_name;
  QString m_description;
  bool m_autorun = false;
  pathparts_t m_script;
  QVector<ScriptParameterWidget*> m_parameters;
};

}  // namespace zu
