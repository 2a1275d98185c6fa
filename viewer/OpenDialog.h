// The file-open dialog: Qt's own dialog, so that it looks and behaves the same on every desktop.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace tvl {

// Turns a filter of "description|pattern" pairs into Qt name filters, one per pair; a description
// that already names its pattern in parentheses is taken as it is.
QStringList NameFiltersOf(const QString& pairs);

class TOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit TOpenDialog(QWidget* parent = nullptr);

  void SetFilter(const QString& pairs);
  // The default extension, with or without its leading dot, for a typed name that has none.
  void SetDefaultExt(const QString& ext);

  // Shows the dialog modally, with FileName in the name box. True when the user accepted a name,
  // which FileName() then holds as a full path; false when the user cancelled.
  bool Execute();

  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }

 private:
  QString fileName_;
};

}  // namespace tvl
