#include "gui/widget/widget_filenameoptions.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

QString filenameoptions_wedge_feed(const QString& edited, const QString& finished, int cursor) {
  // Dropping the finished code's length from any edit would cut a correction
  // made inside it and store the remains on the next Enter.
  const bool scan = edited.size() > finished.size() && cursor == edited.size() && edited.startsWith(finished);
  return scan ? edited.mid(finished.size()) : edited;
}

FilenameOptions::FilenameOptions(QWidget* parent) : QWidget(parent) {
  version_clear(m_optionsVersion);
  buildForm();
  m_batchWarning->hide();
  connect(m_sessionName, &QLineEdit::textChanged, this, &FilenameOptions::updateSessionName);
  connect(m_uniqueTag, &QLineEdit::textChanged, this, &FilenameOptions::updateUniqueTag);
  connect(m_barcode, &QLineEdit::textEdited, this, &FilenameOptions::feedBarcode);
  connect(m_barcode, &QLineEdit::editingFinished, this, &FilenameOptions::endBarcode);
  connect(m_sessionNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateSessionNum);
  connect(m_sequenceNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateSequenceNum);
  connect(m_batchNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateBatchNum);
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::optionsChanged, this, &FilenameOptions::populateOptions);
    connect(app, &GUIApplication::numberingChanged, this, &FilenameOptions::populateNumbering);
    connect(findChild<QPushButton*>(QStringLiteral("buttonResyncBatchNum")), &QPushButton::clicked, app->actions(),
            &Actions::syncBatchNumber);
  }
  gridlistener_init(m_listener);
  m_listener.userctx = this;
  m_listener.on_warnings_updated = [](void* self, const gridwarnings_t* w) {
    static_cast<FilenameOptions*>(self)->warningsUpdated(*w);
  };
  grid_add_listener(app_grid(), &m_listener);
  populateOptions();
  populateNumbering();
  warningsUpdated(*grid_warnings(app_grid()));
}

FilenameOptions::~FilenameOptions() {
  grid_remove_listener(app_grid(), &m_listener);
  version_free(m_optionsVersion);
}

void FilenameOptions::buildForm() {
  setObjectName(QStringLiteral("FilenameOptions"));
  setWindowTitle(QStringLiteral("Form"));
  setFocusPolicy(Qt::ClickFocus);
  resize(251, 303);
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->setContentsMargins(6, 6, 6, 6);
  auto label = [&](const char* name, const char* text, int row, int column = 0) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, row, column);
    return l;
  };
  auto line = [&](const char* name, const char* paste, int row) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    grid->addWidget(e, row, 1, 1, 2);
    auto* p = new QPushButton(QStringLiteral("P"), this);
    p->setObjectName(QString::fromLatin1(paste));
    p->setToolTip(QStringLiteral("Paste contents from clipboard"));
    grid->addWidget(p, row, 3);
    return std::make_pair(e, p);
  };
  auto spin = [&](const char* name, const char* stem, int min, int row) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, 99999999);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    s->setKeyboardTracking(false);
    grid->addWidget(s, row, 1, 1, 2);
    const char* steps[2] = {"buttonDecr", "buttonIncr"};
    for (int i = 0; i < 2; ++i) {
      auto* b = new QPushButton(this);
      b->setObjectName(QString::fromLatin1(steps[i]) + QString::fromLatin1(stem));
      b->setMaximumWidth(35);
      b->setAutoRepeat(true);
      grid->addWidget(b, row, 3 + i);
      connect(b, &QPushButton::clicked, s, i == 0 ? &QSpinBox::stepDown : &QSpinBox::stepUp);
    }
    return s;
  };
  label("label", "Session Name:", 0);
  auto session = line("textSessionName", "buttonPasteSessionName", 0);
  label("label_5", "Session Number:", 1);
  m_sessionNum = spin("spinSessionNum", "SessionNum", 0, 1);
  m_sessionNum->setValue(1);
  label("label_3", "Sequence Number:", 2);
  m_sequenceNum = spin("spinSequenceNum", "SequenceNum", 1, 2);
  m_batchWarning = new QToolButton(this);
  m_batchWarning->setObjectName(QStringLiteral("warningBatchNum"));
  m_batchWarning->setToolTip(QStringLiteral("Batch number is out of sync"));
  auto* batchRow = new QHBoxLayout();
  batchRow->addWidget(m_batchWarning);
  m_batchLabel = new QLabel(QStringLiteral("Batch Number:"), this);
  m_batchLabel->setObjectName(QStringLiteral("labelBatchNum"));
  m_batchLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  batchRow->addWidget(m_batchLabel);
  grid->addLayout(batchRow, 3, 0);
  m_batchNum = spin("spinBatchNum", "BatchNum", 1, 3);
  label("label_2", "Unique Tag:", 4);
  auto tag = line("textUniqueTag", "buttonPasteUniqueTag", 4);
  label("labelBarcode", "Barcode:", 5);
  auto barcode = line("textBarcode", "buttonPasteBarcode", 5);
  m_sessionName = session.first;
  m_uniqueTag = tag.first;
  m_barcode = barcode.first;
  connect(session.second, &QPushButton::clicked, this, &FilenameOptions::pasteSessionName);
  connect(tag.second, &QPushButton::clicked, this, &FilenameOptions::pasteUniqueTag);
  connect(barcode.second, &QPushButton::clicked, this, &FilenameOptions::pasteBarcode);
  top->addLayout(grid);
  auto* resync = new QPushButton(QStringLiteral("Resync Batch Number"), this);
  resync->setObjectName(QStringLiteral("buttonResyncBatchNum"));
  top->addWidget(resync, 0, Qt::AlignRight);
  top->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void FilenameOptions::populateOptions() {
  const appoptions_t& o = app_options();
  if (version_eq(m_optionsVersion, o.change)) return;
  version_copy(m_optionsVersion, o.change);
  const std::pair<QLineEdit*, const string_t*> fields[] = {
      {m_sessionName, &o.sessionName}, {m_uniqueTag, &o.uniqueTag}, {m_barcode, &o.barcode}};
  for (const auto& f : fields)
    if (f.first->text() != qtext(*f.second)) f.first->setText(qtext(*f.second));
  if (m_sessionNum->value() != o.sessionNum) {
    const QSignalBlocker block(m_sessionNum);
    m_sessionNum->setValue(o.sessionNum);
  }
}

void FilenameOptions::populateNumbering() {
  const appoptions_t& o = app_options();
  const std::pair<QSpinBox*, s32> spins[] = {{m_sequenceNum, s32(o.sequenceNum)}, {m_batchNum, s32(o.batchNum)}};
  for (const auto& s : spins) {
    if (s.first->value() == s.second) continue;
    const QSignalBlocker block(s.first);
    s.first->setValue(s.second);
  }
}

bool FilenameOptions::storeText(string_t& option, const QString& text) {
  if (qtext(option) == text) return false;
  string_set_std(option, text.toStdString());
  return true;
}

// What every stored edit does after it: the optional number resets, then the push.
void FilenameOptions::edited() {
  appoptions_t& o = app_options();
  if (o.resetSequenceNumOnEdit) grid_set_sequence_num(app_grid(), 1);
  if (o.resetBatchNumOnEdit) grid_set_batch_num(app_grid(), 1);
  appoptions_apply(o);
}

void FilenameOptions::updateSessionName(const QString& text) {
  if (storeText(app_options().sessionName, text)) edited();
}
void FilenameOptions::updateUniqueTag(const QString& text) {
  if (storeText(app_options().uniqueTag, text)) edited();
}
void FilenameOptions::updateBarcode(const QString& text) {
  if (storeText(app_options().barcode, text)) edited();
}

void FilenameOptions::feedBarcode(const QString& text) {
  if (!m_barcodeFinished) return;
  const QString kept = filenameoptions_wedge_feed(text, m_finishedBarcode, m_barcode->cursorPosition());
  m_barcodeFinished = false;
  m_finishedBarcode.clear();
  if (kept != text) m_barcode->setText(kept);
}

void FilenameOptions::endBarcode() {
  updateBarcode(m_barcode->text());
  m_barcodeFinished = true;
  m_finishedBarcode = m_barcode->text();
}

void FilenameOptions::updateSessionNum(int number) {
  appoptions_t& o = app_options();
  if (o.sessionNum == number) return;
  o.sessionNum = number;
  edited();
}

void FilenameOptions::updateSequenceNum(int number) { grid_set_sequence_num(app_grid(), u32(number)); }
void FilenameOptions::updateBatchNum(int number) { grid_set_batch_num(app_grid(), u32(number)); }

void FilenameOptions::warningsUpdated(gridwarnings_t warnings) {
  if (m_batchWarning->isVisibleTo(this) != warnings.batch) m_batchWarning->setVisible(warnings.batch);
  const QColor colour = warnings.batch ? QColor(244, 129, 32) : QColor(255, 255, 255);
  m_batchLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

void FilenameOptions::paste(QLineEdit* field, void (FilenameOptions::*update)(const QString&)) {
  {
    const QSignalBlocker block(field);
    field->clear();
    field->paste();
  }
  (this->*update)(field->text());
}

void FilenameOptions::pasteSessionName() { paste(m_sessionName, &FilenameOptions::updateSessionName); }
void FilenameOptions::pasteUniqueTag() { paste(m_uniqueTag, &FilenameOptions::updateUniqueTag); }
void FilenameOptions::pasteBarcode() { paste(m_barcode, &FilenameOptions::updateBarcode); }

}  // namespace zu
