#pragma once
// Plays the user of modal windows: each step runs on the modal window open at
// its turn (a dialog, then the question it asks, ...).
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "zu_test.h"

namespace zu::test {

using step_t = std::function<void(QWidget*)>;

// A modal window with no step left is an unexpected question: it is counted
// and rejected.
class User {
 public:
  explicit User(std::vector<step_t> steps) : m_steps(std::move(steps)) { schedule(); }
  int unexpected = 0;
  size_t done() const { return m_next; }

 private:
  void schedule() {
    QTimer::singleShot(0, &m_timers, [this] { run(); });
  }
  void run() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      if (++m_waits < 1000) schedule();
      return;
    }
    m_waits = 0;
    if (m_next == m_steps.size()) {
      ++unexpected;
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box && box->button(QMessageBox::Cancel)) return box->button(QMessageBox::Cancel)->click();
      return static_cast<QDialog*>(modal)->reject();
    }
    step_t step = m_steps[m_next++];
    schedule();  // before the step: it may open the next modal window
    step(modal);
  }
  QObject m_timers;  // pending steps die with the user
  std::vector<step_t> m_steps;
  size_t m_next = 0;
  int m_waits = 0;
};

// Runs `command` with the user playing `steps`; true when every window shown
// had a step and every step ran.
template <class F>
auto as_user(std::vector<step_t> steps, F command) {
  const size_t count = steps.size();
  User user(std::move(steps));
  auto result = command();
  EXPECT_EQ(user.unexpected, 0);
  EXPECT_EQ(user.done(), count);
  return result;
}

}  // namespace zu::test
