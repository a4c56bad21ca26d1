#pragma once
// The script dock's panel: one Python script at a time (the option `scriptFile`),
// its name, description and run status, its parameter controls, and its runs.
// A run is one RunScript request from this panel's message node to the script
// thread, carrying the script's path, its arguments (an action name, a photo key)
// and the enabled parameters as name/value pairs; the reply, handled when the
// main thread pumps its messages, ends the run. Stop goes to the interpreter
// directly. Main thread only.
#include <QWidget>

#include "gui/gui_metatypes.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_stringarray.h"

namespace Ui {
class ScriptControls;
}

namespace zu {

class ScriptUIWidget;

enum scriptstatus_t : u32 {
  SCRIPTSTATUS_NoScript = 0,
  SCRIPTSTATUS_Ready,
  SCRIPTSTATUS_Running,
  SCRIPTSTATUS_Stopping,
  SCRIPTSTATUS_Finished,
  SCRIPTSTATUS_Error,
  SCRIPTSTATUS_Count
};

// What the panel shows for a status.
struct scriptstatusview_t {
  const char* text;
  const char* colour;  // #rrggbb
  bool run_enabled;
  bool stop_enabled;
};
const scriptstatusview_t& scriptstatus_view(scriptstatus_t status);

class ScriptControls : public QWidget {
  Q_OBJECT

 public:
  explicit ScriptControls(QWidget* parent);
  ~ScriptControls() override;

  ScriptUIWidget* parameterPanel() const { return m_parameters; }
  scriptstatus_t status() const { return m_status; }

 public Q_SLOTS:
  void autorunScript();
  void promptForScript();
  void loadScript(const QString& filename);
  void runScript();
  void actionTriggered(const QString& name);
  void stopScript();
  void handlePhotoTaken(zu::gridphoto_t* photo);

 private:
  static void handleMessage(msgnode_t* node, const msg_t* msg, void* userctx);
  void handleReply(const msg_t* msg);
  void reloadScript();
  void executeScript(const QString& name, gridphoto_t* photo);
  void sendRunScript(const string_t& path, const stringarray_t& argv, const stringarray_t& locals);
  void showStatus(scriptstatus_t status);
  gridphoto_t* selectedPhoto() const;

  Ui::ScriptControls* m_ui;
  ScriptUIWidget* m_parameters;
  msgwriter_t m_writer;
  msgnode_t m_node;
  bool m_runnable = false;
  scriptstatus_t m_status = SCRIPTSTATUS_NoScript;
};

}  // namespace zu
