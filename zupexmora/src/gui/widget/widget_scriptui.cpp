// The script's parameter panel: its block read, its groups built, its values
// stored and restored.
#include "gui/widget/widget_scriptui.h"

#include <QVBoxLayout>

#include "gui/widget/widget_scriptparameter.h"
#include "zu/app/app_context.h"
#include "zu/app/app_python.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

QString qstring_of(const string_t& s) {
  QString out;
  return qstring_from_string(out, s);
}

// Calls `fn` with the script parameters store for every parameter, its name as a
// core string and a scratch string for its value.
template <class Fn>
void for_each_entry(const QVector<ScriptParameterWidget*>& parameters, Fn fn) {
  // One acquired context serves the whole loop, and the two strings are reused from one parameter
  // to the next. `value` therefore still holds the previous parameter's text until `fn` fills it:
  // saving overwrites it first, and restoring reads it only after a successful lookup.
  appcontext_t ctx;
  appcontext_acquire(ctx);
  string_t name, value;
  string_init(name);
  string_init(value);
  for (ScriptParameterWidget* p : parameters) {
    string_from_qstring(name, p->name());
    fn(*appcontext_scriptparameters(ctx), *p, name, value);
  }
  string_free(value);
  string_free(name);
  appcontext_release(ctx);
}

}  // namespace

ScriptUIWidget::ScriptUIWidget(QWidget* parent) : QWidget(parent) {
  pathparts_init(m_script);
  new QVBoxLayout(this);
}

ScriptUIWidget::~ScriptUIWidget() {
  // Saving comes first because it reads the groups and m_script, which the next lines destroy.
  // Deleting the groups here also takes them out of the child list, so QWidget's destructor does
  // not meet them again.
  saveParameters();
  qDeleteAll(m_parameters);
  pathparts_free(m_script);
}

bool ScriptUIWidget::parseScript(const pathparts_t& script) {
  // The old groups and the old m_script still belong together here; once either is cleared, the
  // operator's values can no longer be stored.
  saveParameters();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "parsing script: %s", string_cstr(script.path));
  setUpdatesEnabled(false);
  m_name.clear();
  m_description.clear();
  m_autorun = false;
  // Stays empty unless the load below succeeds, so after a failed read saveParameters() has no
  // script to store under.
  pathparts_clear(m_script);
  qDeleteAll(m_parameters);
  m_parameters.clear();
  // Deleting a group already removed its item from the layout, so this takes out what is left,
  // such as the stretch of the previous parse; that item has no widget, and deleting null does
  // nothing.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool ok = loadScriptUI(script);
  if (ok) {
    pathparts_copy(m_script, script);
    restoreParameters();
  }
  static_cast<QVBoxLayout*>(layout())->addStretch();
  setUpdatesEnabled(true);
  return ok;
}

bool ScriptUIWidget::loadScriptUI(const pathparts_t& script) {
  string_t block;
  string_init(block);
  jsondoc_t doc;
  jsondoc_init(doc);
  // The reader only reads the file: showing a script's controls starts no interpreter.
  pythoninterp_t reader{};
  // Only a failed read makes the result false: a script whose block is empty or not valid JSON
  // still counts as parsed and gets a panel without parameters.
  const bool ok = pythoninterp_read_docstring(reader, script.path, block);
  if (ok && string_not_empty(block)) {
    logquote_t quote;
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_App, "JSON UI data:\n%s", log_quote(quote, block));
    if (!jsondoc_parse(doc, block)) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to load script UI:\n%s", log_quote(quote, block));
    } else if (const jsonnode_t* root = jsondoc_root(doc); jsonnode_type(root) == JSONTYPE_Object) {
      m_name = qstring_of(jsonnode_string(jsonnode_find(root, ZU_STR("name"))));
      m_description = qstring_of(jsonnode_string(jsonnode_find(root, ZU_STR("description"))));
      m_autorun = jsonnode_is_true(jsonnode_find(root, ZU_STR("autorun")));
      const jsonnode_t* ui = jsonnode_find(root, ZU_STR("ui"));
      for (const jsonnode_t* p = jsonnode_next(ui, nullptr); p; p = jsonnode_next(ui, p)) addParameterFromJSON(p);
    }
  }
  jsondoc_free(doc);
  string_free(block);
  return ok;
}

void ScriptUIWidget::addParameterFromJSON(const jsonnode_t* node) {
  const QString name = qstring_of(jsonnode_string(jsonnode_find(node, ZU_STR("name"))));
  if (name.isEmpty()) return;
  // A repeated name yields null here, so the first definition keeps its configuration.
  if (ScriptParameterWidget* parameter = addParameter(name)) parameter->configure(node);
}

ScriptParameterWidget* ScriptUIWidget::addParameter(const QString& name) {
  if (name.isEmpty()) return nullptr;
  // Names must be unique within a script because the store is addressed by script and name: two
  // groups of one name would share one entry.
  for (const ScriptParameterWidget* p : m_parameters) {
    if (p->name() == name) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "script parameter already defined: %s", name.toUtf8().constData());
      return nullptr;
    }
  }
  auto* parameter = new ScriptParameterWidget(name, this);
  layout()->addWidget(parameter);
  m_parameters.append(parameter);
  connect(parameter, &ScriptParameterWidget::runAction, this, &ScriptUIWidget::runAction);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "added UI for parameter: %s", name.toUtf8().constData());
  return parameter;
}

void ScriptUIWidget::restoreParameters() {
  if (!filesys_exists_str(m_script.path)) return;
  for_each_entry(m_parameters, [&](scriptparameters_t& store, ScriptParameterWidget& p, string_t& name, string_t& value) {
    bool is_enabled = false;
    // A parameter the store does not know keeps the state configure() gave it.
    if (scriptparameters_get(store, m_script, name, is_enabled, value)) p.setValue(is_enabled, qstring_of(value));
  });
}

void ScriptUIWidget::saveParameters() {
  // m_script is empty before the first successful parse, and a script file that has since gone
  // gets nothing stored.
  if (!pathparts_not_empty(m_script) || !filesys_exists_str(m_script.path)) return;
  for_each_entry(m_parameters, [&](scriptparameters_t& store, ScriptParameterWidget& p, string_t& name, string_t& value) {
    string_from_qstring(value, p.value());
    scriptparameters_set(store, m_script, name, p.isParameterEnabled(), value);
  });
}

}  // namespace zu
