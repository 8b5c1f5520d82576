// The update check's worker: finds out whether the update server offers another build, or has the
// updater reinstall this one (repair), asks the user on the UI thread, fetches the updater and
// starts it.
#pragma once

#include <QString>
#include <QThread>

#include <string>
#include <vector>

// Applies General/UpdateBranch: false when the configured branch is no longer offered; an enabled
// one other than "stable" gets its own manifest address.
bool ResolveUpdateBranch(std::string &branch, std::string &manifestUrl);

// The updater's arguments: the branch unless it is "stable", this program's arguments after the
// first, and "--portable" in portable mode unless they hold it already.
std::string BuildUpdaterParameters(const std::string &branch, const std::vector<std::string> &programArguments,
				   bool portable);

class AutoUpdateThread : public QThread {
	Q_OBJECT

      public:
	AutoUpdateThread(bool manualUpdate, bool repair = false) : manualUpdate(manualUpdate), repair(repair) {}

	bool ManualUpdate() const { return manualUpdate; }
	bool Repair() const { return repair; }

      public slots:
	void infoMsg(const QString &title, const QString &text);
	int queryUpdateSlot(bool manualUpdate, const QString &text);
	bool queryRepairSlot();

      protected:
	void run() override;

      private:
	void CheckForUpdate();
	void LaunchTheUpdater(const std::string &branch);
	// Each waits for the answer on the UI thread; a window that is shutting down gets no question.
	void ShowInfo(const char *titleKey, const char *textKey);
	int QueryUpdate(const std::string &notes);
	bool QueryRepair();

	bool manualUpdate;
	bool repair;
};
