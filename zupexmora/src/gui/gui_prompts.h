#pragma once
// Every question the user commands ask: values from small input dialogs, the
// warning before a rollback, the refusal of bad input and the confirmations
// before cleaning, formatting and deleting. The commands reach them through this
// one interface, so tests answer them without a human.
#include <QString>

#include "zu/grid/grid_records.h"

class QWidget;

namespace zu {

struct deleteanswer_t {
  bool accepted;
  bool delete_files;
};

class ActionsPrompts {
 public:
  virtual ~ActionsPrompts() = default;
  // True with `out` set when the user pressed OK.
  virtual bool getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                       QString& out) = 0;
  virtual bool getInt(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                      int step, int& out) = 0;
  // A warning with OK and Cancel; true only for OK.
  virtual bool warn(QWidget* parent, const QString& title, const QString& text) = 0;
  // Tells the user why nothing was done.
  virtual void refuse(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual bool confirmClean() = 0;
  virtual bool confirmFormat() = 0;
  virtual deleteanswer_t confirmDelete(const photoselection_t& selection) = 0;
  // A file to open; empty when the user cancelled.
  virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter) = 0;
};

class CleanDialog;
class DeleteDialog;
class FormatDialog;

// The questions as modal Qt dialogs; each confirmation is made once and reused
// by every run.
class DialogPrompts : public ActionsPrompts {
 public:
  DialogPrompts();
  ~DialogPrompts() override;
  bool getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
               QString& out) override;
  bool getInt(QWidget* parent, const QString& title, const QString& label, int value, int min, int max, int step,
              int& out) override;
  bool warn(QWidget* parent, const QString& title, const QString& text) override;
  void refuse(QWidget* parent, const QString& title, const QString& text) override;
  bool confirmClean() override;
  bool confirmFormat() override;
  deleteanswer_t confirmDelete(const photoselection_t& selection) override;
  QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter) override;

 private:
  CleanDialog* m_clean = nullptr;
  FormatDialog* m_format = nullptr;
  DeleteDialog* m_delete = nullptr;
};

// While set, every Actions object asks these instead of its dialogs (tests).
void actions_override_prompts(ActionsPrompts* prompts);
ActionsPrompts* actions_prompts_override();

// "<display name> Warning".
QString prompts_warning_title();

}  // namespace zu
