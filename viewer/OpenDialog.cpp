#include "OpenDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>

namespace tvl {

QStringList NameFiltersOf(const QString& pairs) {
  const QStringList parts = pairs.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
    const QString named = QStringLiteral("(%1)").arg(patterns);
    filters << (description.contains(named) ? description : description + u' ' + named);
  }
  return filters;
}

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent), parent_(parent) {}

void TOpenDialog::SetFilter(const QString& pairs) {
  nameFilters_ = NameFiltersOf(pairs);
  if (dialog_ != nullptr) dialog_->setNameFilters(nameFilters_);
}

void TOpenDialog::SetDefaultExt(const QString& ext) {
  defaultSuffix_ = ext.startsWith(u'.') ? ext.mid(1) : ext;
  if (dialog_ != nullptr) dialog_->setDefaultSuffix(defaultSuffix_);
}

QFileDialog* TOpenDialog::Dialog() {
  if (dialog_ == nullptr) {
    dialog_ = new QFileDialog(parent_);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setFileMode(QFileDialog::AnyFile);  // a typed name of a file that does not exist is accepted too
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setFilter(dialog_->filter() & ~QDir::CaseSensitive);  // "*.TVL" lists x.tvl as well
    dialog_->setNameFilters(nameFilters_);
    dialog_->setDefaultSuffix(defaultSuffix_);
  }
  return dialog_;
}

bool TOpenDialog::Execute() {
  QFileDialog* dlg = Dialog();
  if (!fileName_.isEmpty()) {
    const QFileInfo info(fileName_);
    dlg->setDirectory(info.absolutePath());
    dlg->selectFile(info.fileName());
  }
  const int result = dlg->exec();
  // The name box's completer may still show its popup after Enter accepted the dialog; the popup
  // would float over the window and hold the keyboard.
  for (QCompleter* completer : dlg->findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  if (result != QDialog::Accepted) return false;
  const QStringList files = dlg->selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = QFileInfo(files.first()).absoluteFilePath();
  return true;
}

}  // namespace tvl
