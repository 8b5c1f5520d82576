// The game capture's toolbar: the capture mode and, in window mode, the window captured.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <memory>

namespace Ui {
class GameCaptureToolbar;
}

class GameCaptureToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	GameCaptureToolbar(QWidget *parent, VUKSource source);
	~GameCaptureToolbar() override;

      public slots:
	void on_mode_currentIndexChanged(int idx);
	void on_window_currentIndexChanged(int idx);

      private:
	void ShowWindowChoice();

	std::unique_ptr<Ui::GameCaptureToolbar> ui;
};
