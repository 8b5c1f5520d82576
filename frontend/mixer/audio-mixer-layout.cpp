// The mixer's layout pass (which strips show, in which order and orientation), its options menu and
// its answers to the user settings.
#include "mixer/audio-mixer.hpp"

#include "app/vuk-app.hpp"
#include "common/check-boxes.hpp"
#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "mixer/volume-control.hpp"
#include "mixer/volume-meter.hpp"
#include "mixer/volume-name.hpp"
#include "libvuk/vuk.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Decides which strips the mixer shows, in which order and orientation, and keeps its menu and
// hidden button in step. A layout pass copies each live source's state into its strip, gives the
// strip a sort weight, then places the sorted strips, sets their visibility and links their tab
// order. A changed user setting updates the matching flag and queues such a pass, while a change
// of orientation first switches the page and rebuilds the menu, then runs the pass at once.
struct MixerSortEntry {
	VolumeControl *strip;
	int weight;
	QString name;
};

} // namespace

// Orientation goes first: it selects the page and sets mixerVertical, which PlacedStrips uses to
// pick the layout that the pass then fills.
void AudioMixer::updateLayout()
{
	setMixerLayoutVertical(config_get_bool(App()->GetUserConfig(), "BasicWindow", "VerticalVolumeControl"));
	updateVolumeControls();
}

// Pinned wins over everything. A hidden strip then depends on showHidden alone, even while active;
// any other strip needs to be active, in the preview, or allowed by showInactive. It reads the
// strip's statuses, so they must be refreshed before the call.
bool AudioMixer::shownByRule(const VolumeControl *strip) const
{
	const bool hidden = strip->HasStatus(VolumeControl::Hidden);
	return strip->HasStatus(VolumeControl::Pinned) || (hidden && showHidden) ||
	       (!hidden &&
		(strip->HasStatus(VolumeControl::Active) || showInactive || strip->HasStatus(VolumeControl::Preview)));
}

void AudioMixer::setHiddenButtonText()
{
	toggleHiddenButton->setText(LocaleString("Basic.AudioMixer.HiddenTotal").arg(hiddenCount));
}

void AudioMixer::updateVolumeControls()
{
	// Painting stays off until the last line of this method, so an early return added in between
	// would leave the mixer without repaints.
	setUpdatesEnabled(false);
	hiddenCount = 0;
	const bool vertical = config_get_bool(App()->GetUserConfig(), "BasicWindow", "VerticalVolumeControl");

	std::vector<MixerSortEntry> entries;
	entries.reserve(volumeList.size());
	for (const QPointer<VolumeControl> &strip : volumeList) {
		if (!strip)
			continue;
		VUKSourceAutoRelease source = vuk_weak_source_get_source(strip->WeakSource());
		// The strip outlived its source. It is left out of the sort and keeps its old statuses and
		// visibility.
		if (!source) {
			blog(LOG_INFO, "Tried to sort VolumeControl for '%s' but source is null",
			     strip->SourceName().toUtf8().constData());
			continue;
		}
		const QString &uuid = strip->SourceUuid();
		VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
		const bool inPreview = previewSources.contains(uuid);
		const bool global = globalSources.contains(uuid);
		const bool pinned = vuk_data_get_bool(settings, "mixer_pinned");
		const bool hidden = vuk_data_get_bool(settings, "mixer_hidden");
		const bool locked = vuk_data_get_bool(settings, "volume_locked");
		const bool active = vuk_source_active(source) && vuk_source_audio_active(source);
		strip->SetStatus(VolumeControl::Preview, inPreview);
		strip->SetStatus(VolumeControl::Global, global);
		strip->SetStatus(VolumeControl::Pinned, pinned);
		strip->SetStatus(VolumeControl::Hidden, hidden);
		strip->SetStatus(VolumeControl::Active, active);
		strip->SetStatus(VolumeControl::Locked, locked);

		// Lower weights come first: 0 for global and pinned, 20 for one of the two, 40 for
		// neither. A plain strip that is hidden and inactive reaches 40 + 20 + 50 = 110 with both
		// keep-last options on, or 40 + 10 + 40 = 90 in the preview.
		int weight = (global ? 0 : 20) + (pinned ? 0 : 20);
		if (hidden) {
			// Counts pinned strips too, although those stay visible.
			hiddenCount++;
			if (keepHiddenLast)
				weight += inPreview ? 10 : 20;
		}
		if (!active && keepInactiveLast)
			weight += inPreview ? 40 : 50;
		entries.push_back({strip, weight, strip->SourceName().toLower()});
	}
	// Equal weights fall back to the lower-cased name, so case does not affect the order.
	std::sort(entries.begin(), entries.end(), [](const MixerSortEntry &a, const MixerSortEntry &b) {
		return a.weight != b.weight ? a.weight < b.weight : a.name < b.name;
	});

	QBoxLayout *target = vertical ? static_cast<QBoxLayout *>(vVolumeControlLayout)
				      : static_cast<QBoxLayout *>(hVolumeControlLayout);
	// Kept off while strips move, so the scroll areas do not refit their contents along the way;
	// both are turned on again after the loop.
	hMixerScrollArea->setWidgetResizable(false);
	vMixerScrollArea->setWidgetResizable(false);
	// The tab chain starts at the widget before the mixer and runs from strip to strip in sorted
	// order.
	QWidget *previous = previousInFocusChain();
	QSize minimum(-1, -1);
	for (size_t i = 0; i < entries.size(); i++) {
		VolumeControl *strip = entries[i].strip;
		// Inserting a strip that already sits in a layout moves it. Places 0 to i - 1 are settled
		// by now, so taking it from further along does not shift them.
		target->insertWidget(static_cast<int>(i), strip);
		if (strip->vertical() != vertical)
			strip->setLayoutVertical(vertical);
		strip->setName(strip->SourceName());
		strip->updateMixerState();
		// Strips that fail the rule stay in the layout and are just made invisible.
		strip->setVisible(shownByRule(strip));
		setTabOrder(previous, strip->FirstWidget());
		strip->updateTabOrder();
		previous = strip->LastWidget();
		// The first strip with a valid size hint sets the minimum for the whole area.
		if (minimum.width() < 0 || minimum.height() < 0)
			minimum = strip->minimumSizeHint();
	}

	setHiddenButtonText();
	toggleHiddenButton->setEnabled(hiddenCount > 0);
	if (hiddenCount > 0)
		RemoveClassFromWidget(toggleHiddenButton, "text-muted");
	else
		AddClassToWidget(toggleHiddenButton, "text-muted");

	hMixerScrollArea->setWidgetResizable(true);
	vMixerScrollArea->setWidgetResizable(true);
	const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
	stackedMixerArea->setMinimumSize(minimum.width() + extent, minimum.height() + extent);
	setUpdatesEnabled(true);
}

// Returns the strips in display order, invisible ones included. Layout items that are not strips,
// such as spacers, fail the cast and are skipped.
std::vector<VolumeControl *> AudioMixer::PlacedStrips() const
{
	QBoxLayout *layout = mixerVertical ? static_cast<QBoxLayout *>(vVolumeControlLayout)
					   : static_cast<QBoxLayout *>(hVolumeControlLayout);
	std::vector<VolumeControl *> strips;
	for (int i = 0; i < layout->count(); i++)
		if (auto *strip = qobject_cast<VolumeControl *>(layout->itemAt(i)->widget()))
			strips.push_back(strip);
	return strips;
}

void AudioMixer::setMixerLayoutVertical(bool vertical)
{
	mixerVertical = vertical;
	stackedMixerArea->setCurrentIndex(vertical ? 1 : 0);
	// The button shows the layout a click would switch to, so its icon, tooltip and class name the
	// opposite of the current one.
	actionMixerToolbarToggleLayout->setIcon(
		QIcon(vertical ? ":/res/images/layout-horizontal.svg" : ":/res/images/layout-vertical.svg"));
	actionMixerToolbarToggleLayout->setToolTip(
		LocaleString(vertical ? "Basic.AudioMixer.Layout.Horizontal" : "Basic.AudioMixer.Layout.Vertical"));
	// Comes after mixerVertical is set, because the menu's texts say right or bottom depending on
	// it.
	createMixerMenu();
	if (QWidget *button = mixerToolbar->widgetForAction(actionMixerToolbarToggleLayout)) {
		AddClassToWidget(button, vertical ? "icon-layout-horizontal" : "icon-layout-vertical");
		RemoveClassFromWidget(button, vertical ? "icon-layout-vertical" : "icon-layout-horizontal");
	}
}

void AudioMixer::createMixerMenu()
{
	// Deferred deletion lets the old menu finish an event it may still be handling.
	if (mixerMenu)
		mixerMenu->deleteLater();
	mixerMenu = new QMenu(this);
	connect(mixerMenu->addAction(LocaleString("UnhideAll")), &QAction::triggered, this,
		&AudioMixer::unhideAllAudioControls);
	mixerMenu->addSeparator();

	auto add_check = [this](const char *key, bool checked, void (AudioMixer::*toggled)(bool)) {
		auto *box = new MenuCheckBox(LocaleString(key), mixerMenu);
		// Set before the signal is connected, so building the menu does not run the toggle slots.
		box->setChecked(checked);
		auto *action = new QWidgetAction(mixerMenu);
		action->setDefaultWidget(box);
		box->setAction(action);
		mixerMenu->addAction(action);
		connect(box, &QCheckBox::toggled, this, toggled);
		return box;
	};
	// This box is remembered because settingChanged has to update it; the pointer must follow each
	// rebuild.
	showHiddenCheckBox = add_check("Basic.AudioMixer.ShowHidden", showHidden, &AudioMixer::toggleShowHidden);
	add_check("Basic.AudioMixer.ShowInactive", showInactive, &AudioMixer::toggleShowInactive);
	add_check(mixerVertical ? "Basic.AudioMixer.KeepHiddenRight" : "Basic.AudioMixer.KeepHiddenBottom",
		  keepHiddenLast, &AudioMixer::toggleKeepHiddenLast);
	add_check(mixerVertical ? "Basic.AudioMixer.KeepInactiveRight" : "Basic.AudioMixer.KeepInactiveBottom",
		  keepInactiveLast, &AudioMixer::toggleKeepInactiveLast);
	mixerOptionsButton->setMenu(mixerMenu);
}

void AudioMixer::mixerContextMenuRequested()
{
	// A fresh menu shows the current flags in its check boxes.
	createMixerMenu();
	mixerMenu->popup(QCursor::pos());
}

void AudioMixer::settingChanged(const std::string &category, const std::string &name)
{
	config_t *user = App()->GetUserConfig();
	// Reads the key named by the changed setting and reports whether the flag really changed, so a
	// repeated notice queues no layout pass.
	auto reread = [&](bool &flag) {
		const bool value = config_get_bool(user, "BasicWindow", name.c_str());
		if (value == flag)
			return false;
		flag = value;
		return true;
	};
	if (category == "BasicWindow") {
		if (name == "VerticalVolumeControl") {
			updateLayout();
		} else if (name == "MixerShowInactive") {
			if (reread(showInactive))
				queueLayoutUpdate();
		} else if (name == "MixerKeepInactiveLast") {
			if (reread(keepInactiveLast))
				queueLayoutUpdate();
		} else if (name == "MixerShowHidden") {
			if (!reread(showHidden))
				return;
			// The flag is already stored here, so if checking the button or box leads back to this
			// method, the second call finds no change and stops.
			setHiddenButtonText();
			toggleHiddenButton->setChecked(showHidden);
			if (showHiddenCheckBox)
				showHiddenCheckBox->setChecked(showHidden);
			queueLayoutUpdate();
		} else if (name == "MixerKeepHiddenLast") {
			if (reread(keepHiddenLast))
				queueLayoutUpdate();
		} else if (name == "ShowListboxToolbars") {
			updateShowToolbar();
		}
	} else if (category == "Accessibility" && name == "SettingsChanged") {
		for (const QPointer<VolumeControl> &strip : volumeList) {
			if (!strip)
				continue;
			VolumeMeter *meter = strip->Meter();
			// Each colour is read from the meter and passed back through its setter; the
			// background is rebuilt last, once all six are in place.
			meter->setBackgroundNominalColor(meter->getBackgroundNominalColor());
			meter->setBackgroundWarningColor(meter->getBackgroundWarningColor());
			meter->setBackgroundErrorColor(meter->getBackgroundErrorColor());
			meter->setForegroundNominalColor(meter->getForegroundNominalColor());
			meter->setForegroundWarningColor(meter->getForegroundWarningColor());
			meter->setForegroundErrorColor(meter->getForegroundErrorColor());
			meter->rebuildBackground(true);
		}
	}
}
