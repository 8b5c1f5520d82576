// Question, information, warning and critical boxes whose button words go through the
// application's translator (context "VUKMessageBox").
#pragma once

#include <QMessageBox>
#include <QObject>

class VUKMessageBox : public QObject {
	Q_OBJECT

      public:
	static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
						    QMessageBox::StandardButtons buttons = QMessageBox::Yes |
											   QMessageBox::No,
						    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
	static void information(QWidget *parent, const QString &title, const QString &text);
	static void warning(QWidget *parent, const QString &title, const QString &text);
	static void critical(QWidget *parent, const QString &title, const QString &text);
};
