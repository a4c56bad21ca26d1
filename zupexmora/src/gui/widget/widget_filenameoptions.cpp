/*
 * Keeps the filename fields and the application options in step in both directions. Edits go to
 * the options or, for the sequence and batch numbers, to the grid; changes made elsewhere come
 * back through the populate methods and the grid listener. Comparing before writing and blocking
 * signals keep the two directions from feeding each other. Typed barcode text is stored only when
 * the entry is finished.
 */
#include "gui/widget/widget_filenameoptions.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/model/model_text.h"
#include "ui_widget_filenameoptions.h"
#include "zu/app/app_context.h"

namespace zu {

// With "123" finished, an edit to "1234" leaves "4", and one to "12" leaves nothing.
QString filenameoptions_wedge_feed(const QString& edited, const QString& finished) {
  // A scanner types without clearing the field: the first edit after a finished
  // entry loses the finished code's length, whatever else the edit did.
  return edited.mid(finished.size());
}

FilenameOptions::FilenameOptions(QWidget* parent) : QWidget(parent), m_ui(new Ui::FilenameOptions) {
  version_clear(m_optionsVersion);
  m_ui->setupUi(this);
  m_ui->warningBatchNum->hide();
  const Ui::FilenameOptions& ui = *m_ui;
  connect(ui.textSessionName, &QLineEdit::textChanged, this, &FilenameOptions::updateSessionName);
  connect(ui.textUniqueTag, &QLineEdit::textChanged, this, &FilenameOptions::updateUniqueTag);
  // textEdited reports only the user's edits, so a setText from populateOptions or feedBarcode is
  // not taken for a scan.
  connect(ui.textBarcode, &QLineEdit::textEdited, this, &FilenameOptions::feedBarcode);
  connect(ui.textBarcode, &QLineEdit::editingFinished, this, &FilenameOptions::endBarcode);
  connect(ui.spinSessionNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateSessionNum);
  connect(ui.spinSequenceNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateSequenceNum);
  connect(ui.spinBatchNum, qOverload<int>(&QSpinBox::valueChanged), this, &FilenameOptions::updateBatchNum);
  connect(ui.buttonPasteSessionName, &QPushButton::clicked, this, &FilenameOptions::pasteSessionName);
  connect(ui.buttonPasteUniqueTag, &QPushButton::clicked, this, &FilenameOptions::pasteUniqueTag);
  connect(ui.buttonPasteBarcode, &QPushButton::clicked, this, &FilenameOptions::pasteBarcode);
  if (GUIApplication* app = GUIApplication::running()) {
    connect(app, &GUIApplication::optionsChanged, this, &FilenameOptions::populateOptions);
    connect(app, &GUIApplication::numberingChanged, this, &FilenameOptions::populateNumbering);
    connect(ui.buttonResyncBatchNum, &QPushButton::clicked, app->actions(), &Actions::syncBatchNumber);
  }
  gridlistener_init(m_listener);
  m_listener.userctx = this;
  // A lambda without captures converts to a plain function pointer; the form travels in userctx
  // instead.
  m_listener.on_warnings_updated = [](void* self, const gridwarnings_t* w) {
    static_cast<FilenameOptions*>(self)->warningsUpdated(*w);
  };
  grid_add_listener(app_grid(), &m_listener);
  populateOptions();
  populateNumbering();
  warningsUpdated(*grid_warnings(app_grid()));
}

FilenameOptions::~FilenameOptions() {
  // The grid holds a pointer to this member, so it must be removed before the controls its
  // callback uses are lost.
  grid_remove_listener(app_grid(), &m_listener);
  version_free(m_optionsVersion);
  delete m_ui;
}

void FilenameOptions::populateOptions() {
  const appoptions_t& o = app_options();
  if (version_eq(m_optionsVersion, o.change)) return;
  version_copy(m_optionsVersion, o.change);
  const std::pair<QLineEdit*, const string_t*> fields[] = {
      {m_ui->textSessionName, &o.sessionName}, {m_ui->textUniqueTag, &o.uniqueTag}, {m_ui->textBarcode, &o.barcode}};
  // An equal text is not set again, which would move the cursor while the user types. The
  // textChanged from a real change ends in storeText, which finds the option already equal.
  for (const auto& f : fields)
    if (f.first->text() != qtext(*f.second)) f.first->setText(qtext(*f.second));
  if (m_ui->spinSessionNum->value() != o.sessionNum) {
    const QSignalBlocker block(m_ui->spinSessionNum);
    m_ui->spinSessionNum->setValue(o.sessionNum);
  }
}

void FilenameOptions::populateNumbering() {
  const appoptions_t& o = app_options();
  const std::pair<QSpinBox*, s32> spins[] = {{m_ui->spinSequenceNum, s32(o.sequenceNum)},
                                             {m_ui->spinBatchNum, s32(o.batchNum)}};
  for (const auto& s : spins) {
    if (s.first->value() == s.second) continue;
    // Without the block, an option going from 7 to 8 would set the box and send the 8 back to the
    // grid as if typed.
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
  // Session name and unique tag arrive here at each typed character that changes them, a typed
  // barcode once per entry.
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
  // Only the first edit after a finished entry is cut. After "123", a scanned "4" makes "1234",
  // cut to "4"; the following "5" then gives "45" untouched.
  if (!m_barcodeFinished) return;
  const QString kept = filenameoptions_wedge_feed(text, m_finishedBarcode);
  m_barcodeFinished = false;
  m_finishedBarcode.clear();
  if (kept != text) m_ui->textBarcode->setText(kept);
}

void FilenameOptions::endBarcode() {
  updateBarcode(m_ui->textBarcode->text());
  m_barcodeFinished = true;
  // Read again after storing, so the remembered length is that of the text the field shows now.
  m_finishedBarcode = m_ui->textBarcode->text();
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
  // isVisible would be false whenever the form itself is hidden, and a warning due to be cleared
  // would then be skipped; isVisibleTo ignores the form's own state.
  if (m_ui->warningBatchNum->isVisibleTo(this) != warnings.batch) m_ui->warningBatchNum->setVisible(warnings.batch);
  const QColor colour = warnings.batch ? QColor(244, 129, 32) : QColor(255, 255, 255);
  m_ui->labelBatchNum->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

void FilenameOptions::paste(QLineEdit* field, void (FilenameOptions::*update)(const QString&)) {
  {
    // Clearing and pasting would each signal a change, storing an empty text first and running the
    // number resets twice. Blocked, they lead to a single update with the final text.
    const QSignalBlocker block(field);
    field->clear();
    field->paste();
  }
  (this->*update)(field->text());
}

void FilenameOptions::pasteSessionName() { paste(m_ui->textSessionName, &FilenameOptions::updateSessionName); }
void FilenameOptions::pasteUniqueTag() { paste(m_ui->textUniqueTag, &FilenameOptions::updateUniqueTag); }
void FilenameOptions::pasteBarcode() { paste(m_ui->textBarcode, &FilenameOptions::updateBarcode); }

}  // namespace zu
