// The Advanced page: process priority, renderer and colour settings, recording names, stream
// delay, reconnecting, network options, browser acceleration and hotkey focus, loaded from and
// saved to basic.ini, global.ini and user.ini.
#include "settings/vuk-basic-settings.hpp"

#include "app/shell-helpers.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAudio.h"

#include "libvuk/util/audio-monitoring.h"
#include "libvuk/vuk.h"

#include <QRegularExpression>
#include <QStandardItemModel>

#include <string>

namespace {

// A widget of the page and the profile key it shows and writes.
template <typename Widget> struct ProfileKey {
	// A pointer to member names the widget without needing a page object, which lets the tables
	// below be constexpr. The loops apply it to the real page with a.*widget.
	Widget *Ui::VUKBasicSettingsAdvanced::*widget;
	const char *section;
	const char *key;
};

// LoadAdvancedSettings and SaveAdvancedSettings both walk this table, so one new row is enough to
// have a check box loaded and saved. The section has to be given per row, since autoRemux lives
// under Video while the others are under Output.
constexpr ProfileKey<QCheckBox> ProfileBools[] = {
	{&Ui::VUKBasicSettingsAdvanced::overwriteIfExists, "Output", "OverwriteIfExists"},
	{&Ui::VUKBasicSettingsAdvanced::reconnectEnable, "Output", "Reconnect"},
	{&Ui::VUKBasicSettingsAdvanced::streamDelayPreserve, "Output", "DelayPreserve"},
	{&Ui::VUKBasicSettingsAdvanced::streamDelayEnable, "Output", "DelayEnable"},
	{&Ui::VUKBasicSettingsAdvanced::autoRemux, "Video", "AutoRemux"},
	{&Ui::VUKBasicSettingsAdvanced::dynBitrate, "Output", "DynamicBitrate"},
	{&Ui::VUKBasicSettingsAdvanced::enableNewSocketLoop, "Output", "NewSocketLoopEnable"},
	{&Ui::VUKBasicSettingsAdvanced::enableLowLatencyMode, "Output", "LowLatencyEnable"},
};

constexpr ProfileKey<QLineEdit> ProfileTexts[] = {
	{&Ui::VUKBasicSettingsAdvanced::filenameFormatting, "Output", "FilenameFormatting"},
	{&Ui::VUKBasicSettingsAdvanced::simpleRBPrefix, "SimpleOutput", "RecRBPrefix"},
	{&Ui::VUKBasicSettingsAdvanced::simpleRBSuffix, "SimpleOutput", "RecRBSuffix"},
};

// Values are read as config integers and narrowed to int. QSpinBox then clamps them to the
// widget's range, so an out-of-range value in the profile shows as the nearest limit.
constexpr ProfileKey<QSpinBox> ProfileNumbers[] = {
	{&Ui::VUKBasicSettingsAdvanced::reconnectRetryDelay, "Output", "RetryDelay"},
	{&Ui::VUKBasicSettingsAdvanced::reconnectMaxRetries, "Output", "MaxRetries"},
	{&Ui::VUKBasicSettingsAdvanced::streamDelaySec, "Output", "DelaySec"},
	{&Ui::VUKBasicSettingsAdvanced::sdrWhiteLevel, "Video", "SdrWhiteLevel"},
	{&Ui::VUKBasicSettingsAdvanced::hdrNominalPeakLevel, "Video", "HdrNominalPeakLevel"},
};

// A null result from the config becomes an empty QString, so callers need no null check of their
// own.
QString ConfigText(config_t *config, const char *section, const char *name)
{
	return QString::fromUtf8(config_get_string(config, section, name));
}

// Selects the entry storing the value; a value the list lacks stays shown, first and not
// selectable, so that saving keeps it.
void SelectOrKeep(QComboBox *box, const QString &text, const QString &value)
{
	// A repeated load finds the entry that an earlier call inserted, so a missing value is not
	// added a second time.
	const int index = box->findData(value);
	if (index >= 0) {
		box->setCurrentIndex(index);
		return;
	}
	// For example, a monitoring device that is unplugged has no entry: its stored name becomes the
	// text and its stored id the data, so SaveComboData writes the same id back.
	box->insertItem(0, text, value);
	// Without item flags the user can't pick the entry again after leaving it, yet setCurrentIndex
	// can still show it. A combo box uses a QStandardItemModel by default; the cast covers a box
	// given another model.
	if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
		model->item(0)->setFlags(Qt::NoItemFlags);
	box->setCurrentIndex(0);
}

void SelectData(QComboBox *box, const QString &value)
{
	// Unlike SelectOrKeep, a value missing from the list changes nothing, and the box keeps the
	// entry it showed before.
	const int index = box->findData(value);
	if (index >= 0)
		box->setCurrentIndex(index);
}

bool HdrColorSpace(int index)
{
	// These are the positions of 2100PQ and 2100HLG as LoadColorSpaces adds them; keep the two in
	// step.
	return index == 3 || index == 4;
}

// Returns the locale key of the warning, or null when the pair needs none. For example, NV12 with
// 709 (index 1) gives null, NV12 with 2100PQ (index 3) gives FormatWarning2100, and P010 with 709
// gives FormatWarningPreciseSdr.
const char *ColorFormatWarning(const QString &format, int colorSpaceIndex)
{
	if (HdrColorSpace(colorSpaceIndex)) {
		if (format == "P010" || format == "P216" || format == "P416")
			return nullptr;
		// I010 has the precision HDR needs, so it gets the general warning; the 8-bit formats get
		// the one specific to 2100.
		return format == "I010" ? "Basic.Settings.Advanced.FormatWarning"
					: "Basic.Settings.Advanced.FormatWarning2100";
	}
	if (format == "NV12")
		return nullptr;
	if (format == "I010" || format == "P010" || format == "P216" || format == "P416")
		return "Basic.Settings.Advanced.FormatWarningPreciseSdr";
	// Reached by I420, I444 and RGB in an SDR colour space.
	return "Basic.Settings.Advanced.FormatWarning";
}

} // namespace

// Copies the stored settings into the widgets. Lists whose stored value may be absent from this
// machine, the monitoring device and the bind address, go through SelectOrKeep; fixed lists go
// through SelectData.
void VUKBasicSettings::LoadAdvancedSettings()
{
	config_t *profile = main->Config();
	config_t *global = App()->GetAppConfig();
	config_t *user = App()->GetUserConfig();
	const QString monitoringName = ConfigText(profile, "Audio", "MonitoringDeviceName");
	const QString monitoringId = ConfigText(profile, "Audio", "MonitoringDeviceId");

	// Filling widgets emits the same change signals as a user's edit. The flag lets handlers tell
	// the two apart, as SurroundWarning does, so it must stay set until the last widget is filled.
	loading = true;
	Ui::VUKBasicSettingsAdvanced &a = *advancedUi;
	// Inside the guarded part because clearing and refilling the box changes its current index.
	LoadRendererList();
	if (vuk_audio_monitoring_available() && audioUi->monitoringDevice)
		SelectOrKeep(audioUi->monitoringDevice, monitoringName, monitoringId);

	a.confirmOnExit->setChecked(config_get_bool(user, "General", "ConfirmOnExit"));
	for (const auto &[widget, section, key] : ProfileBools)
		(a.*widget)->setChecked(config_get_bool(profile, section, key));
	for (const auto &[widget, section, key] : ProfileTexts)
		(a.*widget)->setText(ConfigText(profile, section, key));
	for (const auto &[widget, section, key] : ProfileNumbers)
		(a.*widget)->setValue(int(config_get_int(profile, section, key)));

	SelectData(a.colorFormat, ConfigText(profile, "Video", "ColorFormat"));
	SelectData(a.colorSpace, ConfigText(profile, "Video", "ColorSpace"));
	SelectData(a.colorRange, ConfigText(profile, "Video", "ColorRange"));

	SelectData(a.ipFamily, ConfigText(profile, "Output", "IPFamily"));
	const QString bindIP = ConfigText(profile, "Output", "BindIP");
	// The address serves as both text and data, so an address the list lacks is shown as itself
	// and survives a save.
	SelectOrKeep(a.bindToIP, bindIP, bindIP);

	// The container is locked while video is running, much as LoadAudioSettings locks the sample
	// rate and speaker layout.
	if (vuk_video_active())
		a.advancedVideoContainer->setEnabled(false);

	audioUi->disableAudioDucking->setChecked(config_get_bool(global, "Audio", "DisableAudioDucking"));
	const int priority = a.processPriority->findData(ConfigText(global, "General", "ProcessPriority"));
	// The fallback looks up "Normal" by its data, because the first entry is High and would be a
	// poor default for an unknown value.
	a.processPriority->setCurrentIndex(priority >= 0 ? priority : a.processPriority->findData("Normal"));
	a.enableLowLatencyMode->setToolTip(LocaleString("Basic.Settings.Advanced.Network.TCPPacing.Tooltip"));

	a.browserHWAccel->setChecked(config_get_bool(global, "General", "BrowserHWAccel"));
	savedBrowserHWAccel = a.browserHWAccel->isChecked();

	SelectData(a.hotkeyFocusType, ConfigText(user, "General", "HotkeyFocusType"));
	loading = false;
}

// Writes the widgets back to the three configs and applies what can take effect at once: process
// priority, audio ducking and the monitoring device.
void VUKBasicSettings::SaveAdvancedSettings()
{
	config_t *profile = main->Config();
	config_t *global = App()->GetAppConfig();
	config_t *user = App()->GetUserConfig();
	Ui::VUKBasicSettingsAdvanced &a = *advancedUi;
	// Read before SaveComboData overwrites the key. Read later, it would equal the selected id and
	// the device switch at the end would never happen.
	const std::string storedMonitoringId = ConfigText(profile, "Audio", "MonitoringDeviceId").toStdString();
	// An empty box has no current data, which this turns into an empty string.
	auto data = [](const QComboBox *box) { return box->currentData().toString().toStdString(); };

	// The box may be showing a fallback rather than the stored value, so it is written only when
	// WidgetChanged reports a change.
	if (WidgetChanged(a.renderer))
		config_set_string(global, "Video", "Renderer", data(a.renderer).c_str());

	const std::string priority = data(a.processPriority);
	// Written on each save without a change test, so an unknown stored value is replaced by the
	// "Normal" entry the load fell back to.
	config_set_string(global, "General", "ProcessPriority", priority.c_str());
	// The running process gets the new priority only while outputs are active; otherwise the value
	// is just stored.
	if (main->OutputsActive())
		SetProcessPriority(priority.c_str());

	config_set_bool(global, "General", "BrowserHWAccel", a.browserHWAccel->isChecked());
	if (WidgetChanged(a.hotkeyFocusType))
		config_set_string(user, "General", "HotkeyFocusType", data(a.hotkeyFocusType).c_str());

	SaveComboData(a.colorFormat, "Video", "ColorFormat");
	SaveComboData(a.colorSpace, "Video", "ColorSpace");
	SaveComboData(a.colorRange, "Video", "ColorRange");

	// One null pointer covers both missing support and a removed widget, and is tested again at
	// the end of the function.
	QComboBox *monitoring = vuk_audio_monitoring_available() ? audioUi->monitoringDevice : nullptr;
	if (monitoring) {
		// Name and id are saved together because LoadAdvancedSettings needs the name as the text
		// to show when the id is no longer listed.
		SaveCombo(monitoring, "Audio", "MonitoringDeviceName");
		SaveComboData(monitoring, "Audio", "MonitoringDeviceId");
	}

	if (WidgetChanged(audioUi->disableAudioDucking)) {
		const bool disable = audioUi->disableAudioDucking->isChecked();
		config_set_bool(global, "Audio", "DisableAudioDucking", disable);
		// Besides being stored, the ducking choice is applied right away.
		DisableAudioDucking(disable);
	}
	if (WidgetChanged(a.confirmOnExit))
		config_set_bool(user, "General", "ConfirmOnExit", a.confirmOnExit->isChecked());

	for (const auto &[widget, section, key] : ProfileBools)
		SaveCheckBox(a.*widget, section, key);
	for (const auto &[widget, section, key] : ProfileTexts)
		SaveEdit(a.*widget, section, key);
	for (const auto &[widget, section, key] : ProfileNumbers)
		if (WidgetChanged(a.*widget))
			config_set_int(profile, section, key, (a.*widget)->value());
	SaveComboData(a.bindToIP, "Output", "BindIP");
	SaveComboData(a.ipFamily, "Output", "IPFamily");

	// Compares ids, not names, so a save that leaves the device alone doesn't set it again.
	if (monitoring && data(monitoring) != storedMonitoringId) {
		// The named strings own the characters handed to both calls below.
		const std::string name = monitoring->currentText().toStdString();
		const std::string id = data(monitoring);
		vuk_set_audio_monitoring_device(name.c_str(), id.c_str());
		blog(LOG_INFO, "Audio monitoring device:\n\tname: %s\n\tid: %s", name.c_str(), id.c_str());
	}
}

// The warning depends on the pair of format and colour space, so the change slots of both boxes
// call this. The format is read by its data, the colour space by its position.
void VUKBasicSettings::UpdateColorFormatWarning()
{
	QLabel *warning = advancedUi->advancedMsg2;
	const char *key = ColorFormatWarning(advancedUi->colorFormat->currentData().toString(),
					     advancedUi->colorSpace->currentIndex());
	// With no key the text is cleared and the label hidden, so an old warning can't linger.
	warning->setText(key ? LocaleString(key) : QString());
	warning->setVisible(key != nullptr);
}

void VUKBasicSettings::on_colorFormat_currentIndexChanged(int)
{
	UpdateColorFormatWarning();
}

void VUKBasicSettings::on_colorSpace_currentIndexChanged(int)
{
	UpdateColorFormatWarning();
}

void VUKBasicSettings::on_filenameFormatting_textEdited(const QString &text)
{
	QString cleaned = text;
	// Removes characters that Windows forbids in file names, so "a:b?" becomes "ab". The forward
	// slash is not in the set and stays.
	cleaned.remove(QRegularExpression(R"([<>:"\\|?*])"));
	// setText moves the cursor to the end, so it is called only when something was removed. It
	// can't call this slot again, because textEdited reports user edits and not setText.
	if (cleaned != text)
		advancedUi->filenameFormatting->setText(cleaned);
}

// The target fills the placeholder in the check box's text: plain "mp4", or "mp4" followed by a
// note when the recording format is already MP4 or MOV.
void VUKBasicSettings::UpdateAutoRemuxText(bool mp4OrMovRecording)
{
	QString target = "mp4";
	if (mp4OrMovRecording)
		target += " " + LocaleString("Basic.Settings.Advanced.AutoRemux.MP4");
	advancedUi->autoRemux->setText(LocaleString("Basic.Settings.Advanced.AutoRemux").arg(target));
}

QString VUKBasicSettings::StreamDelayMemoryText(int bitrate, int seconds)
{
	// Kilobits per second times seconds gives kilobits, and 8000 of them make a megabyte: 6000 for
	// 20 seconds is 120000 / 8000 = 15. The product is 64-bit because a high bitrate and a long
	// delay could overflow int. The division rounds down, so small results show 0.
	const int64_t megabytes = int64_t(bitrate) * seconds / 8000;
	return LocaleString("Basic.Settings.Advanced.StreamDelay.MemoryUsage").arg(megabytes);
}

void VUKBasicSettings::UpdateStreamDelayEstimate()
{
	// When no bitrate is known, the text shown before stays. The replay buffer check boxes below
	// are updated either way.
	if (const std::optional<int> bitrate = CurrentStreamBitrate())
		advancedUi->streamDelayInfo->setText(
			StreamDelayMemoryText(*bitrate, advancedUi->streamDelaySec->value()));
	UpdateAutomaticReplayBufferCheckboxes();
}
