#pragma once
// The filename options dock: the values new photo names are built from (session
// name and number, sequence and batch numbers, unique tag, barcode), each taking
// effect at once. The barcode field is also a keyboard wedge's input: a scan typed
// after a finished one replaces it.
#include <QString>
#include <QWidget>

#include "gui/gui_metatypes.h"

class QLineEdit;

namespace Ui {
class FilenameOptions;
}

namespace zu {

// The barcode field's text after the first edit by the user since an entry was
// finished: as many characters as the finished code had are dropped from the
// front, so a new scan replaces the old code and an edit that leaves fewer
// characters empties the field.
QString filenameoptions_wedge_feed(const QString& edited, const QString& finished);

class FilenameOptions : public QWidget {
  Q_OBJECT

 public:
  explicit FilenameOptions(QWidget* parent = nullptr);
  ~FilenameOptions() override;

 public Q_SLOTS:
  void populateOptions();
  void populateNumbering();
  void updateSessionName(const QString& text);
  void updateUniqueTag(const QString& text);
  void updateBarcode(const QString& text);
  void feedBarcode(const QString& text);
  void endBarcode();
  void updateSessionNum(int number);
  void updateSequenceNum(int number);
  void updateBatchNum(int number);
  void warningsUpdated(zu::gridwarnings_t warnings);
  void pasteSessionName();
  void pasteUniqueTag();
  void pasteBarcode();

 private:
  // Stores a changed text option; true when it changed.
  bool storeText(string_t& option, const QString& text);
  void edited();
  void paste(QLineEdit* field, void (FilenameOptions::*update)(const QString&));

  Ui::FilenameOptions* m_ui;
  version_t m_optionsVersion{};
  gridlistener_t m_listener{};
  bool m_barcodeFinished = true;
  QString m_finishedBarcode;
};

}  // namespace zu
