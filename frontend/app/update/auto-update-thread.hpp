// The update check's worker: finds out whether the update server offers another build, or has the
// updater reinstall this one (repair). The manifest, the questions and the downloads come with the
// update check's own work; until then a run has no server to ask and only reports its end.
#pragma once

#include <QThread>

class AutoUpdateThread : public QThread {
	Q_OBJECT

      public:
	AutoUpdateThread(bool manualUpdate, bool repair = false) : manualUpdate(manualUpdate), repair(repair) {}

	bool ManualUpdate() const { return manualUpdate; }
	bool Repair() const { return repair; }

      protected:
	void run() override;

      private:
	bool manualUpdate;
	bool repair;
};
