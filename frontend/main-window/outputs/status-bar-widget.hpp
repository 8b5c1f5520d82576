// The status bar's content: the message, delay, dropped-frames, network, stream, recording, CPU
// and frame-rate fields of its form.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class StatusBarWidget;
}

class StatusBarWidget : public QWidget {
	Q_OBJECT

      public:
	explicit StatusBarWidget(QWidget *parent);
	~StatusBarWidget() override;

	std::unique_ptr<Ui::StatusBarWidget> ui;
};
