/*
 * Shows a slider with a caption and a two-decimal value inside a menu. The slider itself holds the
 * state as a whole-number position, and m_scale converts between that and the float value in both
 * directions. Set the range before the value, since the value is converted with the scale of the
 * moment.
 */
#include "gui/widget/widget_slideraction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace zu {

SliderAction::SliderAction(QObject* parent) : QWidgetAction(parent) {
  auto* container = new QWidget();
  auto* column = new QVBoxLayout(container);
  auto* row = new QHBoxLayout();
  m_captionLabel = new QLabel(container);
  m_captionLabel->setVisible(false);
  m_valueLabel = new QLabel(QStringLiteral("1.00"), container);
  row->addWidget(m_captionLabel);
  row->addWidget(m_valueLabel);
  column->addLayout(row);
  m_slider = new QSlider(Qt::Horizontal, container);
  m_slider->setMinimumWidth(200);
  column->addWidget(m_slider);
  setDefaultWidget(container);
  setRange(0, 1);
  // Set before the connection below, so construction emits no valueChanged; the label already
  // reads "1.00".
  setValue(1);
  connect(m_slider, &QSlider::valueChanged, this, &SliderAction::convertValue);
}

SliderAction::~SliderAction() = default;

float SliderAction::value() const { return float(m_slider->value()) / m_scale; }

void SliderAction::setRange(float min, float max) {
  // `max` must differ from `min`. A range of 2 to 4 gives a scale of 50 and slider positions 100
  // to 200, so position 150 reads back as 3.0.
  m_scale = 100.0f / (max - min);
  m_slider->setRange(int(min * m_scale), int(max * m_scale));
}

void SliderAction::setValue(float value) { m_slider->setValue(int(value * m_scale)); }

void SliderAction::setText(const QString& text) {
  m_captionLabel->setText(text + QStringLiteral(":"));
  m_captionLabel->setVisible(!text.isEmpty());
}

void SliderAction::convertValue(int position) {
  const float v = float(position) / m_scale;
  m_valueLabel->setText(QString::number(double(v), 'f', 2));
  Q_EMIT valueChanged(int(v));
}

}  // namespace zu
