// The program's run between the process preparations and the process teardown.
#include "app/run-program.hpp"

#include "app/accessibility-factories.hpp"
#include "app/crash-handler.hpp"
#include "app/crash-recovery-dialog.hpp"
#include "app/ffmpeg-log.hpp"
#include "app/log-files.hpp"
#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/error-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/profiler.h"
#include "app/vuk-translator.hpp"

#include <QAccessible>
#include <QFontDatabase>

#include <memory>

namespace {

// Carries the program from the start of profiling through setup and the event loop to teardown,
// and returns the exit code. run_program creates the application, finds out whether another
// instance runs, opens the log, deals with an unclean previous end, and then either enters the
// event loop or takes the cancelled way out. The profiler's name store is made first, lent to the
// application and freed last, so the application must be gone before finish_profiler. Choices such
// as safe mode and restart pass through the shared startupOptions.
constexpr const char *init_section = "run_program_init";

void finish_profiler(profiler_name_store *store)
{
	// Profiling stops before the snapshot is taken, so the figures printed and saved are final.
	// The name store goes last because recorded names may live in it.
	profiler_stop();
	profiler_snapshot *snapshot = profile_snapshot_create();
	profiler_print(snapshot);
	profiler_print_time_between_calls(snapshot);
	SaveProfilerData(snapshot);
	profile_snapshot_free(snapshot);
	profiler_free();
	profiler_name_store_free(store);
}

bool confirm_second_instance()
{
	MessageBoxRequest request;
	request.icon = QMessageBox::Question;
	request.title = LookupQText("AlreadyRunning.Title");
	request.text = LookupQText("AlreadyRunning.Text");
	request.buttons = {{QMessageBox::Yes, LookupQText("AlreadyRunning.LaunchAnyway")},
			   {QMessageBox::Cancel, LookupQText("Cancel")}};
	request.defaultButton = QMessageBox::Cancel;
	// Any answer but Yes counts as a refusal.
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

// An unclean end of the previous run asks for safe mode and, when there is a report not yet sent
// and a service to send it to, whether to send it. Old crash logs are pruned only after the check.
void check_previous_run(VUK::CrashHandler &crashHandler)
{
	const bool unclean = crashHandler.hasUncleanShutdown();
	const int crashLog = crashHandler.updateLastCrashLog();
	if (unclean) {
		const bool offerReport = crashLog != 1 &&
					 (crashLog == 3 || crashHandler.GetLastCrashLogURL().empty()) &&
					 !LogUploadURL().empty();
		const CrashRecoveryChoice choice = ShowCrashRecoveryDialog(offerReport);
		// Takes effect because run_program makes this check before VUKInit.
		startupOptions.safeMode = choice.launchSafe;
		if (choice.sendReport)
			crashHandler.uploadLastCrashLog();
	}
	DeleteOldestFile(true, "vuk-studio/crashes");
}

void log_command_line(int argc, char *argv[])
{
	if (argc <= 1)
		return;
	// Starts at the first real argument; argv[0], the program's own name, is left out.
	std::string line = argv[1];
	for (int i = 2; i < argc; i++)
		line += std::string(" ") + argv[i];
	blog(LOG_INFO, "Command Line Arguments: %s", line.c_str());
}

} // namespace

void LogQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
	// Held in a local so that constData stays valid through the call. The text goes in through
	// "%s", so a percent sign in a Qt message is not read as a format.
	const QByteArray text = message.toUtf8();
	switch (type) {
	case QtWarningMsg:
		blog(LOG_WARNING, "%s", text.constData());
		break;
	case QtCriticalMsg:
	case QtFatalMsg:
		blog(LOG_ERROR, "%s", text.constData());
		break;
	// Debug and info messages are dropped.
	default:
		break;
	}
}

int ShowStartupHelp(int argc, char *argv[])
{
	// Qt needs an application object before a widget can be shown; this one lives just for the
	// help box.
	QApplication help_app(argc, argv);
	MessageBoxRequest request;
	request.icon = QMessageBox::Information;
	request.title = "Help";
	request.text = StartupHelpText();
	request.buttons = {{QMessageBox::Ok, {}}};
	request.defaultButton = QMessageBox::Ok;
	GetDialogProvider().ShowMessageBox(request);
	return 0;
}

int run_program(LogFile &logFile, int argc, char *argv[])
{
	// Stays the exit code when setup ends in a caught error, since only the event loop replaces
	// it.
	int result = -1;
	profiler_name_store *store = profiler_name_store_create();
	profiler_start();
	profile_register_root(init_section, 0);
	profile_start(init_section);

	// The rounding policy has to be set before the application object exists; Qt does not accept
	// it later.
	QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
	QCoreApplication::addLibraryPath(".");
	qputenv("QT_NO_SUBTRACTOPAQUESIBLINGS", "1");

	VUKApp::SetCreationAttributes();
	auto app = std::make_unique<VUKApp>(argc, argv, store);
	std::unique_ptr<VUKTranslator> translator;
	RunOnceMutex runningMutex;
	bool cancelled = false;
	try {
		QAccessible::installFactory(VolumeAccessibleFactory);
		for (const char *font :
		     {":/fonts/OpenSans-Regular.ttf", ":/fonts/OpenSans-Bold.ttf", ":/fonts/OpenSans-Italic.ttf"})
			QFontDatabase::addApplicationFont(font);

		app->AppInit();
		DeleteOldestFile(false, "vuk-studio/profiler_data");
		translator = std::make_unique<VUKTranslator>();
		app->installTranslator(translator.get());

		bool alreadyRunning = false;
		runningMutex = AcquireRunningMutex(alreadyRunning);
		// The question is asked only when another instance runs and --multi was not given.
		// EndedBeforeStart is read after the box closes, so an end requested while it was open
		// also cancels.
		if (alreadyRunning && !startupOptions.multiInstance &&
		    (!confirm_second_instance() || app->EndedBeforeStart())) {
			cancelled = true;
		} else {
			// The log file is created only once this instance may go on, so a refused second start
			// leaves none behind.
			CreateLogFile(logFile);
			if (alreadyRunning && startupOptions.multiInstance) {
				blog(LOG_INFO,
				     "User enabled --multi flag and is now running multiple instances of VUK.");
			} else if (alreadyRunning) {
				blog(LOG_WARNING, "================================");
				blog(LOG_WARNING, "Warning: VUK is already running!");
				blog(LOG_WARNING, "================================");
				blog(LOG_WARNING, "User is now running multiple instances of VUK!");
			}
			check_previous_run(*app->GetCrashHandler());
			// Installed after the log file exists, so that Qt's warnings and errors from here on
			// reach it.
			qInstallMessageHandler(LogQtMessage);
			RouteFFmpegLogToProgramLog();
			log_command_line(argc, argv);
			// When the end was already requested, VUKInit is not run at all.
			cancelled = app->EndedBeforeStart() || !app->VUKInit();
		}
		if (!cancelled) {
			// Closed before the event loop so that the section measures setup alone; the cancelled
			// path closes it itself.
			profile_end(init_section);
			result = app->exec();
		}
	} catch (const char *error) {
		blog(LOG_ERROR, "%s", error);
		ErrorBox(nullptr, "%s", error);
	}

	if (cancelled) {
		runningMutex = RunOnceMutex();
		translator.reset();
		// The application goes before finish_profiler frees the store it was given. A cancelled
		// start counts as success and returns 0.
		app.reset();
		profile_end(init_section);
		finish_profiler(store);
		return 0;
	}

	runningMutex = RunOnceMutex();
	// The application must stop using the translator before it is destroyed. There is none when
	// setup failed before creating it.
	if (translator)
		app->removeTranslator(translator.get());
	translator.reset();

	if (startupOptions.restartRequested || startupOptions.restartSafeRequested) {
		// Starts from the full command line, argv[0] included. A safe restart of "vuk --multi"
		// gives "vuk --multi --safe-mode", a plain restart of "vuk --safe-mode" gives "vuk", and
		// safe mode wins when both flags are set.
		restartArguments.assign(argv, argv + argc);
		if (startupOptions.restartSafeRequested)
			restartArguments.push_back("--safe-mode");
		else
			RemoveRestartArgument("--safe-mode");
	}
	// Gives messages back to Qt's default handler before the application is destroyed.
	qInstallMessageHandler(nullptr);
	app.reset();
	finish_profiler(store);
	return result;
}
