#pragma once
// Plays the user of modal windows: each step runs on the modal window open at
// its turn (a dialog, then the question it asks, ...).
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "zu_test.h"

namespace zu::test {

using step_t = std::function<void(QWidget*)>;

// Each step runs on the modal window open at its turn, started by the window's
// own showing (no polling for it). A modal window with no step left is an
// unexpected question: it is counted and rejected.
class User : public QObject {
 public:
  explicit User(std::vector<step_t> steps) : m_steps(std::move(steps)) { qApp->installEventFilter(this); }
  int unexpected = 0;
  size_t done() const { return m_next; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::Show && window && window->isWindow() && window->isModal()) answer_later(window);
    return false;
  }

 private:
  // Once the window's own event loop runs, as a person's click would come.
  void answer_later(QWidget* modal) {
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(modal)] {
      if (window && window->isVisible()) answer(window);
    });
  }
  void answer(QPointer<QWidget> modal) {
    if (m_next == m_steps.size()) {
      ++unexpected;
      auto* box = qobject_cast<QMessageBox*>(modal.data());
      if (box && box->button(QMessageBox::Cancel)) return box->button(QMessageBox::Cancel)->click();
      return static_cast<QDialog*>(modal.data())->reject();
    }
    step_t step = m_steps[m_next++];
    step(modal);  // may open and answer the next modal window before it returns
    if (modal && modal->isVisible()) answer_later(modal);
  }
  std::vector<step_t> m_steps;
  size_t m_next = 0;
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
