// The update check's run: the branch list, the branch's manifest, the question, the updater's
// download and its start. Whatever the outcome, the main window's update entries come back on.
#include "app/update/auto-update-thread.hpp"

#include "app/app-paths.hpp"
#include "app/remote-request.hpp"
#include "app/startup-options.hpp"
#include "app/update/signed-download.hpp"
#include "app/update/update-manifest.hpp"
#include "app/update/update-urls.hpp"
#include "app/update/updater-launcher.hpp"
#include "app/update/vuk-update.hpp"
#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "common/main-window-host.hpp"

#include <QWidget>

#include <ctime>
#include <filesystem>

namespace {

// Runs the update check on its own thread, from the branch list to the start of the updater. run
// calls CheckForUpdate, which picks the branch and manifest address, decides from the manifest
// whether to go on, fetches the updater, asks the user and passes the branch to LaunchTheUpdater.
// Notices and questions hop to the UI thread and block the worker until they are answered.
// Failures are thrown as std::string and logged in run, while a failed fetch of the manifest or
// updater just ends the check.
std::string updater_copy_path()
{
	// The returned string is owned here, so it is copied and then released with bfree.
	char *path = GetAppConfigPath("vuk-studio/updates/updater.exe");
	if (!path)
		throw std::string("Could not build the updater's path");
	std::string result = path;
	bfree(path);
	return result;
}

std::vector<std::string> program_arguments()
{
	const vuk_cmdline_args args = vuk_get_cmdline_args();
	std::vector<std::string> arguments;
	for (int i = 1; i < args.argc; i++)
		arguments.emplace_back(args.argv[i] ? args.argv[i] : "");
	return arguments;
}

void append_argument(std::string &parameters, const std::string &argument)
{
	if (!parameters.empty())
		parameters += ' ';
	parameters += argument;
}

} // namespace

// A missing setting or a branch that is listed but disabled returns true and leaves both arguments
// untouched, so the caller must fill in the stable defaults beforehand. An enabled "beta" sets the
// address to that of "manifest_beta.json".
bool ResolveUpdateBranch(std::string &branch, std::string &manifestUrl)
{
	const char *configured = config_get_string(App()->GetAppConfig(), "General", "UpdateBranch");
	if (!configured)
		return true;
	for (const UpdateBranch &offered : App()->GetUpdateBranches()) {
		if (offered.name != configured)
			continue;
		if (offered.enabled) {
			branch = offered.name;
			if (offered.name != "stable")
				manifestUrl = UpdateServerURL("manifest_" + offered.name + ".json");
		}
		return true;
	}
	return false;
}

// Branch "beta", the argument "--verbose" and portable mode give "--branch=beta --verbose
// --portable"; "stable" without arguments outside portable mode gives an empty string.
std::string BuildUpdaterParameters(const std::string &branch, const std::vector<std::string> &programArguments,
				   bool portable)
{
	std::string parameters;
	if (branch != "stable")
		parameters = "--branch=" + branch;
	for (const std::string &argument : programArguments)
		append_argument(parameters, argument);
	if (portable && parameters.find("--portable") == std::string::npos)
		append_argument(parameters, "--portable");
	return parameters;
}

void AutoUpdateThread::infoMsg(const QString &title, const QString &text)
{
	VUKMessageBox::information(ProgramHost<QWidget>(), title, text);
}

int AutoUpdateThread::queryUpdateSlot(bool manualUpdate, const QString &text)
{
	VUKUpdate dialog(ProgramHost<QWidget>(), manualUpdate, text);
	return GetDialogProvider().RunDialog(dialog);
}

bool AutoUpdateThread::queryRepairSlot()
{
	return VUKMessageBox::question(ProgramHost<QWidget>(), LocaleString("Updater.RepairConfirm.Title"),
				       LocaleString("Updater.RepairConfirm.Text"),
				       QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

// Must be called from the worker, because a blocking queued call to an object of the calling
// thread deadlocks. The slot is looked up by name at run time, so renaming infoMsg would still
// compile but the notice would no longer appear.
void AutoUpdateThread::ShowInfo(const char *titleKey, const char *textKey)
{
	if (RemoteRequestsAborted())
		return;
	QMetaObject::invokeMethod(this, "infoMsg", Qt::BlockingQueuedConnection, Q_ARG(QString, LocaleString(titleKey)),
				  Q_ARG(QString, LocaleString(textKey)));
}

// RemindLater stands when requests are aborted or the slot cannot be invoked, so a missing answer
// does not start the updater.
int AutoUpdateThread::QueryUpdate(const std::string &notes)
{
	int result = VUKUpdate::RemindLater;
	if (!RemoteRequestsAborted())
		QMetaObject::invokeMethod(this, "queryUpdateSlot", Qt::BlockingQueuedConnection,
					  Q_RETURN_ARG(int, result), Q_ARG(bool, manualUpdate),
					  Q_ARG(QString, QString::fromStdString(notes)));
	return result;
}

// Repair needs an explicit Yes: an aborted or failed call counts as a refusal.
bool AutoUpdateThread::QueryRepair()
{
	bool confirmed = false;
	if (!RemoteRequestsAborted())
		QMetaObject::invokeMethod(this, "queryRepairSlot", Qt::BlockingQueuedConnection,
					  Q_RETURN_ARG(bool, confirmed));
	return confirmed;
}

void AutoUpdateThread::run()
{
	try {
		// Without an update server the check has nobody to ask.
		if (!UpdateServerURL("branches.json").empty())
			CheckForUpdate();
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "AutoUpdateThread::run", text.c_str());
	}
	// The window lives on the UI thread, so the call is queued there instead of running on the
	// worker.
	if (QObject *main = ProgramMainWindow())
		QMetaObject::invokeMethod(main, "updateCheckFinished");
}

void AutoUpdateThread::CheckForUpdate()
{
	config_t *global = App()->GetAppConfig();
	std::string branch = "stable";
	std::string manifestUrl = UpdateServerURL("manifest.json");

	// The new list is stored before the branch is resolved, so that an added or withdrawn branch
	// counts in this very check. A failed fetch does not stop the check, which goes on with the
	// branches already known.
	std::string text;
	if (FetchAndVerifyFile("branches", "vuk-studio/updates/branches.json", UpdateServerURL("branches.json").c_str(),
			       &text, {}))
		App()->StoreUpdateBranches(text);

	// The setting is reset and the check carries on with the stable defaults set above.
	if (!ResolveUpdateBranch(branch, manifestUrl)) {
		config_set_string(global, "General", "UpdateBranch", "stable");
		ShowInfo("Updater.BranchNotFound.Title", "Updater.BranchNotFound.Text");
	}

	std::vector<std::string> headers;
	if (manualUpdate)
		headers.emplace_back("X-VUK2-ManualUpdate: 1");
	if (!FetchAndVerifyFile("manifest", "vuk-studio/updates/manifest.json", manifestUrl.c_str(), &text, headers))
		return;

	bool updatesAvailable = false;
	std::string notes;
	std::string updateVersion;
	if (!ParseUpdateManifest(text.c_str(), updatesAvailable, notes, updateVersion))
		throw std::string("Failed to parse manifest");

	// Of the four combinations two go on: an update without repair, and a repair while no update
	// is available.
	if (updatesAvailable && repair) {
		ShowInfo("Updater.RepairButUpdatesAvailable.Title", "Updater.RepairButUpdatesAvailable.Text");
		return;
	}
	if (!updatesAvailable && !repair) {
		if (manualUpdate)
			ShowInfo("Updater.NoUpdatesAvailable.Title", "Updater.NoUpdatesAvailable.Text");
		return;
	}

	// A skipped version silences automatic checks only; a manual check offers it again.
	if (!manualUpdate && !repair) {
		const char *skipped = config_get_string(global, "General", "SkipUpdateVersion");
		if (skipped && updateVersion == skipped)
			return;
	}

	if (!FetchAndVerifyFile("updater", "vuk-studio/updates/updater.exe", UpdateServerURL("updater.exe").c_str(),
				nullptr, {}))
		return;

	if (repair) {
		if (!QueryRepair())
			return;
	} else {
		// An answer other than RemindLater and Skip starts the updater.
		const int answer = QueryUpdate(notes);
		if (answer == VUKUpdate::RemindLater) {
			if (!manualUpdate)
				config_set_int(global, "General", "LastUpdateCheck",
					       static_cast<int64_t>(time(nullptr)));
			return;
		}
		if (answer == VUKUpdate::Skip) {
			config_set_string(global, "General", "SkipUpdateVersion", updateVersion.c_str());
			return;
		}
	}
	LaunchTheUpdater(branch);
}

void AutoUpdateThread::LaunchTheUpdater(const std::string &branch)
{
	// /proc/self/exe links to the running program, whose folder is handed to the updater; if the
	// link cannot be read, the current directory takes its place.
	std::error_code error;
	const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
	const std::string folder = error ? std::string(".") : program.parent_path().string();
	const std::string updater = updater_copy_path();
	const std::string parameters = BuildUpdaterParameters(branch, program_arguments(), startupOptions.portableMode);

	const int code = LaunchUpdater(updater, parameters, folder);
	// Throwing skips the settings and the closing below, so after a failed start the program keeps
	// running and a skipped version stays skipped.
	if (code != 0) {
		ShowInfo("Updater.FailedToLaunch", "Updater.FailedToLaunch");
		throw "Can't launch updater '" + updater + "': " + std::to_string(code);
	}
	config_t *global = App()->GetAppConfig();
	config_set_int(global, "General", "LastUpdateCheck", 0);
	config_set_string(global, "General", "SkipUpdateVersion", "0");
	if (QObject *main = ProgramMainWindow())
		QMetaObject::invokeMethod(main, "close");
}
