// The mixer's frame and toolbar, and the strips it keeps as the core's sources appear and go.
#include "mixer/audio-mixer.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "common/mixer-host.hpp"
#include "mixer/source-undo.hpp"
#include "mixer/volume-control.hpp"
#include "mixer/volume-meter.hpp"
#include "mixer/volume-slider.hpp"
#include "libvuk/vuk.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Keeps a table of volume strips, keyed by source UUID, in step with the core's audio sources.
// Core signals arrive in plain callbacks that only queue a slot call by name, so strips are
// created and deleted in the widget's own thread. The slots edit volumeList, globalSources and
// previewSources, and layout requests go through one zero-delay timer that merges bursts of them.
// The option toggles write the user config and notify the host rather than set a member here. The
// constructor has to connect the signals before it lists the existing sources; a source met twice
// is added once.
bool mixer_user_bool(const char *key)
{
	return config_get_bool(App()->GetUserConfig(), "BasicWindow", key);
}

QScrollArea *make_mixer_area(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal, QBoxLayout *layout,
			     Qt::Alignment alignment)
{
	auto *area = new QScrollArea();
	area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	area->setVerticalScrollBarPolicy(vertical);
	area->setHorizontalScrollBarPolicy(horizontal);
	area->setWidgetResizable(true);
	// Without this policy the area would not emit customContextMenuRequested, which the
	// constructor connects for both areas.
	area->setContextMenuPolicy(Qt::CustomContextMenu);
	auto *widgets = new QWidget();
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->setAlignment(alignment);
	widgets->setLayout(layout);
	area->setWidget(widgets);
	return area;
}

bool mixer_has_audio(vuk_source *source)
{
	return (vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO) != 0;
}

QString mixer_uuid_of(vuk_source *source)
{
	const char *uuid = vuk_source_get_uuid(source);
	return QString::fromUtf8(uuid ? uuid : "");
}

vuk_source *mixer_signal_source(calldata *params)
{
	return static_cast<vuk_source *>(calldata_ptr(params, "source"));
}

// The UUID is read here, while the signal still has a live pointer; the queued call runs later,
// when the source may already be destroyed. The slot is looked up by name at run time, so a
// renamed slot or a changed parameter type fails there and not at compile time.
void mixer_invoke(void *data, const char *slot, vuk_source *source)
{
	QMetaObject::invokeMethod(static_cast<AudioMixer *>(data), slot, Qt::QueuedConnection,
				  Q_ARG(QString, mixer_uuid_of(source)));
}

// Serves both source_create and source_audio_activate: a source created with inactive audio is
// skipped here and gets its strip when its audio is activated.
void mixer_source_created(void *data, calldata *params)
{
	vuk_source *source = mixer_signal_source(params);
	if (mixer_has_audio(source) && vuk_source_audio_active(source))
		mixer_invoke(data, "addSource", source);
}

// Serves remove, destroy and audio_deactivate, so one source can queue removeSource more than
// once; a later call finds no entry for it.
void mixer_source_removed(void *data, calldata *params)
{
	vuk_source *source = mixer_signal_source(params);
	if (mixer_has_audio(source))
		mixer_invoke(data, "removeSource", source);
}

void mixer_source_renamed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<AudioMixer *>(data), "queueLayoutUpdate", Qt::QueuedConnection);
}

void mixer_source_activity(void *data, calldata *params)
{
	vuk_source *source = mixer_signal_source(params);
	if (mixer_has_audio(source))
		mixer_invoke(data, "updateControlVisibility", source);
}

// Tied to the preview scene by reconnectPreviewSignals. The preview set is rebuilt before the
// strip's visibility is judged, as queued calls to one object run in the order they were posted.
void mixer_preview_item_visible(void *data, calldata *params)
{
	auto *item = static_cast<vuk_sceneitem *>(calldata_ptr(params, "item"));
	vuk_source *source = item ? vuk_sceneitem_get_source(item) : nullptr;
	if (!source || !mixer_has_audio(source))
		return;
	QMetaObject::invokeMethod(static_cast<AudioMixer *>(data), "updatePreviewSources", Qt::QueuedConnection);
	mixer_invoke(data, "updateControlVisibility", source);
}

bool mixer_collect_source(void *data, vuk_source *source)
{
	if (mixer_has_audio(source) && !mixer_uuid_of(source).isEmpty())
		static_cast<QStringList *>(data)->append(mixer_uuid_of(source));
	return true;
}

// An item counts only if it is visible in the scene and its source has audio that is active now.
// Returns true for skipped items as well as for taken ones.
bool mixer_collect_preview_item(vuk_scene *, vuk_sceneitem *item, void *data)
{
	vuk_source *source = vuk_sceneitem_get_source(item);
	const QString uuid = mixer_uuid_of(source);
	if (vuk_sceneitem_visible(item) && mixer_has_audio(source) && vuk_source_audio_active(source) &&
	    !uuid.isEmpty())
		static_cast<QSet<QString> *>(data)->insert(uuid);
	return true;
}

} // namespace

AudioMixer::AudioMixer(QWidget *parent)
    : QFrame(parent), mixerVertical(mixer_user_bool("VerticalVolumeControl")),
      showHidden(mixer_user_bool("MixerShowHidden")), showInactive(mixer_user_bool("MixerShowInactive")),
      keepInactiveLast(mixer_user_bool("MixerKeepInactiveLast")), keepHiddenLast(mixer_user_bool("MixerKeepHiddenLast"))
{
	mainLayout = new QVBoxLayout(this);
	mainLayout->setContentsMargins(0, 0, 0, 0);
	mainLayout->setSpacing(0);
	setFrameShape(QFrame::NoFrame);
	setLineWidth(0);

	stackedMixerArea = new QStackedWidget(this);
	hVolumeControlLayout = new QVBoxLayout();
	// Horizontal strips stack downwards, so this area scrolls vertically only; the one for
	// vertical strips below does the opposite.
	hMixerScrollArea =
		make_mixer_area(Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff, hVolumeControlLayout, Qt::AlignTop);
	hVolumeWidgets = hMixerScrollArea->widget();
	// The Maximum policy keeps the stack no taller than its size hint, so a few strips in a tall
	// dock are not stretched to fill it.
	hVolumeWidgets->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	vVolumeControlLayout = new QHBoxLayout();
	vMixerScrollArea =
		make_mixer_area(Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, vVolumeControlLayout, Qt::AlignLeft);
	vVolumeWidgets = vMixerScrollArea->widget();
	stackedMixerArea->addWidget(hMixerScrollArea);
	stackedMixerArea->addWidget(vMixerScrollArea);
	stackedMixerArea->setCurrentIndex(0);

	mixerToolbar = new QToolBar(this);
	mixerToolbar->setIconSize(QSize(16, 16));
	mixerToolbar->setFloatable(false);
	mainLayout->addWidget(stackedMixerArea);
	mainLayout->addWidget(mixerToolbar);

	actionMixerToolbarAdvAudio =
		new QAction(QIcon(":/settings/images/settings/advanced.svg"), LocaleString("Basic.AdvAudio"), this);
	actionMixerToolbarAdvAudio->setToolTip(LocaleString("Basic.AdvAudio"));
	actionMixerToolbarToggleLayout = new QAction(QIcon(":/res/images/layout-vertical.svg"), QString(), this);
	actionMixerToolbarToggleLayout->setToolTip(LocaleString("Basic.AudioMixer.Layout.Vertical"));

	auto *spacer = new QWidget(this);
	spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
	mixerOptionsButton = new QPushButton(LocaleString("Basic.AudioMixer.Options"), this);
	SetWidgetClasses(mixerOptionsButton, "toolbar-button text-bold");
	createMixerMenu();
	toggleHiddenButton = new QPushButton(this);
	toggleHiddenButton->setCheckable(true);
	toggleHiddenButton->setChecked(showHidden);
	toggleHiddenButton->setText(LocaleString("Basic.AudioMixer.HiddenTotal").arg(0));
	toggleHiddenButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
	SetWidgetClasses(toggleHiddenButton, "toolbar-button toggle-hidden");

	mixerToolbar->addWidget(toggleHiddenButton);
	mixerToolbar->addSeparator();
	mixerToolbar->addWidget(spacer);
	mixerToolbar->addSeparator();
	mixerToolbar->addAction(actionMixerToolbarToggleLayout);
	mixerToolbar->addSeparator();
	mixerToolbar->addAction(actionMixerToolbarAdvAudio);
	mixerToolbar->addSeparator();
	mixerToolbar->addWidget(mixerOptionsButton);
	// The toolbar makes the action's button in addAction, so widgetForAction would return null any
	// earlier than that.
	if (QWidget *button = mixerToolbar->widgetForAction(actionMixerToolbarAdvAudio))
		AddClassToWidget(button, "icon-cogs");

	signal_handler *core = vuk_get_signal_handler();
	signalHandlers.reserve(8);
	// Connected before the enumeration below, so a source created in between is not missed; if it
	// turns up both ways, addVolumeControl drops the second.
	signalHandlers.emplace_back(core, "source_create", mixer_source_created, this);
	signalHandlers.emplace_back(core, "source_remove", mixer_source_removed, this);
	signalHandlers.emplace_back(core, "source_destroy", mixer_source_removed, this);
	signalHandlers.emplace_back(core, "source_rename", mixer_source_renamed, this);
	signalHandlers.emplace_back(core, "source_activate", mixer_source_activity, this);
	signalHandlers.emplace_back(core, "source_deactivate", mixer_source_activity, this);
	signalHandlers.emplace_back(core, "source_audio_activate", mixer_source_created, this);
	signalHandlers.emplace_back(core, "source_audio_deactivate", mixer_source_removed, this);
	vuk_frontend_add_event_callback(frontendEvent, this);

	for (QScrollArea *area : {hMixerScrollArea, vMixerScrollArea})
		connect(area, &QWidget::customContextMenuRequested, this, &AudioMixer::mixerContextMenuRequested);
	updateTimer.setSingleShot(true);
	connect(&updateTimer, &QTimer::timeout, this, &AudioMixer::updateVolumeControls);

	if (MixerHost *main = MixerMainWindow(this)) {
		main->WatchUserSettings(this, [this](const std::string &category, const std::string &name) {
			settingChanged(category, name);
		});
		main->WatchMixerStatus(this, [this](const QString &) { queueLayoutUpdate(); });
		connect(toggleHiddenButton, &QPushButton::clicked, this, &AudioMixer::toggleShowHidden);
		main->ConnectMixerToolbar(actionMixerToolbarAdvAudio, actionMixerToolbarToggleLayout);
	}

	updateShowToolbar();
	updatePreviewSources();
	reconnectPreviewSignals();
	// Filled before the strips are made, as createVolumeControl asks isGlobalSource for each one's
	// first status.
	updateGlobalSources();
	QStringList existing;
	vuk_enum_sources(mixer_collect_source, &existing);
	for (const QString &uuid : existing)
		addVolumeControl(uuid);
	queueLayoutUpdate();
}

AudioMixer::~AudioMixer()
{
	// The core is disconnected first, so these signals queue no further slot calls while the
	// tables are emptied.
	signalHandlers.clear();
	globalSources.clear();
	previewSources.clear();
	clearVolumeControls();
	vuk_frontend_remove_event_callback(frontendEvent, this);
}

void AudioMixer::frontendEvent(enum vuk_frontend_event event, void *data)
{
	auto *mixer = static_cast<AudioMixer *>(data);
	switch (event) {
	case VUK_FRONTEND_EVENT_EXIT:
		vuk_frontend_remove_event_callback(frontendEvent, data);
		break;
	case VUK_FRONTEND_EVENT_STUDIO_MODE_ENABLED:
	case VUK_FRONTEND_EVENT_STUDIO_MODE_DISABLED:
	case VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED:
		// These events change which scene is the preview, or whether there is one, so the set is
		// rebuilt and the item_visible connection moves to the new scene.
		mixer->updatePreviewSources();
		mixer->reconnectPreviewSignals();
		mixer->queueLayoutUpdate();
		break;
	default:
		break;
	}
}

VolumeControl *AudioMixer::Strip(const QString &uuid) const
{
	return volumeList.value(uuid);
}

void AudioMixer::addSource(QString uuid)
{
	addVolumeControl(uuid);
	updatePreviewSources();
	updateGlobalSources();
}

void AudioMixer::removeSource(QString uuid)
{
	removeVolumeControl(uuid);
	updatePreviewSources();
	updateGlobalSources();
}

void AudioMixer::addVolumeControl(const QString &uuid)
{
	// A source can be announced twice, by source_create and again by source_audio_activate. A
	// second insert would replace the entry and leave the first widget on show with nothing in the
	// table pointing to it.
	if (volumeList.contains(uuid))
		return;
	VUKSourceAutoRelease source = vuk_get_source_by_uuid(uuid.toUtf8().constData());
	volumeList.insert(uuid, createVolumeControl(source));
	queueLayoutUpdate();
}

void AudioMixer::removeVolumeControl(const QString &uuid)
{
	const auto entry = volumeList.find(uuid);
	if (entry != volumeList.end()) {
		// The strip may be gone already, since it deletes itself when its source is removed; the
		// entry still has to be erased.
		if (VolumeControl *strip = entry.value()) {
			if (mixer_user_bool("VerticalVolumeControl"))
				vVolumeControlLayout->removeWidget(strip);
			else
				hVolumeControlLayout->removeWidget(strip);
			strip->deleteLater();
		}
		volumeList.erase(entry);
	}
	previewSources.remove(uuid);
	globalSources.remove(uuid);
}

void AudioMixer::clearVolumeControls()
{
	for (const QPointer<VolumeControl> &strip : volumeList)
		if (strip)
			strip->deleteLater();
	volumeList.clear();
}

bool AudioMixer::isGlobalSource(vuk_source *source) const
{
	const QString uuid = source ? mixer_uuid_of(source) : QString();
	return !uuid.isEmpty() && globalSources.contains(uuid);
}

VolumeControl *AudioMixer::createVolumeControl(vuk_source *source)
{
	auto *strip = new VolumeControl(source, this, mixer_user_bool("VerticalVolumeControl"));
	MixerHost *main = MixerMainWindow(this);
	const bool global = isGlobalSource(source);
	if (global != strip->HasStatus(VolumeControl::Global)) {
		strip->SetStatus(VolumeControl::Global, global);
		if (main)
			main->NotifyMixerStatusChanged(strip->SourceUuid());
	}

	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	// Hidden is applied before pinned because setMixerPinned(true) clears the hidden state. With
	// both stored as true, the strip ends up pinned and shown, and mixer_hidden is written back as
	// false. In the reverse order it would end up both pinned and hidden.
	strip->setMixerHidden(vuk_data_get_bool(settings, "mixer_hidden"));
	strip->setMixerPinned(vuk_data_get_bool(settings, "mixer_pinned"));
	strip->Slider()->setEnabled(!vuk_data_get_bool(settings, "volume_locked"));
	if (main) {
		strip->Meter()->setPeakFallRate(config_get_double(main->Config(), "Audio", "MeterDecayRate"));
		strip->setPeakMeterType(config_get_uint(main->Config(), "Audio", "PeakMeterType") == 1
						? TRUE_PEAK_METER
						: SAMPLE_PEAK_METER);
	}
	connect(strip, &VolumeControl::unhideAll, this, &AudioMixer::unhideAllAudioControls);
	return strip;
}

// Rebuilds the set from output channels 1 to 6 inclusive; an empty channel adds nothing, and a
// source on two channels appears once.
void AudioMixer::updateGlobalSources()
{
	globalSources.clear();
	for (uint32_t channel = 1; channel <= 6; channel++) {
		VUKSourceAutoRelease source = vuk_get_output_source(channel);
		if (source && !mixer_uuid_of(source).isEmpty())
			globalSources.insert(mixer_uuid_of(source));
	}
	queueLayoutUpdate();
}

void AudioMixer::updatePreviewSources()
{
	const bool studioMode = vuk_frontend_preview_program_mode_active();
	// Cleared before the mode test, so leaving studio mode empties the set instead of keeping the
	// last preview's sources.
	previewSources.clear();
	if (!studioMode)
		return;
	VUKSourceAutoRelease preview = vuk_frontend_get_current_preview_scene();
	if (vuk_scene *scene = preview ? vuk_scene_from_source(preview) : nullptr)
		vuk_scene_enum_items(scene, mixer_collect_preview_item, &previewSources);
}

void AudioMixer::reconnectPreviewSignals()
{
	// Dropping the old handler disconnects the former preview scene, whose items would otherwise
	// go on triggering updates.
	previewSignalHandlers.clear();
	if (!vuk_frontend_preview_program_mode_active())
		return;
	VUKSourceAutoRelease preview = vuk_frontend_get_current_preview_scene();
	if (preview)
		previewSignalHandlers.emplace_back(vuk_source_get_signal_handler(preview), "item_visible",
						   mixer_preview_item_visible, this);
}

void AudioMixer::unhideAllAudioControls()
{
	for (const QPointer<VolumeControl> &strip : volumeList)
		if (strip)
			strip->setMixerHidden(false);
	queueLayoutUpdate();
}

// With an interval of 0 the pass runs once control is back in the event loop, so ten requests made
// in one handler cost one pass.
void AudioMixer::queueLayoutUpdate()
{
	if (!updateTimer.isActive())
		updateTimer.start(0);
}

void AudioMixer::FlushLayout()
{
	if (updateTimer.isActive()) {
		updateTimer.stop();
		updateVolumeControls();
	}
}

void AudioMixer::updateControlVisibility(QString uuid)
{
	const auto entry = volumeList.find(uuid);
	if (entry == volumeList.end())
		return;
	if (VolumeControl *strip = entry.value())
		strip->setVisible(shownByRule(strip));
	queueLayoutUpdate();
}

// The config is written before the notice goes out, so a listener that reads the key back gets the
// new value. The matching member is not touched here.
void AudioMixer::writeToggle(const char *key, bool checked)
{
	config_set_bool(App()->GetUserConfig(), "BasicWindow", key, checked);
	if (MixerHost *main = MixerMainWindow(this))
		main->NotifyUserSettingChanged("BasicWindow", key);
}

void AudioMixer::toggleShowInactive(bool checked)
{
	writeToggle("MixerShowInactive", checked);
}

void AudioMixer::toggleKeepInactiveLast(bool checked)
{
	writeToggle("MixerKeepInactiveLast", checked);
}

void AudioMixer::toggleShowHidden(bool checked)
{
	writeToggle("MixerShowHidden", checked);
}

void AudioMixer::toggleKeepHiddenLast(bool checked)
{
	writeToggle("MixerKeepHiddenLast", checked);
}

void AudioMixer::updateShowToolbar()
{
	const bool show = mixer_user_bool("ShowListboxToolbars");
	// showToolbar starts as true, like a new toolbar's own state, so at construction only a false
	// setting gets as far as setVisible.
	if (show == showToolbar)
		return;
	showToolbar = show;
	mixerToolbar->setVisible(show);
}
