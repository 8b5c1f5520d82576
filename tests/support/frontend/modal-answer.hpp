// Answers the next real modal window from a timer, once it is up: for tests that run the
// production dialog provider.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "support/wait-until.hpp"

inline void AnswerNextModal(std::function<void(QWidget *)> answer)
{
	auto *timer = new QTimer(qApp);
	QElapsedTimer started;
	started.start();
	QObject::connect(timer, &QTimer::timeout, timer, [timer, started, answer] {
		QWidget *modal = QApplication::activeModalWidget();
		if (!modal && started.elapsed() < vuk_test::wait_deadline.count())
			return;
		timer->stop();
		timer->deleteLater();
		if (modal)
			answer(modal);
	});
	timer->start(10);
}
