// The main window. For now a titled empty window: its start-up loads the modules and shows it.
#pragma once

#include <QMainWindow>

class VUKBasic : public QMainWindow {
	Q_OBJECT

      public:
	explicit VUKBasic(QWidget *parent = nullptr);

	virtual void VUKInit();
	void SaveWindowSettings();
	bool ShouldConfirmExit() const { return false; }
	void Shutdown();

      signals:
	void mainWindowClosed();

      protected:
	void closeEvent(QCloseEvent *event) override;

      private:
	bool closing = false;
};
