// Studio mode: the program view beside the preview, the column of controls between them
// (transition button, options, quick transitions, T-bar), the scene-name labels and the program
// view's menu.
#include "main-window/vuk-basic.hpp"

#include "main-window/studio/projector-monitor-names.hpp"

#include "common/locale-string.hpp"
#include "common/slider-ignore-scroll.hpp"
#include "libvuk/graphics/graphics.h"
#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk-view.h"
#include "libvuk/vuk.h"
#include "main-window/studio/preview-program-size-observer.hpp"
#include "common/canvas-fit.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Upper end of the T-bar slider, whose positions run from 0 to this value. CreateProgramOptions
// sets the slider's range from it.
constexpr int tbar_maximum = 1023;
// The program picture keeps this many device pixels free on each side of its view.
constexpr int program_border = 10;

// Turns a weak scene reference into a strong one, or an empty one when the scene is gone, which
// the callers test for. The auto-release holder gives up the reference from the lookup only after
// the returned VUKSource has taken its own.
VUKSource live_scene(const VUKWeakSource &weak)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weak);
	return VUKSource(source.Get());
}

void log_mode_switch(const char *line)
{
	blog(LOG_INFO, "%s", line);
	blog(LOG_INFO, "------------------------------------------------");
}

} // namespace

void VUKBasic::TogglePreviewProgramMode()
{
	SetPreviewProgramMode(!IsPreviewProgramMode());
}

// Switches studio mode on or off. Entering builds the program view and controls and puts the
// current scene on air; leaving makes the scene on air the current one again and tears the widgets
// down. Layout direction, labels and title bar are refreshed after either branch.
void VUKBasic::SetPreviewProgramMode(bool enabled)
{
	// exchange() returns the previous value, so asking for the mode already in force ends here.
	// Without this check a second enable would create the widgets and take the showing count
	// twice. The flag already has its new value when the signal goes out and when either branch
	// runs.
	if (previewProgramMode.exchange(enabled) == enabled)
		return;
	emit PreviewProgramModeChanged(enabled);

	if (enabled) {
		// Studio mode needs the preview even when previewEnabled is off, so it is shown here and
		// hidden again on leaving.
		if (!previewEnabled)
			EnablePreviewDisplay(true);
		CreateProgramDisplay();
		CreateProgramOptions();

		// currentScene may be null. Then onAir stays empty, nothing is duplicated and no scene is
		// recorded as lastScene or programScene.
		vuk_scene *current = currentScene.load();
		VUKSource onAir(current ? vuk_scene_get_source(current) : nullptr);
		VUKSceneAutoRelease duplicate;
		// With duplication on, the output gets a private duplicate, so edits to the scene in the
		// preview do not alter the scene layout on air. editPropertiesMode chooses a full private
		// copy; otherwise the duplicate refers to the same sources.
		if (current && sceneDuplicationMode) {
			duplicate = vuk_scene_duplicate(current, vuk_source_get_name(onAir),
							editPropertiesMode ? VUK_SCENE_DUP_PRIVATE_COPY
									   : VUK_SCENE_DUP_PRIVATE_REFS);
			onAir = vuk_scene_get_source(duplicate);
		}
		VUKSourceAutoRelease transition = vuk_get_output_source(0);
		if (transition)
			vuk_transition_set(transition, onAir);
		// The original scene is recorded here, not the duplicate sent to the output. The labels
		// and the way back out of studio mode therefore refer to the scene of the collection. Its
		// showing count is raised by one and given back through lastScene on leaving.
		if (current) {
			vuk_source *scene = vuk_scene_get_source(current);
			vuk_source_inc_showing(scene);
			VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(scene);
			lastScene = weak.Get();
			programScene = weak.Get();
		}
		RefreshQuickTransitions();

		programLabel = new QLabel(LocaleString("StudioMode.ProgramSceneLabel"), this);
		programLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
		programLabel->setProperty("class", "label-preview-title");
		programWidget = new QWidget();
		programLayout = new QVBoxLayout();
		programLayout->setContentsMargins(0, 0, 0, 0);
		programLayout->setSpacing(0);
		programLayout->addWidget(programLabel);
		programLayout->addWidget(program);
		programWidget->setLayout(programLayout);

		ui->previewLayout->addWidget(programOptions);
		ui->previewLayout->addWidget(programWidget);
		ui->previewLayout->setAlignment(programOptions, Qt::AlignCenter);
		sizeObserver = new PreviewProgramSizeObserver(ui->preview, program, this);

		OnEvent(VUK_FRONTEND_EVENT_STUDIO_MODE_ENABLED);
		log_mode_switch("Switched to Preview/Program mode");
	} else {
		// The scene on air becomes the current scene when the mode ends. If it no longer exists,
		// the current scene is sent to the output instead.
		VUKSource onAir = live_scene(programScene.Weak());
		if (onAir) {
			SetCurrentScene(onAir, true);
		} else if (vuk_scene *current = currentScene.load()) {
			onAir = vuk_scene_get_source(current);
		}
		TransitionToScene(onAir, true, false, 0, false, false);

		// The display and the label became children of programWidget through its layout. Deleting
		// them first detaches them from it, so that deleting programWidget does not destroy them a
		// second time.
		delete programOptions.data();
		delete program.data();
		delete programLabel.data();
		delete programWidget.data();
		if (sizeObserver)
			sizeObserver->deleteLater();

		// Counterpart of the vuk_source_inc_showing() call made on entering. It has to run before
		// lastScene is cleared; a scene that has already been destroyed yields an empty reference
		// and is skipped.
		if (VUKSource shown = live_scene(lastScene))
			vuk_source_dec_showing(shown);
		lastScene = nullptr;
		programScene = nullptr;
		swapScene = nullptr;
		fadeToBlackScene = VUKSource();
		// The presets outlive studio mode with their source, duration and hotkey. Only the
		// pointers to their buttons are cleared.
		for (QuickTransition &quick : quickTransitions)
			quick.button = nullptr;
		if (!previewEnabled)
			EnablePreviewDisplay(false);
		ui->transitions->setEnabled(true);
		tBarActive = false;

		OnEvent(VUK_FRONTEND_EVENT_STUDIO_MODE_DISABLED);
		log_mode_switch("Switched to regular Preview mode");
	}

	// BottomToTop places later widgets above earlier ones. The program view is added after the
	// controls, so in portrait it sits above them, and in landscape to their right.
	const bool portrait = config_get_bool(App()->GetUserConfig(), "BasicWindow", "StudioPortraitLayout");
	ui->previewLayout->setDirection(portrait ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
	UpdatePreviewProgramIndicators();
	UpdateTitleBar();
}

// Creates the program view without drawing anything yet. The draw callback can be attached only
// once the native display exists, which DisplayCreated reports.
void VUKBasic::CreateProgramDisplay()
{
	program = new VUKQTDisplay();
	program->setContextMenuPolicy(Qt::CustomContextMenu);
	connect(program.data(), &QWidget::customContextMenuRequested, this, &VUKBasic::ProgramViewContextMenuRequested);
	// Reads the canvas size afresh each time, as it may have changed since the last resize. When
	// there is no video info, the previous position and scale stay in use.
	auto resize_to_canvas = [this] {
		vuk_video_info info = {};
		if (vuk_get_video_info(&info))
			ResizeProgram(info.base_width, info.base_height);
	};
	connect(program.data(), &VUKQTDisplay::DisplayResized, this, resize_to_canvas);
	connect(program.data(), &VUKQTDisplay::DisplayCreated, this, [this, resize_to_canvas](VUKQTDisplay *view) {
		vuk_display_add_draw_callback(view->GetDisplay(), VUKBasic::RenderProgram, this);
		resize_to_canvas();
	});
	program->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Builds the column between the two views and leaves it in programOptions. It has no parent until
// SetPreviewProgramMode adds it to the preview layout.
void VUKBasic::CreateProgramOptions()
{
	programOptions = new QWidget();
	auto *layout = new QVBoxLayout();
	layout->setSpacing(4);

	auto *options = new QPushButton();
	options->setProperty("class", "icon-dots-vert");

	auto *transitionRow = new QHBoxLayout();
	transitionRow->setSpacing(2);
	transitionButton = new QPushButton(LocaleString("Transition"));
	transitionButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	transitionRow->addWidget(transitionButton);
	transitionRow->addWidget(options);

	auto *quickRow = new QHBoxLayout();
	quickRow->setSpacing(2);
	auto *quickLabel = new QLabel(LocaleString("QuickTransitions"));
	quickLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	auto *addQuick = new QPushButton();
	addQuick->setProperty("class", "icon-plus");
	quickRow->addWidget(quickLabel);
	quickRow->addWidget(addQuick);

	auto *slider = new SliderIgnoreClick(Qt::Horizontal);
	slider->setFocusPolicy(Qt::StrongFocus);
	slider->setMinimum(0);
	slider->setMaximum(tbar_maximum);
	slider->setProperty("class", "slider-tbar");
	tBar = slider;
	connect(slider, &QSlider::valueChanged, this, &VUKBasic::TBarChanged);
	connect(slider, &QSlider::sliderReleased, this, &VUKBasic::TBarReleased);

	layout->addStretch(0);
	layout->addLayout(transitionRow);
	layout->addLayout(quickRow);
	layout->addWidget(slider);
	layout->addStretch(0);
	programOptions->setLayout(layout);

	connect(transitionButton.data(), &QPushButton::clicked, this, &VUKBasic::TransitionClicked);
	// The menu is built anew for each click and exec() blocks until it closes, so it can be
	// deleted right after. The options button below works the same way, which also keeps its check
	// marks up to date.
	connect(addQuick, &QPushButton::clicked, this, [this] {
		QMenu *menu = CreateQuickTransitionMenu(this, nullptr);
		menu->exec(QCursor::pos());
		delete menu;
	});
	connect(options, &QPushButton::clicked, this, [this] {
		QMenu *menu = CreateStudioOptionsMenu();
		menu->exec(QCursor::pos());
		delete menu;
	});
}

// Returns a new menu that the caller deletes after use. Its check marks and enabled states are
// taken from the mode flags at the time of the call, so a menu must not be kept and shown again.
QMenu *VUKBasic::CreateStudioOptionsMenu()
{
	auto *menu = new QMenu(this);
	auto add_option = [this, menu](const char *text, const char *tooltip, bool checked, bool enabled,
				       const std::function<void()> &toggle) {
		QAction *entry = menu->addAction(LocaleString(text));
		entry->setToolTip(LocaleString(tooltip));
		entry->setCheckable(true);
		entry->setChecked(checked);
		entry->setEnabled(enabled);
		// A QMenu does not show the tooltips of its actions by default, so the text is shown by
		// hand while the pointer is over the entry.
		connect(entry, &QAction::hovered, menu, [menu, entry] {
			QToolTip::showText(QCursor::pos(), entry->toolTip(), menu, menu->actionGeometry(entry));
		});
		connect(entry, &QAction::triggered, this, toggle);
	};
	// A changed duplication option reaches the program at once.
	auto resend_program = [this] {
		if (VUKSource onAir = live_scene(programScene.Weak()))
			TransitionToScene(onAir, true);
	};
	// The flag is flipped before the resend, so the scene is sent again under the new setting. The
	// toggles capture resend_program by value because this function has returned by the time they
	// run.
	add_option("QuickTransitions.DuplicateScene", "QuickTransitions.DuplicateSceneTT", sceneDuplicationMode, true,
		   [this, resend_program] {
			   sceneDuplicationMode = !sceneDuplicationMode;
			   resend_program();
		   });
	// This entry can be used only while scene duplication is on, since the flag just selects the
	// kind of duplicate.
	add_option("QuickTransitions.EditProperties", "QuickTransitions.EditPropertiesTT", editPropertiesMode,
		   sceneDuplicationMode, [this, resend_program] {
			   editPropertiesMode = !editPropertiesMode;
			   resend_program();
		   });
	// Unlike the two options above, this one does not send the scene on air again.
	add_option("QuickTransitions.SwapScenes", "QuickTransitions.SwapScenesTT", swapScenesMode, true,
		   [this] { swapScenesMode = !swapScenesMode; });
	return menu;
}

// Computes where the canvas picture goes inside the program view, in device pixels, and stores it
// for RenderProgram. An empty canvas or a missing view leaves the old values in place.
void VUKBasic::ResizeProgram(uint32_t cx, uint32_t cy)
{
	if (!program || cx == 0 || cy == 0)
		return;
	const double ratio = program->devicePixelRatioF();
	// Qt reports logical pixels, while the viewport needs device pixels. A view 680 wide at a
	// ratio of 1.5 has 1020 device pixels, and 1000 remain after taking 10 off each side. The
	// border is added back to the position below.
	const int targetWidth = int(std::lround(program->width() * ratio)) - 2 * program_border;
	const int targetHeight = int(std::lround(program->height() * ratio)) - 2 * program_border;
	const CanvasFit fit = FitCanvas(int(cx), int(cy), targetWidth, targetHeight);
	programX = int(float(fit.x) + float(program_border));
	programY = int(float(fit.y) + float(program_border));
	programScale = fit.scale;
}

// Draw callback of the program view. It ignores the display size passed in and relies on the
// position and scale that ResizeProgram stored.
void VUKBasic::RenderProgram(void *data, uint32_t, uint32_t)
{
	auto *window = static_cast<VUKBasic *>(data);
	vuk_video_info info = {};
	if (!vuk_get_video_info(&info))
		return;
	const float scale = window->programScale;
	// The picture's size follows from the canvas and the scale: at 0.5 a canvas of 1920 by 1080
	// gives a viewport of 960 by 540.
	window->programCX = int(float(info.base_width) * scale);
	window->programCY = int(float(info.base_height) * scale);

	gs_viewport_push();
	gs_projection_push();
	// The projection spans the whole canvas, so drawing uses canvas units and the viewport does
	// the scaling. The pushes and pops must stay paired, or this view's settings would leak into
	// later drawing.
	gs_ortho(0.0f, float(info.base_width), 0.0f, float(info.base_height), -100.0f, 100.0f);
	gs_set_viewport(window->programX, window->programY, window->programCX, window->programCY);
	vuk_render_main_texture_src_color_only();
	gs_load_vertexbuffer(nullptr);
	gs_projection_pop();
	gs_viewport_pop();
}

void VUKBasic::UpdatePreviewProgramIndicators()
{
	// The labels need both studio mode and the user's setting. Otherwise they are hidden and their
	// text is left alone until they are shown again.
	const bool show =
		previewProgramMode && config_get_bool(App()->GetUserConfig(), "BasicWindow", "StudioModeLabels");
	ui->previewLabel->setVisible(show);
	if (programLabel)
		programLabel->setVisible(show);
	if (!show)
		return;

	// The preview label names currentScene and the program label names programScene. A missing
	// scene gives an empty name. onAir has to stay in scope while programName is in use, because
	// the name belongs to the source.
	vuk_scene *current = currentScene.load();
	const char *previewName = current ? vuk_source_get_name(vuk_scene_get_source(current)) : "";
	VUKSource onAir = live_scene(programScene.Weak());
	const char *programName = onAir ? vuk_source_get_name(onAir) : "";
	const QString previewText = LocaleString("StudioMode.PreviewSceneName").arg(QString::fromUtf8(previewName));
	const QString programText = LocaleString("StudioMode.ProgramSceneName").arg(QString::fromUtf8(programName));
	if (ui->previewLabel->text() != previewText)
		ui->previewLabel->setText(previewText);
	if (programLabel && programLabel->text() != programText)
		programLabel->setText(programText);
}

void VUKBasic::ProgramViewContextMenuRequested()
{
	QMenu popup(this);
	QMenu *projector = popup.addMenu(LocaleString("Projector.Open.Program"));
	const QStringList screens = GetProjectorMonitorNames();
	for (int i = 0; i < screens.size(); i++) {
		QAction *entry = projector->addAction(screens[i]);
		// The slot takes no argument, so the entry carries its screen index in a property that
		// OpenStudioProgramProjector reads back through sender().
		entry->setProperty("monitor", i);
		connect(entry, &QAction::triggered, this, &VUKBasic::OpenStudioProgramProjector);
	}
	projector->addSeparator();
	projector->addAction(LocaleString("Projector.Window"), this, &VUKBasic::OpenStudioProgramWindow);
	popup.addSeparator();
	popup.addAction(LocaleString("Screenshot.StudioProgram"), this, &VUKBasic::ScreenshotProgram);
	popup.exec(QCursor::pos());
}

void VUKBasic::OpenStudioProgramProjector()
{
	// sender() is null when the slot is called directly rather than by a signal; the first screen
	// is used then. No source is passed on, and a projector without a source draws the main
	// output.
	const int monitor = sender() ? sender()->property("monitor").toInt() : 0;
	OpenProjector(nullptr, monitor, ProjectorType::StudioProgram);
}
