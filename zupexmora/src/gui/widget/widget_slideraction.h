#pragma once
// A menu entry holding a labelled horizontal slider over a float range, mapped
// onto 100 whole steps.
#include <QWidgetAction>

class QLabel;
class QSlider;

namespace zu {

class SliderAction : public QWidgetAction {
  Q_OBJECT

 public:
  explicit SliderAction(QObject* parent = nullptr);
  ~SliderAction() override;

  float value() const;

 Q_SIGNALS:
  // Every slider movement, with the new value truncated to an integer.
  void valueChanged(int value);

 public Q_SLOTS:
  void setRange(float min, float max);
  void setValue(float value);
  // The caption, followed by ":"; hidden while empty.
  void setText(const QString& text);
  void convertValue(int position);

 private:
  float m_scale = 100.0f;  // slider steps per unit of value
  QSlider* m_slider;
  QLabel* m_valueLabel;
  QLabel* m_captionLabel;
};

}  // namespace zu
