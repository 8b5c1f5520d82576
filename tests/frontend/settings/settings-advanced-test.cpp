// The Advanced page: its form, the stored values it shows, what it writes to which file, the
// renderer list, the restart notice and request, the colour warnings, the file-name format, the
// stream delay estimate, the kept bind address and monitoring device, and the process priority.
#include "settings-fixture.hpp"

#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"

#include "libvuk/util/audio-monitoring.h"
#include "libvuk/vuk.h"

#include <QStandardItemModel>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>

namespace {

// Drives the Advanced page through a settings dialog and compares its widgets with three configs:
// Global() for the application, and the fixture's User() and Profile(). A typical test seeds keys,
// calls OpenDialog, changes widgets, presses Apply or closes, and reads the keys back. Advanced()
// dereferences the current dialog, so a reference taken from it dies with dialog.reset() and has
// to be fetched again after reopening. startupOptions lives outside the dialog, so a test that
// changes its OpenGL permission restores it.
class AdvancedPage : public SettingsTest {
      protected:
	Ui::VUKBasicSettingsAdvanced &Advanced() { return VUKBasicSettingsTestAccess::Advanced(*dialog); }
	config_t *Global() const { return app->GetAppConfig(); }

	// Collects the item data rather than the visible texts, so the comparisons do not depend on
	// the language. The order is that of the list, which lets a test check the position of an
	// entry as well as its presence.
	static QStringList Data(const QComboBox *box)
	{
		QStringList data;
		for (int index = 0; index < box->count(); index++)
			data << box->itemData(index).toString();
		return data;
	}

	static bool Selectable(const QComboBox *box, int index)
	{
		// An entry without any item flags can be shown as the current one but not picked by the
		// user. A model of another kind gives false as well, and the index must be an existing
		// row.
		const auto *model = qobject_cast<const QStandardItemModel *>(box->model());
		return model && model->item(index)->flags() != Qt::NoItemFlags;
	}
};

// A stream output type whose network lists the page offers.
void RegisterStreamOutputType()
{
	// Zero initialisation leaves the callbacks that are not set below as null. The type exists for
	// its property lists, so the others do as little as they can.
	vuk_output_info info = {};
	info.id = "rtmp_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	info.protocols = "RTMP;RTMPS";
	info.get_name = [](void *) { return "Stream output"; };
	// The output pointer doubles as the instance data, so nothing is allocated here and destroy
	// has nothing to free.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *) { return false; };
	info.stop = [](void *, uint64_t) {};
	info.encoded_packet = [](void *, vuk_encoder_packet *) {};
	info.get_properties = [](void *) {
		vuk_properties *props = vuk_properties_create();
		vuk_property *bind =
			vuk_properties_add_list(props, "bind_ip", "Bind", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
		vuk_property_list_add_string(bind, "Default", "default");
		vuk_property_list_add_string(bind, "lo (127.0.0.1)", "127.0.0.1");
		vuk_property *family = vuk_properties_add_list(props, "ip_family", "Family", VUK_LIST_TYPE_LIST,
							       VUK_LIST_FORMAT_STRING);
		vuk_property_list_add_string(family, "IPv4 and IPv6", "IPv4+IPv6");
		vuk_property_list_add_string(family, "IPv4 only", "IPv4");
		vuk_property_list_add_string(family, "IPv6 only", "IPv6");
		return props;
	};
	vuk_register_output(&info);
}

TEST_F(AdvancedPage, TheFormBuildsItsGroupsRangesAndLinkedBoxes)
{
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	// Selecting the row in the side list has to bring up the matching page, so the order of the
	// list and that of the stacked pages must agree.
	Frame().listWidget->setCurrentRow(VUKBasicSettings::AdvancedPage);
	EXPECT_EQ(Frame().settingsPages->currentWidget()->objectName(), "advancedPage");
	EXPECT_TRUE(Frame().settingsPages->currentWidget()->isAncestorOf(a.scrollArea));
	// Widgets that are not built here keep null pointers, so code shared between platforms must
	// check them before use.
	EXPECT_EQ(a.disableOSXVSync, nullptr);
	EXPECT_EQ(a.resetOSXVSync, nullptr);
	EXPECT_EQ(a.adapter, nullptr);
	// isHidden() reports the widget's own state, whereas isVisible() would also depend on its
	// parents being shown.
	EXPECT_TRUE(a.advancedMsg->isHidden());
	EXPECT_TRUE(a.advancedMsg2->isHidden());
	// The network options and the note that replaces them swap with the protocol: SRT shows the
	// note and hides the bind list, and RTMPS does the reverse.
	VUKBasicSettingsTestAccess::UseProtocol(*dialog, "SRT");
	EXPECT_FALSE(a.advNetworkDisabled->isHidden()) << "a protocol without the network options says so";
	EXPECT_TRUE(a.bindToIP->isHidden());
	VUKBasicSettingsTestAccess::UseProtocol(*dialog, "RTMPS");
	EXPECT_TRUE(a.advNetworkDisabled->isHidden());
	EXPECT_FALSE(a.bindToIP->isHidden());
	EXPECT_FALSE(a.advancedInfoFrame->isAncestorOf(a.scrollArea)) << "the notices stay out of the scroll area";
	EXPECT_EQ(a.advancedMsg->property("class").toString(), "text-danger");
	EXPECT_EQ(a.autoRemux->text(), LocaleString("Basic.Settings.Advanced.AutoRemux").arg("mp4"));

	struct Range {
		QSpinBox *spin;
		int minimum;
		int maximum;
	};
	const Range ranges[] = {
		{a.sdrWhiteLevel, 80, 480},     {a.hdrNominalPeakLevel, 400, 10000}, {a.streamDelaySec, 1, 1800},
		{a.reconnectRetryDelay, 1, 30}, {a.reconnectMaxRetries, 1, 10000},
	};
	// A spin box clamps what it is given, so one value below and one above the range reveal both
	// limits. For sdrWhiteLevel, 0 becomes 80 and 481 becomes 480.
	for (const Range &r : ranges) {
		r.spin->setValue(0);
		EXPECT_EQ(r.spin->value(), r.minimum) << r.spin->objectName().toStdString();
		r.spin->setValue(r.maximum + 1);
		EXPECT_EQ(r.spin->value(), r.maximum) << r.spin->objectName().toStdString();
	}

	const std::initializer_list<QWidget *> delayWidgets = {a.label_56, a.streamDelaySec, a.streamDelayInfo,
							       a.streamDelayPreserve};
	// The delay is off by default, so the first round checks the state the page was loaded with,
	// and the second checks that switching it on enables the label, the seconds, the estimate and
	// the preserve box together.
	for (bool on : {false, true}) {
		a.streamDelayEnable->setChecked(on);
		for (QWidget *widget : delayWidgets)
			EXPECT_EQ(widget->isEnabled(), on) << widget->objectName().toStdString();
	}
	// Turning the box on and then off tests the link to the low-latency box in both directions.
	for (bool on : {true, false}) {
		a.enableNewSocketLoop->setChecked(on);
		EXPECT_EQ(a.enableLowLatencyMode->isEnabled(), on);
	}
}

TEST_F(AdvancedPage, TheFieldsOfAllGroupsStartAtOneColumn)
{
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	// RTMP shows the network options; while they are hidden the layout skips them, and the
	// position of ipFamily would mean nothing.
	VUKBasicSettingsTestAccess::UseProtocol(*dialog, "RTMP");
	Frame().listWidget->setCurrentRow(VUKBasicSettings::AdvancedPage);
	// The positions are valid only once the layout has run, so pending events are delivered before
	// measuring.
	Deliver();
	QWidget *const fields[] = {a.processPriority,    a.renderer,          a.colorFormat,
				   a.filenameFormatting, a.streamDelayEnable, a.reconnectEnable,
				   a.ipFamily,           a.browserHWAccel,    a.hotkeyFocusType};
	// The fields sit in different groups, and x() would be relative to each one's own parent.
	// Mapping to widget_11, which must be an ancestor of them all, makes the columns comparable.
	const int column = a.processPriority->mapTo(a.widget_11, QPoint()).x();
	for (QWidget *field : fields)
		EXPECT_EQ(field->mapTo(a.widget_11, QPoint()).x(), column) << field->objectName().toStdString();
}

TEST_F(AdvancedPage, ShowsTheStoredValuesOrTheDefaultsWithoutMarkingAnything)
{
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	// The data of the current item is compared, not its text, because the data is what the config
	// stores and does not change with the language.
	EXPECT_EQ(a.processPriority->currentData().toString(), "Normal");
	EXPECT_TRUE(a.confirmOnExit->isChecked());
	EXPECT_EQ(a.colorFormat->currentData().toString(), "NV12");
	EXPECT_EQ(a.colorSpace->currentData().toString(), "709");
	EXPECT_EQ(a.colorRange->currentData().toString(), "Partial");
	EXPECT_EQ(a.sdrWhiteLevel->value(), 300);
	EXPECT_EQ(a.hdrNominalPeakLevel->value(), 1000);
	EXPECT_EQ(a.filenameFormatting->text(), "%CCYY-%MM-%DD %hh-%mm-%ss");
	EXPECT_EQ(a.simpleRBPrefix->text(), "Replay");
	EXPECT_FALSE(a.streamDelayEnable->isChecked());
	EXPECT_EQ(a.streamDelaySec->value(), 20);
	EXPECT_TRUE(a.streamDelayPreserve->isChecked());
	EXPECT_TRUE(a.reconnectEnable->isChecked());
	EXPECT_EQ(a.reconnectRetryDelay->value(), 2);
	EXPECT_EQ(a.reconnectMaxRetries->value(), 25);
	EXPECT_EQ(a.bindToIP->currentData().toString(), "default");
	EXPECT_TRUE(a.browserHWAccel->isChecked());
	EXPECT_EQ(a.hotkeyFocusType->currentData().toString(), "NeverDisableHotkeys");
	EXPECT_EQ(a.enableLowLatencyMode->toolTip(), LocaleString("Basic.Settings.Advanced.Network.TCPPacing.Tooltip"));
	// The first dialog goes before the keys are seeded, because the page reads them when it loads.
	// The reference a dies with it, which is why the second half uses b.
	dialog.reset();

	// Where the first half checked a default, the value seeded here differs from it, such as 203
	// against 300 for the white level and 300 against 25 for the retries. A widget that ignored
	// its key would therefore fail below.
	config_set_string(Global(), "General", "ProcessPriority", "BelowNormal");
	config_set_bool(User(), "General", "ConfirmOnExit", false);
	config_set_string(Profile(), "Video", "ColorFormat", "P010");
	config_set_string(Profile(), "Video", "ColorSpace", "2100PQ");
	config_set_string(Profile(), "Video", "ColorRange", "Full");
	config_set_uint(Profile(), "Video", "SdrWhiteLevel", 203);
	config_set_uint(Profile(), "Video", "HdrNominalPeakLevel", 4000);
	config_set_string(Profile(), "Output", "FilenameFormatting", "%hh%mm");
	config_set_bool(Profile(), "Output", "OverwriteIfExists", true);
	config_set_string(Profile(), "SimpleOutput", "RecRBPrefix", "Clip");
	config_set_string(Profile(), "SimpleOutput", "RecRBSuffix", "end");
	config_set_bool(Profile(), "Video", "AutoRemux", true);
	config_set_bool(Profile(), "Output", "DelayEnable", true);
	config_set_int(Profile(), "Output", "DelaySec", 90);
	config_set_bool(Profile(), "Output", "DelayPreserve", false);
	config_set_bool(Profile(), "Output", "Reconnect", false);
	config_set_uint(Profile(), "Output", "RetryDelay", 7);
	config_set_uint(Profile(), "Output", "MaxRetries", 300);
	config_set_bool(Profile(), "Output", "NewSocketLoopEnable", true);
	config_set_bool(Profile(), "Output", "LowLatencyEnable", true);
	config_set_bool(Profile(), "Output", "DynamicBitrate", true);
	config_set_bool(Global(), "General", "BrowserHWAccel", false);
	// The ducking box belongs to the Audio page's form although its key sits in the global config
	// beside the ones of this page.
	config_set_bool(Global(), "Audio", "DisableAudioDucking", false);
	config_set_string(User(), "General", "HotkeyFocusType", "DisableHotkeysOutOfFocus");
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &b = Advanced();
	EXPECT_EQ(b.processPriority->currentData().toString(), "BelowNormal");
	EXPECT_FALSE(b.confirmOnExit->isChecked());
	EXPECT_EQ(b.colorFormat->currentData().toString(), "P010");
	EXPECT_EQ(b.colorSpace->currentData().toString(), "2100PQ");
	EXPECT_EQ(b.colorRange->currentData().toString(), "Full");
	EXPECT_EQ(b.sdrWhiteLevel->value(), 203);
	EXPECT_EQ(b.hdrNominalPeakLevel->value(), 4000);
	EXPECT_EQ(b.filenameFormatting->text(), "%hh%mm");
	EXPECT_TRUE(b.overwriteIfExists->isChecked());
	EXPECT_EQ(b.simpleRBPrefix->text(), "Clip");
	EXPECT_EQ(b.simpleRBSuffix->text(), "end");
	EXPECT_TRUE(b.autoRemux->isChecked());
	EXPECT_TRUE(b.streamDelayEnable->isChecked());
	EXPECT_EQ(b.streamDelaySec->value(), 90);
	EXPECT_FALSE(b.streamDelayPreserve->isChecked());
	EXPECT_FALSE(b.reconnectEnable->isChecked());
	EXPECT_EQ(b.reconnectRetryDelay->value(), 7);
	EXPECT_EQ(b.reconnectMaxRetries->value(), 300);
	EXPECT_TRUE(b.enableNewSocketLoop->isChecked());
	EXPECT_TRUE(b.enableLowLatencyMode->isChecked());
	EXPECT_TRUE(b.dynBitrate->isChecked());
	EXPECT_FALSE(b.browserHWAccel->isChecked());
	EXPECT_FALSE(Audio().disableAudioDucking->isChecked());
	EXPECT_EQ(b.hotkeyFocusType->currentData().toString(), "DisableHotkeysOutOfFocus");
	// Filling widgets from the config fires the same change signals as an edit by the user, so the
	// page must not count its own loading as a change.
	EXPECT_FALSE(ApplyButton()->isEnabled());
	EXPECT_FALSE(VUKBasicSettingsTestAccess::AnyChanged(*dialog));
}

TEST_F(AdvancedPage, UnknownStoredChoicesLeaveTheListsAsTheyWere)
{
	// None of these three names is in its list. A failed lookup must not end in
	// setCurrentIndex(-1), which would leave the box empty; the default item has to stay selected.
	config_set_string(Global(), "General", "ProcessPriority", "Realtime");
	config_set_string(Profile(), "Video", "ColorFormat", "YUY2");
	config_set_string(User(), "General", "HotkeyFocusType", "Sometimes");
	OpenDialog();
	EXPECT_EQ(Advanced().processPriority->currentData().toString(), "Normal");
	EXPECT_EQ(Advanced().colorFormat->currentData().toString(), "NV12");
	EXPECT_EQ(Advanced().hotkeyFocusType->currentData().toString(), "NeverDisableHotkeys");
	// An unknown format is not added to the list, unlike an unknown bind address, which gets an
	// entry of its own.
	EXPECT_EQ(Advanced().colorFormat->count(), 8);
}

TEST_F(AdvancedPage, WritesTheChangedWidgetsToTheirFiles)
{
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	// findData() gives -1 for a missing value and would clear the box, so a format dropped from
	// the list shows up below as a missing line in the profile.
	a.colorFormat->setCurrentIndex(a.colorFormat->findData("I444"));
	a.colorSpace->setCurrentIndex(a.colorSpace->findData("sRGB"));
	a.sdrWhiteLevel->setValue(250);
	a.filenameFormatting->setText("%CCYY");
	a.simpleRBSuffix->setText("tail");
	a.overwriteIfExists->setChecked(true);
	a.streamDelayEnable->setChecked(true);
	a.streamDelaySec->setValue(45);
	a.reconnectMaxRetries->setValue(9);
	a.dynBitrate->setChecked(true);
	a.autoRemux->setChecked(true);
	a.enableNewSocketLoop->setChecked(true);
	a.confirmOnExit->setChecked(false);
	a.hotkeyFocusType->setCurrentIndex(a.hotkeyFocusType->findData("DisableHotkeysInFocus"));
	a.processPriority->setCurrentIndex(a.processPriority->findData("AboveNormal"));
	Audio().disableAudioDucking->setChecked(false);
	EXPECT_TRUE(ApplyButton()->isEnabled());
	// Values written behind the page's back show which keys the save leaves alone.
	const std::pair<const char *, const char *> untouched[] = {
		{"Video", "ColorRange"},     {"Video", "HdrNominalPeakLevel"}, {"SimpleOutput", "RecRBPrefix"},
		{"Output", "DelayPreserve"}, {"Output", "Reconnect"},          {"Output", "RetryDelay"},
		{"Output", "BindIP"},        {"Output", "LowLatencyEnable"},   {"Audio", "MonitoringDeviceId"},
	};
	for (const auto &[section, key] : untouched)
		config_set_string(Profile(), section, key, "untouched");
	// These two keys of one config end differently: the renderer box was not changed, so its key
	// must survive, while the browser key must lose this text.
	config_set_string(Global(), "Video", "Renderer", "untouched");
	config_set_string(Global(), "General", "BrowserHWAccel", "untouched");
	ClickButton(QDialogButtonBox::Apply);

	// Searching the file's text proves that the save reached the disk; reading the config object
	// would also succeed with values held only in memory.
	const std::string profile = ProfileFile();
	for (const char *line : {"ColorFormat=I444", "ColorSpace=sRGB", "SdrWhiteLevel=250", "FilenameFormatting=%CCYY",
				 "RecRBSuffix=tail", "OverwriteIfExists=true", "DelayEnable=true", "DelaySec=45",
				 "MaxRetries=9", "DynamicBitrate=true", "AutoRemux=true", "NewSocketLoopEnable=true"})
		EXPECT_NE(profile.find(line), std::string::npos) << line;
	for (const auto &[section, key] : untouched)
		EXPECT_STREQ(config_get_string(Profile(), section, key), "untouched") << key;

	const std::string user = UserFile();
	EXPECT_NE(user.find("ConfirmOnExit=false"), std::string::npos);
	EXPECT_NE(user.find("HotkeyFocusType=DisableHotkeysInFocus"), std::string::npos);
	EXPECT_STREQ(config_get_string(Global(), "General", "ProcessPriority"), "AboveNormal");
	EXPECT_FALSE(config_get_bool(Global(), "Audio", "DisableAudioDucking"));
	EXPECT_TRUE(config_get_bool(Global(), "General", "BrowserHWAccel")) << "written on every save";
	EXPECT_STREQ(config_get_string(Global(), "Video", "Renderer"), "untouched");
}

TEST_F(AdvancedPage, OffersOpenGLOnlyWhenAllowedOrAlreadyChosen)
{
	struct RendererCase {
		const char *stored;
		bool allowOpenGL;
		QStringList entries;
		QString selected;
	};
	// OpenGL is listed if it is allowed or already stored, so opening the page does not lose an
	// earlier choice. The comparison is case-sensitive: "opengl" counts as unknown, just like
	// "Vulkan", and both fall back to Direct3D 11.
	const RendererCase cases[] = {
		{"OpenGL", false, {"Direct3D 11", "OpenGL"}, "OpenGL"},
		{"Direct3D 11", false, {"Direct3D 11"}, "Direct3D 11"},
		{"Vulkan", false, {"Direct3D 11"}, "Direct3D 11"},
		{"Direct3D 11", true, {"Direct3D 11", "OpenGL"}, "Direct3D 11"},
		{"opengl", false, {"Direct3D 11"}, "Direct3D 11"},
	};
	for (const RendererCase &c : cases) {
		config_set_string(Global(), "Video", "Renderer", c.stored);
		// The permission has to be set before the dialog opens, because the list is filled while
		// the page loads.
		startupOptions.allowOpenGL = c.allowOpenGL;
		OpenDialog();
		EXPECT_EQ(Data(Advanced().renderer), c.entries) << c.stored;
		EXPECT_EQ(Advanced().renderer->currentData().toString(), c.selected) << c.stored;
		EXPECT_EQ(Advanced().adapterLabel, nullptr);
		dialog.reset();
	}
	// The options outlive this test, so a permission left on would change the renderer lists that
	// later tests see.
	startupOptions.allowOpenGL = false;
}

TEST_F(AdvancedPage, ARendererChangeKeepsItsNoticeButAsksForNoRestart)
{
	// Storing OpenGL puts both entries in the list without the permission: Direct3D 11 at index 0
	// and OpenGL at index 1.
	config_set_string(Global(), "Video", "Renderer", "OpenGL");
	OpenDialog();
	QLabel *notice = Advanced().advancedMsg;
	Advanced().renderer->setCurrentIndex(0);
	EXPECT_FALSE(notice->isHidden());
	Advanced().renderer->setCurrentIndex(1);
	EXPECT_FALSE(notice->isHidden()) << "changing back keeps the notice";
	EXPECT_EQ(notice->text(), LocaleString("Basic.Settings.ProgramRestart"));
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(startupOptions.restartRequested);
	// The box ended on its first value, so the key must still hold it after the save.
	EXPECT_STREQ(config_get_string(Global(), "Video", "Renderer"), "OpenGL");
}

TEST_F(AdvancedPage, BrowserAccelerationAsksForARestartUntilItIsBack)
{
	OpenDialog();
	// The value found at loading is the reference for the whole test, whichever default applies.
	const bool loaded = Advanced().browserHWAccel->isChecked();
	Advanced().browserHWAccel->setChecked(!loaded);
	EXPECT_FALSE(Advanced().advancedMsg->isHidden());
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(startupOptions.restartRequested);
	EXPECT_EQ(config_get_bool(Global(), "General", "BrowserHWAccel"), !loaded);
	// The first Apply already saved the opposite value, yet returning to the loaded one withdraws
	// the request. The comparison is thus with the value the page opened with, not with the last
	// one saved.
	Advanced().browserHWAccel->setChecked(loaded);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(startupOptions.restartRequested);
}

TEST_F(AdvancedPage, DiscardingOnCloseLoadsThePageAgainWithoutDoublingItsLists)
{
	// This address is not in the list, so the page adds an entry for it at index 0. That extra
	// entry is the one most easily doubled when the page loads again.
	config_set_string(Profile(), "Output", "BindIP", "127.0.0.9");
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	a.renderer->setCurrentIndex(0);
	a.reconnectMaxRetries->setValue(77);
	a.bindToIP->setCurrentIndex(1);
	// No is the answer to the question asked on closing and means that the changes are dropped.
	dialogs->answers = {QMessageBox::No};
	dialog->close();
	Deliver();
	// The dialog object survives close(), so the reference a is still valid and shows the reloaded
	// page.
	EXPECT_EQ(a.reconnectMaxRetries->value(), 25);
	EXPECT_EQ(Data(a.renderer), (QStringList{"Direct3D 11", "OpenGL"}));
	EXPECT_EQ(a.renderer->currentData().toString(), "OpenGL");
	EXPECT_EQ(Data(a.bindToIP), (QStringList{"127.0.0.9", "default"}));
	EXPECT_EQ(a.bindToIP->currentIndex(), 0);
	EXPECT_TRUE(a.advancedMsg->isHidden());
	// The config still gives the default of 25, so the discarded 77 was never written.
	EXPECT_STREQ(config_get_string(Profile(), "Output", "MaxRetries"), "25");
}

TEST_F(AdvancedPage, WarnsAboutColourFormatsThatDoNotSuitTheSpace)
{
	struct FormatCase {
		const char *format;
		const char *space;
		const char *warning;
	};
	// With 709, 601 and sRGB, NV12 passes, P010, I010 and P416 get the precise-SDR warning, and
	// I444 and RGB the general one. With the two 2100 spaces, P010 and P216 pass, I010 gets the
	// general warning, and NV12 and I420 the one for 2100.
	const FormatCase cases[] = {
		{"NV12", "709", nullptr},
		{"P010", "709", "Basic.Settings.Advanced.FormatWarningPreciseSdr"},
		{"I010", "601", "Basic.Settings.Advanced.FormatWarningPreciseSdr"},
		{"P416", "sRGB", "Basic.Settings.Advanced.FormatWarningPreciseSdr"},
		{"I444", "709", "Basic.Settings.Advanced.FormatWarning"},
		{"RGB", "sRGB", "Basic.Settings.Advanced.FormatWarning"},
		{"P010", "2100PQ", nullptr},
		{"P216", "2100HLG", nullptr},
		{"I010", "2100PQ", "Basic.Settings.Advanced.FormatWarning"},
		{"NV12", "2100HLG", "Basic.Settings.Advanced.FormatWarning2100"},
		{"I420", "2100PQ", "Basic.Settings.Advanced.FormatWarning2100"},
	};
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	// One dialog serves all cases, so a pair without a warning also proves that the previous
	// notice was removed: RGB in sRGB warns, and P010 in 2100PQ right after it must clear the
	// text.
	for (const FormatCase &c : cases) {
		a.colorFormat->setCurrentIndex(a.colorFormat->findData(c.format));
		// Between the two calls the new format is paired with the previous space, which may raise
		// a warning of its own; the checks wait until both boxes are set.
		a.colorSpace->setCurrentIndex(a.colorSpace->findData(c.space));
		const std::string where = std::string(c.format) + " in " + c.space;
		EXPECT_EQ(a.advancedMsg2->isHidden(), c.warning == nullptr) << where;
		EXPECT_EQ(a.advancedMsg2->text(), c.warning ? LocaleString(c.warning) : QString()) << where;
	}
}

TEST_F(AdvancedPage, TypedCharactersThatFileNamesRefuseAreRemovedAtOnce)
{
	OpenDialog();
	QLineEdit *format = Advanced().filenameFormatting;
	format->clear();
	// Keys are sent one at a time, so the filter runs after every character. Once the colon is
	// removed the cursor must still be at the end, or the following %mm would land in the wrong
	// place.
	QTest::keyClicks(format, "%hh:%mm");
	EXPECT_EQ(format->text(), "%hh%mm");
	format->clear();
	QTest::keyClicks(format, "a<b>c:d\"e\\f|g?h*i/j");
	EXPECT_EQ(format->text(), "abcdefghi/j");
}

TEST_F(AdvancedPage, TheStreamDelayEstimateCountsWholeMegabytes)
{
	struct DelayCase {
		int bitrate;
		int seconds;
		int megabytes;
	};
	// The units are decimal: 8000 kbit/s for 1 s is 1,000,000 bytes, exactly 1 MB, and 7999 rounds
	// down to 0. For 6160 over 20 s the result is 15.4, shown as 15. The last case multiplies to
	// 4.5 billion, which does not fit in 32 bits, so the calculation needs a wider type.
	const DelayCase cases[] = {
		{6160, 20, 15}, {8000, 1, 1}, {7999, 1, 0}, {0, 1800, 0}, {2500000, 1800, 562500},
	};
	for (const DelayCase &c : cases)
		EXPECT_EQ(VUKBasicSettings::StreamDelayMemoryText(c.bitrate, c.seconds),
			  LocaleString("Basic.Settings.Advanced.StreamDelay.MemoryUsage").arg(c.megabytes))
			<< c.bitrate << " kbit/s for " << c.seconds << " s";
}

TEST_F(AdvancedPage, AStoredBindAddressTheListLacksStaysChosen)
{
	config_set_string(Profile(), "Output", "BindIP", "127.0.0.9");
	OpenDialog();
	QComboBox *bind = Advanced().bindToIP;
	EXPECT_EQ(Data(bind), (QStringList{"127.0.0.9", "default"})) << "without the stream output, only the default";
	EXPECT_EQ(bind->currentIndex(), 0);
	// The entry only preserves what is stored; a user who moves to another address cannot pick it
	// again.
	EXPECT_FALSE(Selectable(bind, 0));
	// An unrelated change gives the page something to save, and that save must not replace the
	// stored address with the default.
	Advanced().reconnectMaxRetries->setValue(3);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(config_get_string(Profile(), "Output", "BindIP"), "127.0.0.9");
}

TEST_F(AdvancedPage, TheNetworkListsComeFromTheStreamOutput)
{
	// The type must be registered before the dialog opens, because the page asks it for the lists
	// while loading.
	RegisterStreamOutputType();
	// The last of the three families is stored, so a page that merely showed its first entry would
	// fail.
	config_set_string(Profile(), "Output", "IPFamily", "IPv6");
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	EXPECT_EQ(Data(a.bindToIP), (QStringList{"default", "127.0.0.1"}));
	EXPECT_EQ(a.bindToIP->itemText(1), "lo (127.0.0.1)");
	EXPECT_EQ(Data(a.ipFamily), (QStringList{"IPv4+IPv6", "IPv4", "IPv6"}));
	EXPECT_EQ(a.ipFamily->currentData().toString(), "IPv6");
	a.bindToIP->setCurrentIndex(1);
	a.ipFamily->setCurrentIndex(1);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(config_get_string(Profile(), "Output", "BindIP"), "127.0.0.1");
	EXPECT_STREQ(config_get_string(Profile(), "Output", "IPFamily"), "IPv4");
}

TEST_F(AdvancedPage, AMonitoringDeviceNoLongerListedStaysChosenUntilAnotherIsPicked)
{
	// The rest of the test needs a device list, which the page can offer only where monitoring is
	// supported.
	ASSERT_TRUE(vuk_audio_monitoring_available());
	config_set_string(Profile(), "Audio", "MonitoringDeviceName", "Headset");
	config_set_string(Profile(), "Audio", "MonitoringDeviceId", "headset-id");
	OpenDialog();
	QComboBox *devices = Audio().monitoringDevice;
	ASSERT_NE(devices, nullptr);
	EXPECT_EQ(devices->currentIndex(), 0);
	EXPECT_EQ(devices->currentText(), "Headset");
	EXPECT_EQ(devices->currentData().toString(), "headset-id");
	EXPECT_FALSE(Selectable(devices, 0));
	// The missing device takes index 0, which pushes the first real entry to index 1.
	const int listed = devices->findData("default");
	ASSERT_EQ(listed, 1);
	EXPECT_EQ(devices->itemText(listed), LocaleString("Basic.Settings.Advanced.Audio.MonitoringDevice.Default"));

	// Capturing starts after the page has loaded, so the messages searched below come from the
	// change and the save.
	log_capture logs;
	devices->setCurrentIndex(listed);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(config_get_string(Profile(), "Audio", "MonitoringDeviceId"), "default");
	EXPECT_EQ(QString::fromUtf8(config_get_string(Profile(), "Audio", "MonitoringDeviceName")),
		  LocaleString("Basic.Settings.Advanced.Audio.MonitoringDevice.Default"));
	const char *name = nullptr;
	const char *id = nullptr;
	// Asking the library shows that the save also switched the running audio, beyond writing the
	// two keys.
	vuk_get_audio_monitoring_device(&name, &id);
	EXPECT_STREQ(id, "default");
	const std::string line = "Audio monitoring device:\n\tname: " +
				 LocaleString("Basic.Settings.Advanced.Audio.MonitoringDevice.Default").toStdString() +
				 "\n\tid: default";
	const std::vector<std::string> info = logs.texts(LOG_INFO);
	// The whole text is compared, so the name and the id must arrive in one message with line
	// breaks inside, not in three.
	EXPECT_NE(std::find(info.begin(), info.end(), line), info.end());
}

TEST_F(AdvancedPage, ANewPriorityTakesEffectAtOnceOnlyWhileAnOutputRuns)
{
	// Process 0 means the caller, and the result is its nice value, where a higher number is a
	// lower priority. It is read first because the test may itself run with a changed priority.
	const int before = getpriority(PRIO_PROCESS, 0);
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &a = Advanced();
	a.processPriority->setCurrentIndex(a.processPriority->findData("BelowNormal"));
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before) << "nothing runs";

	auto *handler = new FakeOutputHandler(window.get());
	// The fake virtual camera is enough for the window to count an output as running.
	handler->virtualCamActive = true;
	// reset() hands the handler to the window, so the test must not delete it.
	window->outputHandler.reset(handler);
	// The priority was already saved by the first Apply. Toggling an unrelated box gives the
	// second one something to save, which shows that the priority is applied even though its own
	// box did not change again.
	a.confirmOnExit->toggle();
	// BelowNormal corresponds to a nice value of 5: starting from 0 the process ends at 5, and
	// starting from 10 it stays at 10.
	ClickButton(QDialogButtonBox::Apply);
	// Without the privilege to raise it again, a process already below that priority stays.
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), std::max(before, 5));
	// The dialog is destroyed while the window still has its handler, and the handler follows.
	dialog.reset();
	window->outputHandler.reset();
}

} // namespace
