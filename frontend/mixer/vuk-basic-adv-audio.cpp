// Which sources get a row of the advanced audio properties and when a row goes, the rows' order,
// decibels or percent, and the icon column.
#include "mixer/vuk-basic-adv-audio.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/mixer-host.hpp"
#include "mixer/adv-audio-ctrl.hpp"
#include "mixer/source-undo.hpp"
#include "libvuk/vuk.h"

#include "ui_VUKBasicAdvAudio.h"

#include <QLabel>

#include <algorithm>

namespace {

// The table is filled from an enumeration of the sources and then kept current by core signals,
// which are passed on as slot calls on the window. Two sets of signals exist, one for active
// sources and one for all audio sources, and switching the mode swaps the set and then adds or
// drops rows to match. Additions meet in AddAudioRow, which refuses duplicates and keeps the
// order, so enumeration and signals may overlap.
bool adv_window_has_audio(vuk_source *source)
{
	return source && (vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO) != 0;
}

void adv_window_invoke(void *data, const char *slot, calldata *params)
{
	auto *source = static_cast<vuk_source *>(calldata_ptr(params, "source"));
	// With Qt's default connection type the slot runs at once in the window's own thread and is
	// queued from another, which needs the argument's type to be registered.
	QMetaObject::invokeMethod(static_cast<VUKBasicAdvAudio *>(data), slot, Q_ARG(VUKSource, VUKSource(source)));
}

void adv_window_source_added(void *data, calldata *params)
{
	adv_window_invoke(data, "SourceAdded", params);
}

void adv_window_source_removed(void *data, calldata *params)
{
	adv_window_invoke(data, "SourceRemoved", params);
}

void adv_window_source_activated(void *data, calldata *params)
{
	// A source can become active while its audio is not, and such a source gets no row yet.
	if (vuk_source_audio_active(static_cast<vuk_source *>(calldata_ptr(params, "source"))))
		adv_window_invoke(data, "SourceAdded", params);
}

bool adv_window_active(vuk_source *source)
{
	return vuk_source_active(source) && vuk_source_audio_active(source);
}

} // namespace

VUKBasicAdvAudio::VUKBasicAdvAudio(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::VUKAdvAudio>())
{
	RegisterCoreRefMetaTypes();
	ui->setupUi(this);
	connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
	// Signals are connected before the sources are enumerated, so one that activates in between is
	// not missed.
	connectActiveOnly();

	if (config_get_int(App()->GetUserConfig(), "BasicWindow", "AdvAudioVolumeType") == 1)
		ui->usePercent->setChecked(true);

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	addQualifyingSources();
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	// Closing deletes the window, so a pointer to it must not be used after that.
	setAttribute(Qt::WA_DeleteOnClose, true);
}

VUKBasicAdvAudio::~VUKBasicAdvAudio()
{
	// The rows were built on the form's grid, so they go before the form does.
	controls.clear();
	if (MixerHost *main = MixerMainWindow(parent()))
		main->SaveProject();
	ui.reset();
	sigs.clear();
}

QGridLayout *VUKBasicAdvAudio::Table() const
{
	return ui->mainLayout;
}

void VUKBasicAdvAudio::connectActiveOnly()
{
	signal_handler *core = vuk_get_signal_handler();
	sigs.emplace_back(core, "source_audio_activate", adv_window_source_added, this);
	sigs.emplace_back(core, "source_audio_deactivate", adv_window_source_removed, this);
	sigs.emplace_back(core, "source_activate", adv_window_source_activated, this);
	sigs.emplace_back(core, "source_deactivate", adv_window_source_removed, this);
}

void VUKBasicAdvAudio::connectAllSources()
{
	signal_handler *core = vuk_get_signal_handler();
	sigs.emplace_back(core, "source_create", adv_window_source_added, this);
	sigs.emplace_back(core, "source_remove", adv_window_source_removed, this);
}

void VUKBasicAdvAudio::addQualifyingSources()
{
	vuk_enum_sources(
		[](void *data, vuk_source *source) {
			auto *window = static_cast<VUKBasicAdvAudio *>(data);
			if (adv_window_has_audio(source) && (window->showInactive || adv_window_active(source)))
				window->AddAudioRow(source);
			// Returning true keeps the enumeration going to the next source.
			return true;
		},
		this);
}

void VUKBasicAdvAudio::AddAudioRow(vuk_source *source)
{
	const auto has_source = [source](const std::unique_ptr<VUKAdvAudioCtrl> &row) {
		return row->GetSource() == source;
	};
	if (std::any_of(controls.begin(), controls.end(), has_source))
		return;
	auto row = std::make_unique<VUKAdvAudioCtrl>(Table(), source);
	const QString name = row->objectName();
	// The new row goes before the first one that sorts after it: with Desktop and Music listed,
	// Mic lands between them. Equal names keep the order in which they were added, and with no
	// later name the row goes last.
	const auto after = std::find_if(controls.begin(), controls.end(), [&name](const auto &existing) {
		return QString::localeAwareCompare(existing->objectName(), name) > 0;
	});
	VUKAdvAudioCtrl *added = controls.insert(after, std::move(row))->get();
	// An insertion shifts the rows behind it, so the whole table is laid out again.
	for (const std::unique_ptr<VUKAdvAudioCtrl> &existing : controls)
		existing->PlaceInGrid(Table());
	// SetIconsVisible reaches only rows that exist when it is called, so a new row takes the
	// remembered state here.
	added->GetIconLabel()->setVisible(showVisible);
}

void VUKBasicAdvAudio::SourceAdded(VUKSource source)
{
	// The signal for a created source also comes for sources without audio, which are turned away
	// here.
	if (adv_window_has_audio(source))
		AddAudioRow(source);
}

void VUKBasicAdvAudio::SourceRemoved(VUKSource source)
{
	if (!adv_window_has_audio(source))
		return;
	const auto row = std::find_if(controls.begin(), controls.end(), [&source](const auto &existing) {
		return existing->GetSource() == source.Get();
	});
	if (row != controls.end())
		controls.erase(row);
}

void VUKBasicAdvAudio::SetShowInactive(bool show)
{
	if (showInactive == show)
		return;
	showInactive = show;
	// The old set must go before the new one is connected. If the active-only signals stayed, a
	// source that deactivates would lose its row even while inactive sources are shown.
	sigs.clear();
	if (show) {
		connectAllSources();
		// Sources already listed are skipped, so this adds just the missing ones.
		addQualifyingSources();
		SetIconsVisible(showVisible);
		return;
	}
	connectActiveOnly();
	// Active sources have their rows already, so leaving the full list only takes rows away.
	std::erase_if(controls, [](const auto &row) { return !adv_window_active(row->GetSource()); });
}

void VUKBasicAdvAudio::SetIconsVisible(bool visible)
{
	showVisible = visible;
	// The icon column's heading is the grid's top left cell, which may be empty or hold no widget.
	if (QLayoutItem *header = Table()->itemAtPosition(0, 0))
		if (QWidget *widget = header->widget())
			widget->setVisible(visible);
	for (const std::unique_ptr<VUKAdvAudioCtrl> &row : controls)
		row->GetIconLabel()->setVisible(visible);
}

void VUKBasicAdvAudio::on_usePercent_toggled(bool checked)
{
	for (const std::unique_ptr<VUKAdvAudioCtrl> &row : controls)
		row->SetVolumeDisplay(checked ? 1 : 0);
	// The choice is stored for the next window, whose constructor reads it back.
	config_set_int(App()->GetUserConfig(), "BasicWindow", "AdvAudioVolumeType", checked ? 1 : 0);
}

void VUKBasicAdvAudio::on_activeOnly_toggled(bool checked)
{
	SetShowInactive(!checked);
}
