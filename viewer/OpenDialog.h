// The file-open dialog: Qt's own dialog, so that it looks and behaves the same on every desktop.
// Like a dialog component, it holds its settings from the start and builds the dialog window the
// first time it is shown, then keeps it for the rest of the run.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tvl {

// Turns a filter of "description|pattern" pairs into Qt name filters, one per pair; a description
// that already names its pattern in parentheses is taken as it is.
QStringList NameFiltersOf(const QString& pairs);

class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  // parent: the window the dialog belongs to; it also owns this object.
  explicit TOpenDialog(QWidget* parent);

  void SetFilter(const QString& pairs);
  // The default extension, with or without its leading dot, for a typed name that has none.
  void SetDefaultExt(const QString& ext);

  // Shows the dialog modally, with FileName in the name box. True when the user accepted a name,
  // which FileName() then holds as a full path; false when the user cancelled.
  bool Execute();

  const QString& FileName() const { return fileName_; }

  // The dialog window with every setting applied (built on first use).
  QFileDialog* Dialog();

 private:
  QWidget* parent_;
  QFileDialog* dialog_ = nullptr;
  QStringList nameFilters_;
  QString defaultSuffix_;
  QString fileName_;
};

}  // namespace tvl
