// The main window's construction, start, shutdown and destruction.
#include "main-window/vuk-basic.hpp"

#include "app/remote-request.hpp"
#include "app/remote-text.hpp"
#include "app/shortcut-filter.hpp"
#include "app/time-texts.hpp"
#include "app/window-position.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-basic-interaction.hpp"
#include "dialogs/vuk-basic-properties.hpp"
#include "dialogs/vuk-basic-transform.hpp"
#include "dialogs/vuk-dock.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk-view.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "main-window/scenes/scene-rename-delegate.hpp"
#include "main-window/outputs/vuk-basic-controls.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "main-window/outputs/vuk-basic-status-bar.hpp"

#include "ui_VUKBasic.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

// Six are named by the type's own Qt name; the core's integer names are aliases of Qt's.
void register_main_window_meta_types()
{
	// A function-local static runs its initialiser once per process, so a second main window does
	// not register the names again. Types must be known by these names where Qt looks them up as
	// text, as string-based queued connections do.
	static const bool registered = [] {
		QMetaType::registerNormalizedTypedef("int64_t", QMetaType::fromType<int64_t>());
		QMetaType::registerNormalizedTypedef("uint32_t", QMetaType::fromType<unsigned int>());
		QMetaType::registerNormalizedTypedef("vuk_hotkey_id", QMetaType::fromType<uint64_t>());
		RegisterCoreRefMetaTypes();
		qRegisterMetaType<SavedProjectorInfo *>("SavedProjectorInfo *");
		return true;
	}();
	(void)registered;
}

// Offset that centres the inner size within the outer one; it is negative where the inner one is
// larger.
QPoint half_difference(const QSize &outer, const QSize &inner)
{
	// QSize rounds each half on its own, so odd sizes can shift by a pixel: widths 1921 and 1280
	// give 961 - 640 = 321, not 320.5.
	const QSize half = outer / 2.0 - inner / 2.0;
	return QPoint(half.width(), half.height());
}

} // namespace

// Builds the window in an order that later steps rely on: the frontend API, the form, the docks,
// then actions and saved geometry. The undo stack receives the form before setupUi has made its
// widgets, so its constructor must not touch them.
VUKBasic::VUKBasic() : VUKMainWindow(nullptr), ui(new Ui::VUKBasic), undoStack(ui)
{
	// An earlier window's shutdown in this process aborted requests; this window's run makes its own.
	SetRemoteRequestsAborted(false);
	setAttribute(Qt::WA_NativeWindow);
	setAcceptDrops(true);
	setContextMenuPolicy(Qt::CustomContextMenu);
	QEvent::registerEventType(QEvent::User + 19);
	// apiTable owns the object; the core's frontend layer and the api member only hold its
	// address, so it must outlive their use of it.
	apiTable = std::make_unique<VUKStudioAPI>(this);
	vuk_frontend_set_callbacks_internal(apiTable.get());
	api = apiTable.get();

	ui->setupUi(this);
	ui->previewDisabledWidget->setVisible(false);

	// These connections keep plain flags in step with the window's own signals. A start that ends
	// in StreamingStopped without ever reaching StreamingStarted clears streamingStarting too.
	connect(this, &VUKBasic::StreamingStarting, this, [this] { streamingStarting = true; });
	connect(this, &VUKBasic::StreamingStarted, this, [this] { streamingStarting = false; });
	connect(this, &VUKBasic::StreamingStopped, this, [this] { streamingStarting = false; });
	connect(this, &VUKBasic::RecordingStarted, this, [this] {
		recordingRunning = true;
		recordingPaused = false;
	});
	connect(this, &VUKBasic::RecordingPaused, this, [this] { recordingPaused = true; });
	connect(this, &VUKBasic::RecordingUnpaused, this, [this] { recordingPaused = false; });
	// Clears the pause as well, so a recording stopped while paused does not leave the next one
	// marked as paused.
	connect(this, &VUKBasic::RecordingStopped, this, [this] {
		recordingRunning = false;
		recordingPaused = false;
	});

	// The controls only emit signals; each is wired to a slot of this window, several of them the
	// same slots the tray entries use, so both ways in share one behaviour.
	auto *controls = new VUKBasicControls(this);
	controlsDock = new VUKDock(this);
	controlsDock->setObjectName("controlsDock");
	controlsDock->setWindowTitle(LocaleString("Basic.Main.Controls"));
	controlsDock->setWidget(controls);
	connect(controls, &VUKBasicControls::StreamButtonClicked, this, &VUKBasic::StreamActionTriggered);
	connect(controls, &VUKBasicControls::StartStreamMenuActionClicked, this, &VUKBasic::StartStreaming);
	connect(controls, &VUKBasicControls::StopStreamMenuActionClicked, this, &VUKBasic::StopStreaming);
	connect(controls, &VUKBasicControls::ForceStopStreamMenuActionClicked, this, &VUKBasic::ForceStopStreaming);
	connect(controls, &VUKBasicControls::BroadcastButtonClicked, this, &VUKBasic::BroadcastButtonClicked);
	connect(controls, &VUKBasicControls::RecordButtonClicked, this, &VUKBasic::RecordActionTriggered);
	connect(controls, &VUKBasicControls::PauseRecordButtonClicked, this, &VUKBasic::RecordPauseToggled);
	connect(controls, &VUKBasicControls::ReplayBufferButtonClicked, this, &VUKBasic::ReplayBufferActionTriggered);
	connect(controls, &VUKBasicControls::SaveReplayBufferButtonClicked, this, &VUKBasic::ReplayBufferSave);
	connect(controls, &VUKBasicControls::VirtualCamButtonClicked, this, &VUKBasic::VirtualCamActionTriggered);
	connect(controls, &VUKBasicControls::VirtualCamConfigButtonClicked, this, &VUKBasic::OpenVirtualCamConfig);
	connect(controls, &VUKBasicControls::StudioModeButtonClicked, this, &VUKBasic::TogglePreviewProgramMode);
	connect(controls, &VUKBasicControls::SettingsButtonClicked, this, &VUKBasic::on_action_Settings_triggered);

	MirrorTransitions();
	PlaceDefaultDocks();
	// Creates statsDock, which the dock loop and RestoreGeometry below use without a null test.
	PlaceStatsDock();
	RefreshToolBarStyling();
	register_main_window_meta_types();

	ui->scenes->setAttribute(Qt::WA_MacShowFocusRect, false);
	ui->sources->setAttribute(Qt::WA_MacShowFocusRect, false);

	const bool gridMode = config_get_bool(App()->GetUserConfig(), "BasicWindow", "gridMode");
	ui->scenes->SetGridMode(gridMode);
	(gridMode ? ui->actionSceneGridMode : ui->actionSceneListMode)->setChecked(true);
	// Has to come before the closeEditor connection further down, which asks the list for its
	// delegate and would otherwise attach to the one being replaced.
	ui->scenes->setItemDelegate(new SceneRenameDelegate(ui->scenes));

	dpi = float(devicePixelRatioF());
	// Called for its side effect: it forces the native window into being, without which
	// windowHandle() can return null and the connections below would fail.
	winId();
	connect(windowHandle(), &QWindow::screenChanged, this, &VUKBasic::OnScreenOrPreviewChanged);
	connect(ui->preview, &VUKQTDisplay::DisplayResized, this, &VUKBasic::OnScreenOrPreviewChanged);
	connect(windowHandle(), &QWindow::screenChanged, this, &VUKBasic::UpdateDisplayColorSpaces);
	// Adding or removing a screen can matter without this window moving, so the application's
	// signals are watched besides the window's screenChanged.
	connect(qApp, &QGuiApplication::screenAdded, this, &VUKBasic::UpdateDisplayColorSpaces);
	connect(qApp, &QGuiApplication::screenRemoved, this, &VUKBasic::UpdateDisplayColorSpaces);

	WirePreviewScaling();
	ConnectPreviewDrawing();

	if (hotkeyEventFilter)
		delete hotkeyEventFilter;
	hotkeyEventFilter = CreateShortcutFilter();
	// Parenting the filter to the window ties its lifetime to it, so it needs no delete of its own
	// in the destructor.
	hotkeyEventFilter->setParent(this);
	installEventFilter(hotkeyEventFilter);

	blog(LOG_INFO, "%s", ("VUK " + GetVersionString(true)).c_str());
	blog(LOG_INFO, "---------------------------------");

	UpdateTitleBar();

	// The delegate reports each closed editor here, whether the edit was accepted or given up, so
	// SceneNameEdited must cope with both.
	connect(ui->scenes->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
		[this](QWidget *editor) { SceneNameEdited(editor); });

	cpuUsageInfo = os_cpu_usage_info_start();
	cpuUsageTimer = new QTimer(this);
	connect(cpuUsageTimer.data(), &QTimer::timeout, ui->statusbar, &VUKBasicStatusBar::UpdateCPUUsage);
	cpuUsageTimer->start(3000);
	// Created and connected but not started here, unlike the CPU timer, which ticks every 3
	// seconds from now on.
	diskFullTimer = new QTimer(this);
	connect(diskFullTimer.data(), &QTimer::timeout, this, &VUKBasic::CheckDiskSpaceRemaining);

	renameScene = new QAction(LocaleString("Rename"), ui->scenesDock);
	// Both rename actions use F2. Limiting each to its dock and the dock's children keeps them
	// apart; with a window-wide context Qt would find the key ambiguous and trigger neither.
	renameScene->setShortcutContext(Qt::WidgetWithChildrenShortcut);
	connect(renameScene.data(), &QAction::triggered, this, &VUKBasic::EditSceneName);
	ui->scenesDock->addAction(renameScene);
	renameSource = new QAction(LocaleString("Rename"), ui->sourcesDock);
	renameSource->setShortcutContext(Qt::WidgetWithChildrenShortcut);
	connect(renameSource.data(), &QAction::triggered, this, &VUKBasic::EditSceneItemName);
	ui->sourcesDock->addAction(renameSource);
	renameScene->setShortcut({Qt::Key_F2});
	renameSource->setShortcut({Qt::Key_F2});

	ui->ondelPlayground->setVisible(false);

	AddNudgeActions();

	// Each dock gets its entry in the Docks menu and starts hidden. A new built-in dock must be
	// added to this list to get the same.
	for (QDockWidget *dock :
	     {static_cast<QDockWidget *>(ui->scenesDock), static_cast<QDockWidget *>(ui->sourcesDock),
	      static_cast<QDockWidget *>(ui->mixerDock), static_cast<QDockWidget *>(ui->transitionsDock),
	      static_cast<QDockWidget *>(controlsDock.data()), static_cast<QDockWidget *>(statsDock.data())}) {
		BindDockToggleAction(dock);
		ui->menuDocks->addAction(dock->toggleViewAction());
		dock->setVisible(false);
	}

	ui->actionMainUndo->setShortcut(Qt::CTRL | Qt::Key_Z);
	ui->actionMainRedo->setShortcuts(
		{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
	// Application-wide context lets undo and redo work while another window of the program has the
	// focus.
	ui->actionMainUndo->setShortcutContext(Qt::ApplicationShortcut);
	ui->actionMainRedo->setShortcutContext(Qt::ApplicationShortcut);

	// Needs the stats dock in place, as it positions that dock relative to the window.
	RestoreGeometry();

	ui->actionReleaseNotes->setVisible(true);
	ui->previewDisabledWidget->setContextMenuPolicy(Qt::CustomContextMenu);
	connect(ui->enablePreviewButton, &QPushButton::clicked, this, &VUKBasic::TogglePreview);

	connect(ui->scenes, &SceneTree::scenesReordered, this, &VUKProjector::UpdateMultiviewProjectors);
	// A theme change is passed on as a frontend event, so listeners of the API hear of it as well.
	connect(App(), &VUKApp::StyleChanged, this, [this] { OnEvent(VUK_FRONTEND_EVENT_THEME_CHANGED); });

	// The usual way to Shutdown. The destructor covers a window destroyed before the application
	// quits.
	connect(qApp, &QCoreApplication::aboutToQuit, this, &VUKBasic::Shutdown);

	// An action group is exclusive by default, so checking list or grid mode unchecks the other.
	// The right one was already checked above from gridMode.
	auto *listModes = new QActionGroup(this);
	listModes->addAction(ui->actionSceneListMode);
	listModes->addAction(ui->actionSceneGridMode);

	drawSafeAreas = config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowSafeAreas");
	drawSpacingHelpers = config_get_bool(App()->GetUserConfig(), "BasicWindow", "SpacingHelpersEnabled");

	UpdatePreviewOverflowSettings();
}

// Ties the transition list and duration box to the window's state in both directions. Window
// signals update the widgets with the widgets' signals blocked, while user changes travel back
// through the last two connections; without the blocking, each update would return as if the user
// had made it.
void VUKBasic::MirrorTransitions()
{
	QComboBox *list = ui->transitions;
	// Entries are found by the uuid kept as item data, not by name, so renaming or equal names
	// cannot pick the wrong one. The result is -1 when there is no such entry.
	auto find = [list](const QString &uuid) {
		return list->findData(uuid, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
	};
	connect(this, &VUKBasic::TransitionAdded, this, [list](const QString &name, const QString &uuid) {
		// Blocking matters even for adding: the first item put into an empty combo box becomes
		// current and would otherwise select that transition.
		QSignalBlocker blocker(list);
		list->addItem(name, uuid);
	});
	connect(this, &VUKBasic::TransitionRenamed, this, [list, find](const QString &uuid, const QString &newName) {
		QSignalBlocker blocker(list);
		const int index = find(uuid);
		if (index != -1)
			list->setItemText(index, newName);
	});
	connect(this, &VUKBasic::TransitionRemoved, this, [list, find](const QString &uuid) {
		QSignalBlocker blocker(list);
		const int index = find(uuid);
		if (index != -1)
			list->removeItem(index);
	});
	connect(this, &VUKBasic::TransitionsCleared, this, [list] {
		QSignalBlocker blocker(list);
		list->clear();
	});
	connect(this, &VUKBasic::CurrentTransitionChanged, this, [list, find](const QString &uuid) {
		QSignalBlocker blocker(list);
		// An unknown uuid yields -1, which leaves the combo box with nothing selected.
		list->setCurrentIndex(find(uuid));
	});
	QSpinBox *duration = ui->transitionDuration;
	connect(this, &VUKBasic::TransitionDurationChanged, this, [duration](int value) {
		QSignalBlocker blocker(duration);
		duration->setValue(value);
	});
	connect(list, &QComboBox::currentIndexChanged, this,
		[this, list] { SetCurrentTransition(list->currentData().toString()); });
	connect(duration, &QSpinBox::valueChanged, this, &VUKBasic::SetTransitionDuration);
}

// Connects the preview with its scaling controls: the preview reports scale changes to the label
// and the mode list, while buttons, menu actions and scroll bars drive the preview. Canvas and
// output sizes arrive from ResetVideo's signals.
void VUKBasic::WirePreviewScaling()
{
	VUKBasicPreview *preview = ui->preview;
	connect(preview, &VUKBasicPreview::scalingChanged, ui->previewScalePercent,
		&VUKPreviewScalingLabel::PreviewScaleChanged);
	connect(preview, &VUKBasicPreview::scalingChanged, ui->previewScalingMode,
		&VUKPreviewScalingComboBox::PreviewScaleChanged);
	connect(preview, &VUKBasicPreview::fixedScalingChanged, ui->previewScalingMode,
		&VUKPreviewScalingComboBox::PreviewFixedScalingChanged);
	connect(ui->previewScalingMode, &QComboBox::currentIndexChanged, this, &VUKBasic::PreviewScalingModeChanged);
	connect(ui->previewXScrollBar, &QScrollBar::sliderMoved, preview, &VUKBasicPreview::XScrollBarMoved);
	connect(ui->previewYScrollBar, &QScrollBar::valueChanged, preview, &VUKBasicPreview::YScrollBarMoved);
	connect(ui->previewZoomInButton, &QPushButton::clicked, preview, &VUKBasicPreview::IncrementScalingLevel);
	connect(ui->previewZoomOutButton, &QPushButton::clicked, preview, &VUKBasicPreview::DecrementScalingLevel);
	connect(ui->actionScaleWindow, &QAction::triggered, this, &VUKBasic::setPreviewScalingWindow);
	connect(ui->actionScaleCanvas, &QAction::triggered, this, &VUKBasic::setPreviewScalingCanvas);
	connect(ui->actionScaleOutput, &QAction::triggered, this, &VUKBasic::setPreviewScalingOutput);
	connect(ui->actionPreviewZoomIn, &QAction::triggered, preview, &VUKBasicPreview::IncrementScalingLevel);
	connect(ui->actionPreviewZoomOut, &QAction::triggered, preview, &VUKBasicPreview::DecrementScalingLevel);
	connect(ui->actionPreviewResetZoom, &QAction::triggered, preview, &VUKBasicPreview::ResetScalingLevel);
	connect(this, &VUKBasic::CanvasResized, ui->previewScalingMode, &VUKPreviewScalingComboBox::CanvasResized);
	connect(this, &VUKBasic::OutputResized, ui->previewScalingMode, &VUKPreviewScalingComboBox::OutputResized);
}

// Gives the preview arrow-key shortcuts that move by 1, or by 10 with Shift. The direction codes
// are 0 up, 1 down, 2 left and 3 right, and must agree with what Nudge expects.
void VUKBasic::AddNudgeActions()
{
	struct Nudging {
		QKeySequence key;
		int direction;
		int distance;
	};
	const Nudging nudges[] = {
		{Qt::Key_Up, 0, 1},
		{Qt::Key_Down, 1, 1},
		{Qt::Key_Left, 2, 1},
		{Qt::Key_Right, 3, 1},
		{Qt::SHIFT | Qt::Key_Up, 0, 10},
		{Qt::SHIFT | Qt::Key_Down, 1, 10},
		{Qt::SHIFT | Qt::Key_Left, 2, 10},
		{Qt::SHIFT | Qt::Key_Right, 3, 10},
	};
	for (const Nudging &nudge : nudges) {
		auto *action = new QAction(ui->preview);
		action->setShortcut(nudge.key);
		// Active only while the preview itself has the focus, so arrow keys keep their normal
		// meaning in lists and text fields.
		action->setShortcutContext(Qt::WidgetShortcut);
		ui->preview->addAction(action);
		// The entry is captured by value because the table is gone once this method returns.
		// Shift+Left ends up as Nudge(10, 2).
		connect(action, &QAction::triggered, this, [this, nudge] { Nudge(nudge.distance, nudge.direction); });
	}
}

// Refits the preview and updates the zoom controls after a move to another screen or a resize of
// the preview display.
void VUKBasic::OnScreenOrPreviewChanged()
{
	// Without a running video pipeline there is no base size to fit, so the resize is skipped and
	// the rest still runs.
	vuk_video_info ovi = {};
	if (vuk_get_video_info(&ovi))
		ResizePreview(ovi.base_width, ovi.base_height);
	UpdateContextBarVisibility();

	VUKBasicPreview *preview = ui->preview;
	// Zoom steps are switched off at the ends of the level range, and reset is off at level 0,
	// where there is nothing to undo.
	if (preview->IsFixedScaling()) {
		const int level = preview->GetScalingLevel();
		ui->actionPreviewZoomIn->setEnabled(level != PreviewMaxScalingLevel);
		ui->previewZoomInButton->setEnabled(level != PreviewMaxScalingLevel);
		ui->actionPreviewZoomOut->setEnabled(level != PreviewMinScalingLevel);
		ui->previewZoomOutButton->setEnabled(level != PreviewMinScalingLevel);
		ui->actionPreviewResetZoom->setEnabled(level != 0);
	} else {
		// When the preview scales to the window there is nothing to scroll, and an empty range
		// also returns both bars to 0.
		ui->previewXScrollBar->setRange(0, 0);
		ui->previewYScrollBar->setRange(0, 0);
		ui->actionPreviewResetZoom->setEnabled(false);
	}
	dpi = float(devicePixelRatioF());
}

// The window moved to another screen or the screens changed: displays may need another colour space.
void VUKBasic::UpdateDisplayColorSpaces()
{
	UpdateChildDisplayColorSpaces(this);
}

// Returning false leaves every native message to Qt's own handling.
bool VUKBasic::nativeEvent(const QByteArray &, void *, qintptr *)
{
	return false;
}

// Creates the statistics dock hidden and floating. It is added to the bottom area first, which
// makes the main window its parent and gives it a place to dock.
void VUKBasic::PlaceStatsDock()
{
	statsDock = new VUKDock();
	statsDock->setObjectName("statsDock");
	statsDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
			       QDockWidget::DockWidgetFloatable);
	statsDock->setWindowTitle(LocaleString("Basic.Stats"));
	addDockWidget(Qt::BottomDockWidgetArea, statsDock);
	statsDock->setVisible(false);
	statsDock->setFloating(true);
	statsDock->resize(700, 200);
}

// Restores the window's saved place, then centres the stats dock over the window.
void VUKBasic::RestoreGeometry()
{
	const char *saved = config_get_string(App()->GetUserConfig(), "BasicWindow", "geometry");
	QPoint reference;
	const QRect screen = QGuiApplication::primaryScreen()->geometry();
	if (saved && *saved) {
		restoreGeometry(QByteArray::fromBase64(QByteArray(saved)));
		// The normal geometry is checked rather than the current one, so a maximised window is
		// judged by the place it would return to. A position found invalid, such as one on a
		// screen since removed, is replaced by centring on the primary screen.
		if (!WindowPositionValid(normalGeometry()))
			setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen));
		reference = pos();
	} else {
		// With nothing saved, the place of a window centred on the primary screen stands in for
		// pos(). The window itself is not moved here.
		reference = half_difference(screen.size(), size());
	}
	// For a 1280x720 window on a 1920x1080 screen with nothing saved, the reference is (320, 180).
	// A 700x200 dock adds (290, 260) and lands at (610, 440).
	statsDock->move(reference + half_difference(size(), statsDock->size()));
}

VUKBasic::~VUKBasic()
{
	// The flag keeps the shutdown from running twice when aboutToQuit has already triggered it.
	if (!shutdownHandled)
		Shutdown();
	// The source windows reach back into this window as they go: they go while it is whole.
	delete properties.data();
	// Deleting a null pointer does nothing, so a window that was never opened needs no test.
	delete interaction.data();
	delete transformWindow.data();
}
