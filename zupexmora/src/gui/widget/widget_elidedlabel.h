#pragma once
// A one-line label that never asks for the width of its text: it shows what fits,
// elided in the middle, and the whole text as its tooltip. A long text (a photo
// folder's path) in a strip beside the tabs would otherwise widen the window.
#include <QLabel>

namespace zu {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The whole text; the label shows as much of it as its width holds.
  void setFullText(const QString& text);
  const QString& fullText() const { return m_full; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString m_full;
};

}  // namespace zu
