// Question, information and warning boxes whose buttons carry the locale's texts.
#pragma once

#include <QMessageBox>

namespace VUKMessageBox {

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
				     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
				     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);

} // namespace VUKMessageBox
