// The Advanced page's lists: process priorities, hotkey focus, colour formats, spaces and ranges,
// monitoring devices, the network options of the stream output and the renderers.
#include "settings/vuk-basic-settings.hpp"

#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsOutput.h"

#include "libvuk/util/audio-monitoring.h"
#include "libvuk/vuk.h"

#include <memory>
#include <string>

namespace {

// Each entry shows the text of its key and stores its value.
struct ListEntry {
	const char *key;
	const char *value;
};

// Qt turns each C string value into a QString inside the item's data, so the later findData calls
// with a QString match it. Entries are appended without clearing the box, so filling the same box
// twice would list them twice.
void AddEntries(QComboBox *box, std::initializer_list<ListEntry> entries)
{
	for (const ListEntry &entry : entries)
		box->addItem(LocaleString(entry.key), entry.value);
}

// Items of a list property, by their names, storing their strings.
void AddPropertyItems(QComboBox *box, vuk_properties *props, const char *name)
{
	// Null properties are treated like a missing list: the box stays empty, which FillNetworkLists
	// then tests through its count.
	vuk_property *list = props ? vuk_properties_get(props, name) : nullptr;
	if (!list)
		return;
	const size_t count = vuk_property_list_item_count(list);
	for (size_t index = 0; index < count; index++)
		box->addItem(QString::fromUtf8(vuk_property_list_item_name(list, index)),
			     QString::fromUtf8(vuk_property_list_item_string(list, index)));
}

} // namespace

// Fills the page's lists and removes widgets that have no use here. It has to run before
// LoadAdvancedSettings, because SelectData can only select entries that already exist and the
// process priority falls back to the entry storing "Normal".
void VUKBasicSettings::InitAdvancedPage()
{
	Ui::VUKBasicSettingsAdvanced &a = *advancedUi;
	AddEntries(a.hotkeyFocusType,
		   {{"Basic.Settings.Advanced.Hotkeys.NeverDisableHotkeys", "NeverDisableHotkeys"},
		    {"Basic.Settings.Advanced.Hotkeys.DisableHotkeysInFocus", "DisableHotkeysInFocus"},
		    {"Basic.Settings.Advanced.Hotkeys.DisableHotkeysOutOfFocus", "DisableHotkeysOutOfFocus"}});
	// Without monitoring support both widgets go. Their pointers are nulled because
	// FillAudioMonitoringDevices, LoadAdvancedSettings and SaveAdvancedSettings test
	// monitoringDevice before using it; a dangling pointer would pass those tests.
	if (!vuk_audio_monitoring_available()) {
		delete audioUi->monitoringDeviceLabel;
		audioUi->monitoringDeviceLabel = nullptr;
		delete audioUi->monitoringDevice;
		audioUi->monitoringDevice = nullptr;
	}
	AddEntries(a.processPriority, {{"Basic.Settings.Advanced.General.ProcessPriority.High", "High"},
				       {"Basic.Settings.Advanced.General.ProcessPriority.AboveNormal", "AboveNormal"},
				       {"Basic.Settings.Advanced.General.ProcessPriority.Normal", "Normal"},
				       {"Basic.Settings.Advanced.General.ProcessPriority.BelowNormal", "BelowNormal"},
				       {"Basic.Settings.Advanced.General.ProcessPriority.Idle", "Idle"}});
	// The display's vertical sync belongs to another platform's compositor.
	delete a.disableOSXVSync;
	// Deleting a widget leaves the pointer in the generated struct untouched, so it is cleared by
	// hand.
	a.disableOSXVSync = nullptr;
	delete a.resetOSXVSync;
	a.resetOSXVSync = nullptr;

	LoadColorRanges();
	LoadColorSpaces();
	LoadColorFormats();
	// Must follow the removal of the monitoring widgets above, since it relies on the pointer
	// being null when there is no list to fill.
	FillAudioMonitoringDevices();
	FillNetworkLists();
	a.streamDelayEnable->setAccessibleName(LocaleString("Basic.Settings.Advanced.StreamDelay"));
	a.reconnectEnable->setAccessibleName(LocaleString("Basic.Settings.Output.Reconnect"));
	// The Output page's recording checks add the MP4 note when the format needs it.
	UpdateAutoRemuxText(false);
	using Self = VUKBasicSettings;
	// The estimate is the bitrate times the delay, so it is recomputed when either side changes:
	// the delay here, the bitrates in the connections below.
	connect(a.streamDelaySec, &QSpinBox::valueChanged, this, &Self::UpdateStreamDelayEstimate);
	// The estimate follows the stream's bitrates in both output modes.
	const Ui::VUKBasicSettingsOutput &o = *outputUi;
	connect(o.outputMode, &QComboBox::currentIndexChanged, this, &Self::UpdateStreamDelayEstimate);
	connect(o.simpleOutputVBitrate, &QSpinBox::valueChanged, this, &Self::UpdateStreamDelayEstimate);
	connect(o.simpleOutputABitrate, &QComboBox::currentIndexChanged, this, &Self::UpdateStreamDelayEstimate);
	// Any of the track boxes can affect the stream's bitrate, so each one is connected.
	for (QComboBox *box : AdvOutTrackBitrateBoxes())
		connect(box, &QComboBox::currentIndexChanged, this, &Self::UpdateStreamDelayEstimate);
}

void VUKBasicSettings::LoadColorRanges()
{
	AddEntries(advancedUi->colorRange, {{"Basic.Settings.Advanced.Video.ColorRange.Partial", "Partial"},
					    {"Basic.Settings.Advanced.Video.ColorRange.Full", "Full"}});
}

// The order of the entries matters: HdrColorSpace recognises 2100PQ and 2100HLG by their
// positions, 3 and 4. An entry inserted before them would shift those positions and give the wrong
// colour format warnings.
void VUKBasicSettings::LoadColorSpaces()
{
	AddEntries(advancedUi->colorSpace, {{"Basic.Settings.Advanced.Video.ColorSpace.sRGB", "sRGB"},
					    {"Basic.Settings.Advanced.Video.ColorSpace.709", "709"},
					    {"Basic.Settings.Advanced.Video.ColorSpace.601", "601"},
					    {"Basic.Settings.Advanced.Video.ColorSpace.2100PQ", "2100PQ"},
					    {"Basic.Settings.Advanced.Video.ColorSpace.2100HLG", "2100HLG"}});
}

// ColorFormatWarning compares the stored values, not the shown texts or positions, so entries may
// move but a changed value needs a matching change there. The last entry differs between its two
// halves: the text key ends in BGRA while the stored value is RGB.
void VUKBasicSettings::LoadColorFormats()
{
	AddEntries(advancedUi->colorFormat, {{"Basic.Settings.Advanced.Video.ColorFormat.NV12", "NV12"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.I420", "I420"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.I444", "I444"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.P010", "P010"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.I010", "I010"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.P216", "P216"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.P416", "P416"},
					     {"Basic.Settings.Advanced.Video.ColorFormat.BGRA", "RGB"}});
}

void VUKBasicSettings::FillAudioMonitoringDevices()
{
	// Null once InitAdvancedPage has removed the box for lack of monitoring support.
	QComboBox *devices = audioUi->monitoringDevice;
	if (!devices)
		return;
	devices->addItem(LocaleString("Basic.Settings.Advanced.Audio.MonitoringDevice.Default"), "default");
	// The callback captures nothing so that it can be passed as a plain function pointer; the
	// combo box reaches it through the param argument instead.
	auto addDevice = [](void *param, const char *name, const char *id) {
		static_cast<QComboBox *>(param)->addItem(QString::fromUtf8(name), QString::fromUtf8(id));
		return true;
	};
	vuk_enum_audio_monitoring_devices(addDevice, devices);
}

void VUKBasicSettings::FillNetworkLists()
{
	// The properties are destroyed when the function returns. The lists stay valid because
	// AddPropertyItems copies names and strings into QStrings.
	std::unique_ptr<vuk_properties, decltype(&vuk_properties_destroy)> props(
		vuk_get_output_properties("rtmp_output"), vuk_properties_destroy);
	AddPropertyItems(advancedUi->bindToIP, props.get(), "bind_ip");
	AddPropertyItems(advancedUi->ipFamily, props.get(), "ip_family");
	// Without the stream output there is nothing to bind but the system's own choice.
	if (advancedUi->bindToIP->count() == 0)
		advancedUi->bindToIP->addItem(LocaleString("Basic.Settings.Advanced.Network.BindToIP.Default"),
					      "default");
}

// LoadAdvancedSettings calls this on each load, so it has to give the same result when repeated:
// the box is cleared before it is filled, and the adapter widgets are deleted once.
void VUKBasicSettings::LoadRendererList()
{
	Ui::VUKBasicSettingsAdvanced &a = *advancedUi;
	const char *stored = config_get_string(App()->GetAppConfig(), "Video", "Renderer");
	// A std::string must not be built from a null pointer, so a missing value becomes an empty
	// string, which matches no entry below.
	const std::string renderer = stored ? stored : "";
	a.renderer->clear();
	a.renderer->addItem("Direct3D 11", "Direct3D 11");
	// OpenGL is also listed when it is the stored choice, even if the startup option is off.
	// Otherwise the page would show Direct3D 11 for a profile that uses OpenGL.
	if (startupOptions.allowOpenGL || renderer == "OpenGL")
		a.renderer->addItem("OpenGL", "OpenGL");
	const int index = a.renderer->findData(QString::fromStdString(renderer));
	// An unknown or empty renderer gives index -1 and shows the first entry, Direct3D 11.
	a.renderer->setCurrentIndex(index >= 0 ? index : 0);

	// Adapters are not offered: the renderer picks its own.
	delete a.adapter;
	// Nulling the pointer makes the delete on the next load a harmless delete of null.
	a.adapter = nullptr;
	delete a.adapterLabel;
	a.adapterLabel = nullptr;
}

void VUKBasicSettings::UpdateRtmpOnlyOptions()
{
	// This is a substring test, so "RTMPS" counts as RTMP too.
	const bool isRtmp = protocol.contains("RTMP");
	Ui::VUKBasicSettingsAdvanced &a = *advancedUi;
	// The notice and the options are opposites: exactly one of the two groups is set visible for a
	// given protocol.
	a.advNetworkDisabled->setVisible(!isRtmp);
	for (QWidget *widget :
	     std::initializer_list<QWidget *>{a.bindToIPLabel, a.bindToIP, a.dynBitrate, a.ipFamilyLabel, a.ipFamily,
					      a.enableNewSocketLoop, a.enableLowLatencyMode})
		widget->setVisible(isRtmp);
}
