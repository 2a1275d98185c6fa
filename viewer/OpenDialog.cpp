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

TOpenDialog::TOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);  // a typed name of a file that does not exist is accepted too
  setWindowModality(Qt::ApplicationModal);
  setFilter(filter() & ~QDir::CaseSensitive);  // "*.TVL" lists x.tvl as well
}

void TOpenDialog::SetFilter(const QString& pairs) { setNameFilters(NameFiltersOf(pairs)); }

void TOpenDialog::SetDefaultExt(const QString& ext) {
  setDefaultSuffix(ext.startsWith(u'.') ? ext.mid(1) : ext);
}

bool TOpenDialog::Execute() {
  if (!fileName_.isEmpty()) {
    const QFileInfo info(fileName_);
    setDirectory(info.absolutePath());
    selectFile(info.fileName());
  }
  const int result = exec();
  // The name box's completer may still show its popup after Enter accepted the dialog; the popup
  // would float over the window and hold the keyboard.
  for (QCompleter* completer : findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  if (result != QDialog::Accepted) return false;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = QFileInfo(files.first()).absoluteFilePath();
  return true;
}

}  // namespace tvl
