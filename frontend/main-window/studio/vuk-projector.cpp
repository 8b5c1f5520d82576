// The projector window: its picture, menu, full-screen and windowed states, stay-on-top, cursor,
// title, and the showing counts and sleep inhibition it holds while open.
#include "main-window/studio/vuk-projector.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/util/calldata.h"
#include "libvuk/vuk.h"
#include "common/canvas-fit.hpp"
#include "main-window/studio/multiview.hpp"
#include "main-window/studio/projector-monitor-names.hpp"
#include "main-window/vuk-basic.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

// These three are shared by all multiview projectors. The list lets UpdateMultiviewProjectors
// reach each open one, and the two mouse settings are reread from the configuration by
// UpdateMultiview.
std::vector<VUKProjector *> VUKProjector::multiviewProjectors;
bool VUKProjector::mouseSwitching = false;
bool VUKProjector::transitionOnDoubleClick = false;

namespace {

constexpr QSize windowed_size(480, 270);

} // namespace

// Sets up the whole window and shows it. A monitor of -1 opens it windowed, another value goes to
// SetMonitor. Without a source, the projector draws the main output or, for its type, the
// multiview.
VUKProjector::VUKProjector(vuk_source *source_, int monitor_, ProjectorType type_)
    : VUKQTDisplay(nullptr, Qt::Window), type(type_)
{
	// Only a weak reference is kept, so an open projector does not keep its source alive. The
	// destroy signal closes the window instead.
	VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(source_));
	source = weak.Get();

	if (source_) {
		signal_handler *handler = vuk_source_get_signal_handler(source_);
		sourceSignals.emplace_back(handler, "rename", &VUKProjector::SourceRenamed, this);
		sourceSignals.emplace_back(handler, "destroy", &VUKProjector::SourceDestroyed, this);
	}
	alwaysOnTop = config_get_bool(App()->GetUserConfig(), "BasicWindow", "ProjectorAlwaysOnTop");
	if (alwaysOnTop)
		setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);

	// Asking for the window id forces the native window into being. Without it windowHandle()
	// would still be null on the next line of code.
	winId();
	// The capture-exclusion rule leaves projectors capturable.
	windowHandle()->setProperty("isVUKProjectorWindow", true);
	setWindowIcon(QIcon::fromTheme("vuk", QIcon(":/res/images/vuk.png")));

	if (monitor_ == -1)
		resize(windowed_size);
	else
		SetMonitor(monitor_);
	UpdateTitle(source_ ? QString::fromUtf8(vuk_source_get_name(source_)) : QString());

	auto *escape = new QAction(this);
	escape->setShortcut(Qt::Key_Escape);
	addAction(escape);
	connect(escape, &QAction::triggered, this, &VUKProjector::EscapeTriggered);

	// Closing the window destroys the object, and closing a projector as the last window does not
	// end the application.
	setAttribute(Qt::WA_DeleteOnClose, true);
	setAttribute(Qt::WA_QuitOnClose, false);
	VUKEventFilter *shortcuts = CreateShortcutFilter();
	shortcuts->setParent(this);
	installEventFilter(shortcuts);

	// The display comes into being later than the widget, so the draw callback is attached when it
	// is reported. The destructor has to pass the same function and pointer to remove it.
	connect(this, &VUKQTDisplay::DisplayCreated, this, [this] {
		vuk_display *display = GetDisplay();
		vuk_display_add_draw_callback(display, type == ProjectorType::Multiview ? RenderMultiview : Render,
					      this);
		vuk_display_set_background_color(display, 0);
	});
	connect(qApp, &QGuiApplication::screenRemoved, this, &VUKProjector::ScreenRemoved);

	if (type == ProjectorType::Multiview) {
		multiview = std::make_unique<Multiview>();
		UpdateMultiview();
		multiviewProjectors.push_back(this);
	}
	App()->IncrementSleepInhibition();
	if (source_)
		vuk_source_inc_showing(source_);
	// Render and RenderMultiview draw nothing until this is set, so they do not touch a window
	// that is only partly set up.
	ready = true;
	show();
	activateWindow();
}

// Undoes what the constructor took. The signal connections go first, so that no rename or destroy
// reaches a window being torn down, and the draw callback goes before the multiview it draws with.
VUKProjector::~VUKProjector()
{
	sourceSignals.clear();
	// There is no display, and so no callback to remove, if the native display was never created.
	if (vuk_display *display = GetDisplay())
		vuk_display_remove_draw_callback(display, type == ProjectorType::Multiview ? RenderMultiview : Render,
						 this);
	// The showing count is given back on the source held now. For a preview projector that may be
	// a different scene from the one at opening, because FollowPreviewScene moves the count along
	// with the source.
	VUKSourceAutoRelease shown(GetSource());
	if (shown)
		vuk_source_dec_showing(shown);
	multiview.reset();
	std::erase(multiviewProjectors, this);
	App()->DecrementSleepInhibition();
}

// Returns a new reference that the caller must release, or null when there is no source or it is
// gone. The lock is needed because FollowPreviewScene replaces the weak reference during drawing.
vuk_source *VUKProjector::GetSource() const
{
	std::lock_guard lock(sourceMutex);
	return vuk_weak_source_get_source(source);
}

QString VUKProjector::SourceName() const
{
	VUKSourceAutoRelease shown(GetSource());
	return shown ? QString::fromUtf8(vuk_source_get_name(shown)) : QString();
}

void VUKProjector::UpdateTitle(const QString &name)
{
	// Only source and scene projectors show the name in their title; the preview, program and
	// multiview titles are fixed texts.
	QString kind;
	switch (type) {
	case ProjectorType::Source:
		kind = LocaleString("Projector.Title.Source").arg(name);
		break;
	case ProjectorType::Scene:
		kind = LocaleString("Projector.Title.Scene").arg(name);
		break;
	case ProjectorType::Preview:
		kind = LocaleString("StudioMode.Preview");
		break;
	case ProjectorType::StudioProgram:
		kind = LocaleString("StudioMode.Program");
		break;
	case ProjectorType::Multiview:
		kind = LocaleString("Projector.Title.Multiview");
		break;
	default:
		kind = name;
		break;
	}
	setWindowTitle(LocaleString("Projector.Title") + " - " + kind);
}

void VUKProjector::SetMonitor(int newMonitor)
{
	monitor = newMonitor;
	const QList<QScreen *> screens = QGuiApplication::screens();
	// An index without a screen leaves the window where it is. The screen found is remembered so
	// that ScreenRemoved can tell whether this window was on it.
	if (monitor < 0 || monitor >= screens.size())
		return;
	fullScreenOn = screens[monitor];
	setGeometry(fullScreenOn->geometry());
	showFullScreen();
	UpdateCursor();
}

void VUKProjector::UpdateCursor()
{
	// The cursor setting applies only in full screen. A multiview keeps its arrow even then, since
	// scenes can be picked in it with the mouse.
	if (monitor == -1)
		return;
	const bool hide = config_get_bool(App()->GetUserConfig(), "BasicWindow", "HideProjectorCursor") &&
			  type != ProjectorType::Multiview;
	setCursor(hide ? Qt::BlankCursor : Qt::ArrowCursor);
}

QSize VUKProjector::TargetSize() const
{
	VUKSourceAutoRelease shown(GetSource());
	// A source may report a width or height of 0; raising it to 1 keeps an empty size out of the
	// fit calculation. Without a source the canvas size is used.
	if (shown)
		return {int(std::max(vuk_source_get_width(shown), 1u)),
			int(std::max(vuk_source_get_height(shown), 1u))};
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	return {int(ovi.base_width), int(ovi.base_height)};
}

// Keeps a preview projector on the scene being previewed; Render calls it before drawing each
// frame. Outside studio mode the source becomes empty, and Render then draws the main output.
void VUKProjector::FollowPreviewScene()
{
	auto *main = App()->GetMainWindow();
	if (!main)
		return;
	// The lock covers the whole exchange, so GetSource does not see it half done. The weak
	// reference is read directly below because GetSource would lock the same mutex again.
	std::lock_guard lock(sourceMutex);
	VUKSourceAutoRelease current = main->previewProgramMode ? main->currentScene.Source() : VUKSourceAutoRelease();
	VUKSourceAutoRelease old(vuk_weak_source_get_source(source));
	// The showing counts are touched only when the scene changes, which keeps one decrement for
	// each increment.
	if (current.Get() == old.Get())
		return;
	if (old)
		vuk_source_dec_showing(old);
	VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(current));
	source = weak.Get();
	if (current)
		vuk_source_inc_showing(current);
}

void VUKProjector::Render(void *data, uint32_t cx, uint32_t cy)
{
	auto *projector = static_cast<VUKProjector *>(data);
	if (!projector->ready)
		return;
	const QSize target = projector->TargetSize();
	const CanvasFit fit = FitCanvas(target.width(), target.height(), int(cx), int(cy));

	gs_projection_push();
	gs_viewport_push();
	// The viewport places the scaled picture inside the display, while the projection below is in
	// the source's own units. The source can therefore draw at its full size and is scaled to fit.
	gs_set_viewport(fit.x, fit.y, int(float(target.width()) * fit.scale), int(float(target.height()) * fit.scale));
	gs_ortho(0.0f, float(target.width()), 0.0f, float(target.height()), -100.0f, 100.0f);

	if (projector->type == ProjectorType::Preview)
		projector->FollowPreviewScene();
	VUKSourceAutoRelease shown(projector->GetSource());
	if (shown)
		vuk_source_video_render(shown);
	else
		vuk_render_main_texture();

	gs_viewport_pop();
	gs_projection_pop();
}

void VUKProjector::RenderMultiview(void *data, uint32_t cx, uint32_t cy)
{
	auto *projector = static_cast<VUKProjector *>(data);
	if (!projector->ready || !projector->multiview)
		return;
	projector->multiview->Render(cx, cy);
}

void VUKProjector::ShowContextMenu()
{
	// The entries depend on the window's state: "Windowed" appears only on a monitor, and resizing
	// to the content only in a window that is not maximized.
	QMenu popup(this);
	QMenu *fullScreen = popup.addMenu(LocaleString("Fullscreen"));
	const QStringList names = GetProjectorMonitorNames();
	for (int i = 0; i < names.size(); i++) {
		QAction *entry = fullScreen->addAction(names[i], this, &VUKProjector::OpenFullScreenProjector);
		entry->setProperty("monitor", i);
	}
	if (monitor >= 0)
		popup.addAction(LocaleString("Windowed"), this, &VUKProjector::OpenWindowedProjector);
	else if (!isMaximized())
		popup.addAction(LocaleString("Projector.ResizeWindowToContent"), this, &VUKProjector::ResizeToContent);
	QAction *onTop = popup.addAction(LocaleString("Basic.MainMenu.View.AlwaysOnTop"));
	onTop->setCheckable(true);
	onTop->setChecked(alwaysOnTop);
	// Connected only after setChecked, so that building the menu does not call AlwaysOnTopToggled
	// and mark the setting as overridden.
	connect(onTop, &QAction::toggled, this, &VUKProjector::AlwaysOnTopToggled);
	popup.addAction(LocaleString("Close"), this, &VUKProjector::EscapeTriggered);
	popup.exec(QCursor::pos());
}

void VUKProjector::mousePressEvent(QMouseEvent *event)
{
	VUKQTDisplay::mousePressEvent(event);
	if (event->button() == Qt::RightButton) {
		ShowContextMenu();
		return;
	}
	// Only a left click in a multiview selects a scene, and only with mouse switching on.
	// multiview is not null past this point, because the constructor creates it for this type.
	if (event->button() != Qt::LeftButton || type != ProjectorType::Multiview || !mouseSwitching)
		return;
	auto *main = App()->GetMainWindow();
	const QPoint position = event->position().toPoint();
	VUKSource scene = multiview->SelectAt(position.x(), position.y());
	// A click on no scene, or on the scene that is already current, does nothing.
	if (main && scene && scene.Get() != vuk_scene_get_source(main->currentScene.load()))
		main->SetCurrentScene(scene, false);
}

void VUKProjector::mouseDoubleClickEvent(QMouseEvent *event)
{
	VUKQTDisplay::mouseDoubleClickEvent(event);
	auto *main = App()->GetMainWindow();
	// Sends the scene to the program, and only in studio mode. Qt delivers an ordinary press
	// before the double click, so mousePressEvent has already made that scene the current one.
	if (!main || type != ProjectorType::Multiview || !mouseSwitching || !transitionOnDoubleClick ||
	    !main->IsPreviewProgramMode() || event->button() != Qt::LeftButton)
		return;
	const QPoint position = event->position().toPoint();
	VUKSource scene = multiview->SelectAt(position.x(), position.y());
	// A scene already on air is not sent again.
	VUKSourceAutoRelease program = main->programScene.Source();
	if (scene && scene.Get() != program.Get())
		main->TransitionToScene(scene);
}

// Core signals may come from any thread: the window is reached by name only.
void VUKProjector::SourceRenamed(void *data, calldata *params)
{
	// The names are copied into QString at once, because the call to the window may be queued and
	// run after the signal's parameters are gone.
	const QString oldName = QString::fromUtf8(calldata_string(params, "prev_name"));
	const QString newName = QString::fromUtf8(calldata_string(params, "new_name"));
	QMetaObject::invokeMethod(static_cast<VUKProjector *>(data), "RenameProjector", Q_ARG(QString, oldName),
				  Q_ARG(QString, newName));
}

void VUKProjector::SourceDestroyed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKProjector *>(data), "EscapeTriggered");
}

// Common way out for the Escape key, the menu, closing, a destroyed source and a removed screen.
// The main window disposes of the projector; without a main window it deletes itself once control
// is back in the event loop.
void VUKProjector::EscapeTriggered()
{
	if (VUKBasic *main = App()->GetMainWindow())
		main->DeleteProjector(this);
	else
		deleteLater();
}

void VUKProjector::closeEvent(QCloseEvent *event)
{
	EscapeTriggered();
	event->accept();
}

void VUKProjector::ScreenRemoved(QScreen *screen)
{
	if (monitor >= 0 && screen == fullScreenOn)
		EscapeTriggered();
}

void VUKProjector::OpenFullScreenProjector()
{
	// The geometry is stored only when coming from a window. Moving from one screen to another
	// must not overwrite it with a full-screen size, since OpenWindowedProjector restores it.
	if (!isFullScreen())
		windowedGeometry = geometry();
	SetMonitor(sender()->property("monitor").toInt());
	UpdateTitle(SourceName());
}

void VUKProjector::OpenWindowedProjector()
{
	showFullScreen();
	showNormal();
	// Set directly because the cursor may have been hidden in full screen, and UpdateCursor does
	// nothing once monitor is -1.
	setCursor(Qt::ArrowCursor);
	// There is no stored geometry if the projector was opened in full screen from the start, so it
	// gets the default window size.
	if (windowedGeometry.isNull())
		resize(windowed_size);
	else
		setGeometry(windowedGeometry);
	monitor = -1;
	UpdateTitle(SourceName());
}

// Removes the bars around the picture by taking the fit's offset off both sides. If the fit leaves
// x at 0 and y at 30 in a window of 960 by 600, the window becomes 960 by 540.
void VUKProjector::ResizeToContent()
{
	const QSize target = TargetSize();
	const QSize window = size();
	const CanvasFit fit = FitCanvas(target.width(), target.height(), window.width(), window.height());
	resize(window.width() - 2 * fit.x, window.height() - 2 * fit.y);
}

void VUKProjector::RenameProjector(QString oldName, QString newName)
{
	if (oldName != newName)
		UpdateTitle(newName);
}

void VUKProjector::ApplyAlwaysOnTop(bool onTop)
{
	// The window's own flag keeps it where it is and does not activate it.
	if (windowHandle())
		windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void VUKProjector::AlwaysOnTopToggled(bool onTop)
{
	alwaysOnTop = onTop;
	// Records that the state was chosen in this window's own menu and no longer comes from the
	// configured value read by the constructor.
	alwaysOnTopOverridden = true;
	ApplyAlwaysOnTop(onTop);
}

// Rereads the multiview settings and redraws; it does nothing for the other projector types. The
// constructor calls it once, and UpdateMultiviewProjectors calls it for each open multiview.
void VUKProjector::UpdateMultiview()
{
	if (!multiview)
		return;
	config_t *config = App()->GetUserConfig();
	const auto layout = MultiviewLayout(config_get_int(config, "BasicWindow", "MultiviewLayout"));
	const bool drawLabels = config_get_bool(config, "BasicWindow", "MultiviewDrawNames");
	const bool drawSafeAreas = config_get_bool(config, "BasicWindow", "MultiviewDrawAreas");
	mouseSwitching = config_get_bool(config, "BasicWindow", "MultiviewMouseSwitch");
	transitionOnDoubleClick = config_get_bool(config, "BasicWindow", "TransitionOnDoubleClick");
	multiview->Update(layout, drawLabels, drawSafeAreas);
	Redraw();
}

void VUKProjector::UpdateMultiviewProjectors()
{
	for (VUKProjector *projector : multiviewProjectors)
		projector->UpdateMultiview();
}
