// The VOD track options that the Stream page adds to the Output page while the chosen service takes
// a separate audio track for its recordings, and their save.
#include "settings/vuk-basic-settings.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "settings/settings-output-adv-widgets.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsStream.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>

// Adds and removes the VOD track controls on the simple and advanced output forms to match the
// chosen service, and saves them. ServiceWantsVodTrack decides from the service box's current
// text: Twitch by its exact name, or a custom server when the user's config allows it.
// UpdateVodTrackSetting then builds or deletes the rows. The guarded widget pointers become null
// when their rows are deleted, so they also record whether the rows exist, and
// SaveVodTrackSettings relies on that.
bool VUKBasicSettings::ServiceWantsVodTrack() const
{
	if (streamUi->service->currentText() == QStringLiteral("Twitch"))
		return true;
	return IsCustomService() && config_get_bool(App()->GetUserConfig(), "General", "EnableCustomServerVodTrack");
}

void VUKBasicSettings::UpdateVodTrackSetting()
{
	// When the rows already match the service nothing is touched, so a repeated call neither adds
	// a second set nor discards choices not yet saved.
	const bool wanted = ServiceWantsVodTrack();
	if (bool(vodTrackCheckbox) == wanted)
		return;
	if (!wanted) {
		// Taking the rows out deletes their widgets; the profile keeps their values.
		advOutUi->advOutTopLayout->removeRow(vodTrackCheckbox);
		outputUi->simpleStreamingLayout->removeRow(simpleVodTrack);
		return;
	}

	using Self = VUKBasicSettings;
	config_t *profile = main->Config();
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;

	simpleVodTrack = new QCheckBox(LocaleString("Basic.Settings.Output.Simple.TwitchVodTrack"), this);
	simpleVodTrack->setVisible(o.simpleOutAdvanced->isChecked());
	simpleVodTrack->setChecked(config_get_bool(profile, "SimpleOutput", "VodTrackEnabled"));
	int row = 0;
	QFormLayout::ItemRole role = QFormLayout::FieldRole;
	// The row is looked up from the advanced check box, so the new box lands directly below the
	// one that shows and hides it.
	o.simpleStreamingLayout->getWidgetPosition(o.simpleOutAdvanced, &row, &role);
	o.simpleStreamingLayout->insertRow(row + 1, simpleVodTrack);
	connect(simpleVodTrack, &QAbstractButton::clicked, this, &Self::OutputsChanged);
	connect(o.simpleOutAdvanced, &QAbstractButton::toggled, simpleVodTrack, &QWidget::setVisible);
	// Setting the check state in code does not emit clicked, so only a user's click reaches
	// OutputsChanged. The mark starts out false because the save writes only changed widgets.
	simpleVodTrack->setProperty("changed", false);

	vodTrackCheckbox = new QCheckBox(LocaleString("Basic.Settings.Output.Adv.TwitchVodTrack"), this);
	vodTrackCheckbox->setLayoutDirection(Qt::RightToLeft);
	vodTrackContainer = new QWidget(this);
	auto *tracks = new QHBoxLayout(vodTrackContainer);
	tracks->setContentsMargins(0, 0, 0, 0);
	const uint64_t index = config_get_uint(profile, "AdvOut", "VodTrackIndex");
	for (size_t n = 0; n < vodTrack.size(); n++) {
		vodTrack[n] = new QRadioButton(QString::number(n + 1), vodTrackContainer);
		// The profile counts tracks from 1 and the array from 0: a stored 2 checks vodTrack[1],
		// labelled 2. A value outside 1 to 6 checks none.
		vodTrack[n]->setChecked(index == n + 1);
		tracks->addWidget(vodTrack[n]);
		connect(vodTrack[n], &QAbstractButton::clicked, this, &Self::OutputsChanged);
		vodTrack[n]->setProperty("changed", false);
	}
	tracks->addStretch();
	a.advOutTopLayout->insertRow(2, vodTrackCheckbox, vodTrackContainer);

	const bool enabled = config_get_bool(profile, "AdvOut", "VodTrackEnabled");
	vodTrackCheckbox->setChecked(enabled);
	vodTrackContainer->setEnabled(enabled);
	connect(vodTrackCheckbox, &QAbstractButton::clicked, vodTrackContainer, &QWidget::setEnabled);
	connect(vodTrackCheckbox, &QAbstractButton::clicked, this, &Self::OutputsChanged);
	vodTrackCheckbox->setProperty("changed", false);
}

void VUKBasicSettings::SaveVodTrackSettings()
{
	if (!vodTrackCheckbox)
		return;
	SaveCheckBox(simpleVodTrack, "SimpleOutput", "VodTrackEnabled");
	SaveCheckBox(vodTrackCheckbox, "AdvOut", "VodTrackEnabled");
	SaveTrackIndex(main->Config(), "VodTrackIndex",
		       {vodTrack[0], vodTrack[1], vodTrack[2], vodTrack[3], vodTrack[4], vodTrack[5]});
}
