// Multitrack video on the Stream page: offered for RTMP services that support it, with the user's
// limits and overrides kept in the profile's "Stream1" section.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsStream.h"
#include "wizards/service-type-query.hpp"

#include "libvuk/vuk.h"

namespace {

// Canvases that are not saved with the collection cannot carry an extra track.
constexpr uint32_t EphemeralCanvas = 0x10;

// Creates a throwaway service just for its effect on the settings: the URL was not put in here, so
// finding it afterwards means the service wrote it into the shared object.
bool ServiceHasMultitrackConfiguration(const QString &service)
{
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "service", service.toUtf8().constData());
	vuk_service *query = vuk_service_create_private("rtmp_common", "auto config query service", settings);
	const bool found = vuk_data_has_user_value(settings, "multitrack_video_configuration_url");
	vuk_service_release(query);
	return found;
}

} // namespace

bool VUKBasicSettings::MultitrackVideoAvailable()
{
	// A prefix test, so RTMPS passes as well.
	if (!protocol.startsWith(QStringLiteral("RTMP")))
		return false;
	if (IsCustomService() || ServiceHasMultitrackConfiguration(streamUi->service->currentText()))
		return true;
	// Only this path unticks the box; a protocol other than RTMP returns earlier and leaves it as
	// it was.
	streamUi->enableMultitrackVideo->setChecked(false);
	return false;
}

bool VUKBasicSettings::OutputsIdle() const
{
	return !main->OutputsActive();
}

// Brings visibility, enabled state, texts and the Output page's locks in line with the service,
// the tick box and the running outputs. It derives everything from the current widgets, so it can
// be run after any change to them.
void VUKBasicSettings::UpdateMultitrackVideo()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	// Must run before the box is read below, because the check may untick it.
	const bool available = MultitrackVideoAvailable();
	const bool idle = OutputsIdle();
	const bool on = s.enableMultitrackVideo->isChecked();
	s.multitrackVideoGroupBox->setVisible(available);

	s.enableMultitrackVideo->setEnabled(idle);
	for (QWidget *widget : std::initializer_list<QWidget *>{
		     s.multitrackVideoMaximumAggregateBitrateLabel, s.multitrackVideoMaximumAggregateBitrateAuto,
		     s.multitrackVideoMaximumVideoTracksLabel, s.multitrackVideoMaximumVideoTracksAuto,
		     s.multitrackVideoAdditionalCanvas, s.multitrackVideoStreamDumpEnable,
		     s.multitrackVideoConfigOverrideEnable})
		widget->setEnabled(idle && on);
	// A number can be edited only while its "Auto" box is off, in addition to the conditions for
	// the whole group.
	s.multitrackVideoMaximumAggregateBitrate->setEnabled(
		idle && on && !s.multitrackVideoMaximumAggregateBitrateAuto->isChecked());
	s.multitrackVideoMaximumVideoTracks->setEnabled(idle && on &&
							!s.multitrackVideoMaximumVideoTracksAuto->isChecked());
	const bool overrideOn = idle && on && s.multitrackVideoConfigOverrideEnable->isChecked();
	s.multitrackVideoConfigOverrideLabel->setEnabled(overrideOn);
	s.multitrackVideoConfigOverride->setEnabled(overrideOn);

	// The stream dump and the configuration override are shown for custom services only.
	// Visibility is separate from the enabled state set above, so hidden widgets keep their ticks.
	const bool developerRows = available && IsCustomService();
	for (QWidget *widget :
	     std::initializer_list<QWidget *>{s.multitrackVideoStreamDumpEnable, s.multitrackVideoConfigOverrideEnable,
					      s.multitrackVideoConfigOverrideLabel, s.multitrackVideoConfigOverride})
		widget->setVisible(developerRows);

	// The Output page is unlocked before leaving; otherwise locks set for the previous service
	// would remain after switching to one without multitrack video.
	if (!available) {
		outputUi->multitrackVideoNoticeBox->hide();
		LockMultitrackOutputSettings(false);
		return;
	}
	const QString serviceText = s.service->currentText();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(serviceText.toStdString());
	// The service may bring its own name for the feature; without one the general label is used in
	// the texts below.
	const QString name = query.HasSetting("multitrack_video_name")
				     ? QString::fromStdString(query.Setting("multitrack_video_name"))
				     : LocaleString("Basic.Settings.Stream.MultitrackVideoLabel");
	s.enableMultitrackVideo->setText(LocaleString("Basic.Settings.Stream.EnableMultitrackVideo").arg(name));
	if (query.HasSetting("multitrack_video_disclaimer")) {
		s.multitrackVideoInfo->setVisible(true);
		s.multitrackVideoInfo->setText(QString::fromStdString(query.Setting("multitrack_video_disclaimer")));
	} else {
		// The custom entry's text ("Custom...") is no name to put in a sentence.
		const QString receiver = IsCustomService() ? LocaleString("MultitrackVideo.CustomServer") : serviceText;
		s.multitrackVideoInfo->setText(LocaleString("MultitrackVideo.Info").arg(name, receiver));
	}
	outputUi->multitrackVideoNotice->setText(
		LocaleString("Basic.Settings.MultitrackVideoDisabledSettings").arg(serviceText, name));
	outputUi->multitrackVideoNoticeBox->setVisible(on);
	// Passes the tick box's state, so unticking it frees the Output page again.
	LockMultitrackOutputSettings(on);
}

// Fills the Stream page's widgets from the profile. The boxes are read unconditionally, while
// numbers and the override text are set only if the profile holds a value of its own; otherwise
// the widgets keep what they show.
void VUKBasicSettings::LoadMultitrackVideoSettings()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	config_t *profile = main->Config();
	const std::pair<QAbstractButton *, const char *> boxes[] = {
		{s.enableMultitrackVideo, "EnableMultitrackVideo"},
		{s.multitrackVideoMaximumAggregateBitrateAuto, "MultitrackVideoMaximumAggregateBitrateAuto"},
		{s.multitrackVideoMaximumVideoTracksAuto, "MultitrackVideoMaximumVideoTracksAuto"},
		{s.multitrackVideoStreamDumpEnable, "MultitrackVideoStreamDumpEnabled"},
		{s.multitrackVideoConfigOverrideEnable, "MultitrackVideoConfigOverrideEnabled"},
	};
	for (const auto &[box, key] : boxes)
		box->setChecked(config_get_bool(profile, "Stream1", key));
	if (config_has_user_value(profile, "Stream1", "MultitrackVideoMaximumAggregateBitrate"))
		s.multitrackVideoMaximumAggregateBitrate->setValue(
			int(config_get_int(profile, "Stream1", "MultitrackVideoMaximumAggregateBitrate")));
	if (config_has_user_value(profile, "Stream1", "MultitrackVideoMaximumVideoTracks"))
		s.multitrackVideoMaximumVideoTracks->setValue(
			int(config_get_int(profile, "Stream1", "MultitrackVideoMaximumVideoTracks")));
	if (config_has_user_value(profile, "Stream1", "MultitrackVideoConfigOverride")) {
		// The override text is stored inside a JSON object under "text", as
		// SaveMultitrackVideoSettings writes it. If the JSON cannot be parsed, the field becomes
		// empty.
		VUKDataAutoRelease data = vuk_data_create_from_json(
			config_get_string(profile, "Stream1", "MultitrackVideoConfigOverride"));
		const char *text = data ? vuk_data_get_string(data, "text") : nullptr;
		s.multitrackVideoConfigOverride->setPlainText(QString::fromUtf8(text ? text : ""));
	}

	QComboBox *canvases = s.multitrackVideoAdditionalCanvas;
	canvases->clear();
	// "None" carries no data, whereas a canvas entry carries its UUID. The stored choice is looked
	// up by UUID, so canvases with equal names are still told apart.
	canvases->addItem(LocaleString("None"));
	for (vuk_canvas *canvas : main->CollectionCanvases())
		if (canvas && !(vuk_canvas_get_flags(canvas) & EphemeralCanvas))
			canvases->addItem(QString::fromUtf8(vuk_canvas_get_name(canvas)),
					  QString::fromUtf8(vuk_canvas_get_uuid(canvas)));
	const char *extra = config_get_string(profile, "Stream1", "MultitrackExtraCanvas");
	if (config_has_user_value(profile, "Stream1", "MultitrackExtraCanvas") && extra && *extra) {
		// A stored canvas that is no longer in the list leaves the first entry, "None", selected.
		const int index = canvases->findData(QString::fromUtf8(extra));
		if (index != -1)
			canvases->setCurrentIndex(index);
	}
}

void VUKBasicSettings::SaveMultitrackVideoSettings()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	config_t *profile = main->Config();
	// For a service without support the key is removed rather than written as false, so no choice
	// of the user's is left in the profile.
	if (IsCustomService() || ServiceHasMultitrackConfiguration(s.service->currentText()))
		SaveCheckBox(s.enableMultitrackVideo, "Stream1", "EnableMultitrackVideo");
	else
		config_remove_value(profile, "Stream1", "EnableMultitrackVideo");

	SaveCheckBox(s.multitrackVideoMaximumAggregateBitrateAuto, "Stream1",
		     "MultitrackVideoMaximumAggregateBitrateAuto");
	SaveCheckBox(s.multitrackVideoMaximumVideoTracksAuto, "Stream1", "MultitrackVideoMaximumVideoTracksAuto");
	// The numbers are written only when edited. An untouched one gets no user value from here,
	// which is what the load tests for before it sets the widget.
	if (WidgetChanged(s.multitrackVideoMaximumAggregateBitrate))
		config_set_int(profile, "Stream1", "MultitrackVideoMaximumAggregateBitrate",
			       s.multitrackVideoMaximumAggregateBitrate->value());
	if (WidgetChanged(s.multitrackVideoMaximumVideoTracks))
		config_set_int(profile, "Stream1", "MultitrackVideoMaximumVideoTracks",
			       s.multitrackVideoMaximumVideoTracks->value());
	SaveCheckBox(s.multitrackVideoStreamDumpEnable, "Stream1", "MultitrackVideoStreamDumpEnabled");
	SaveCheckBox(s.multitrackVideoConfigOverrideEnable, "Stream1", "MultitrackVideoConfigOverrideEnabled");
	if (WidgetChanged(s.multitrackVideoConfigOverride)) {
		// The text is wrapped in an object so that line breaks and quotes are escaped as JSON
		// within a single config value.
		VUKDataAutoRelease data = vuk_data_create();
		vuk_data_set_string(data, "text", s.multitrackVideoConfigOverride->toPlainText().toUtf8().constData());
		config_set_string(profile, "Stream1", "MultitrackVideoConfigOverride", vuk_data_get_json(data));
	}
	SaveComboData(s.multitrackVideoAdditionalCanvas, "Stream1", "MultitrackExtraCanvas");
}
