#include "gui/widget/widget_elidedlabel.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <QtMath>

namespace zu {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void ElidedLabel::setFullText(const QString& text) {
  m_full = text;
  setToolTip(text);
  elide();
  updateGeometry();
}

// The whole text is what it would like; the layout gives it what is left.
QSize ElidedLabel::sizeHint() const {
  const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
  // Rounded up: a width rounded down elides the last fraction of a glyph.
  const int text = qCeil(QFontMetricsF(font()).horizontalAdvance(m_full));
  return QSize(text + margins, QLabel::sizeHint().height());
}

// No width of its own: squeezed, it shows less of the text, down to nothing.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width() - 2 * margin());
  if (shown != text()) QLabel::setText(shown);
}

}  // namespace zu
