// The settings dialog's keyboard focus order: Tab walks each page's widgets in form order and runs
// on from one page into the next, also after the Video page rebuilds its output list.
#include "settings-fixture.hpp"

#include <QStringList>

#include <vector>

namespace {

struct FocusStretch {
	const char *page;
	// Object names in Tab order; the first is where the walk starts.
	std::vector<const char *> widgets;
};

// The stretches overlap by a widget or two, so together they pin the whole chain.
const FocusStretch FocusStretches[] = {
	{"frame and General",
	 {"listWidget",
	  "scrollArea_2",
	  "language",
	  "openStatsOnStartup",
	  "hideVUKFromCapture",
	  "updateChannelBox",
	  "enableAutoUpdates",
	  "warnBeforeStreamStart",
	  "warnBeforeStreamStop",
	  "warnBeforeRecordStop",
	  "recordWhenStreaming",
	  "keepRecordStreamStops",
	  "replayWhileStreaming",
	  "keepReplayStreamStops",
	  "snappingEnabled",
	  "snapDistance",
	  "screenSnapping",
	  "sourceSnapping",
	  "centerSnapping",
	  "hideProjectorCursor",
	  "projectorAlwaysOnTop",
	  "saveProjectors",
	  "closeProjectors",
	  "systemTrayEnabled",
	  "systemTrayWhenStarted",
	  "systemTrayAlways",
	  "overflowHide",
	  "overflowAlwaysVisible",
	  "overflowSelectionHide",
	  "previewSafeAreas",
	  "previewSpacingHelpers",
	  "automaticSearch",
	  "doubleClickSwitch",
	  "studioPortraitLayout",
	  "prevProgLabelToggle",
	  "multiviewMouseSwitch",
	  "multiviewDrawNames",
	  "multiviewDrawAreas",
	  "multiviewLayout",
	  "theme"}},
	{"Appearance", {"multiviewLayout", "theme", "themeVariant", "service"}},
	{"Stream",
	 {"themeVariant", "service", "moreInfoButton", "connectAccount", "useStreamKey", "server", "customServer",
	  "key", "show", "getStreamKeyButton", "connectAccount2", "disconnectAccount", "bandwidthTestEnable", "useAuth",
	  "twitchAddonDropdown", "authUsername", "authPw", "authPwShow", "outputMode"}},
	{"Output, simple mode",
	 {"authPwShow",          "outputMode",          "simpleOutputVBitrate", "simpleOutputABitrate",
	  "simpleOutStrEncoder", "simpleOutPreset",     "simpleOutAdvanced",    "simpleOutCustom",
	  "simpleOutRecTrack1",  "simpleOutRecTrack2",  "simpleOutRecTrack3",   "simpleOutRecTrack4",
	  "simpleOutRecTrack5",  "simpleOutRecTrack6",  "simpleOutputPath",     "simpleOutputBrowse",
	  "simpleNoSpace",       "simpleOutRecQuality", "simpleOutRecFormat",   "simpleOutRecEncoder",
	  "simpleOutMuxCustom",  "simpleReplayBuf",     "simpleRBSecMax",       "simpleRBMegsMax",
	  "advOutTabs"}},
	{"Output, streaming tab",
	 {"simpleRBMegsMax", "advOutTabs", "advOutTrack1", "advOutTrack2", "advOutTrack3", "advOutTrack4",
	  "advOutTrack5", "advOutTrack6", "advOutMultiTrack1", "advOutMultiTrack2", "advOutMultiTrack3",
	  "advOutMultiTrack4", "advOutMultiTrack5", "advOutMultiTrack6", "advOutEncoder", "advOutRescaleFilter",
	  "advOutRescale", "advOutRecType"}},
	{"Output, recording tab",
	 {"advOutRescale",      "advOutRecType",          "advOutRecPath",       "advOutRecPathBrowse",
	  "advOutNoSpace",      "advOutRecFormat",        "advOutRecTrack1",     "advOutRecTrack2",
	  "advOutRecTrack3",    "advOutRecTrack4",        "advOutRecTrack5",     "advOutRecTrack6",
	  "advOutRecEncoder",   "advOutRecRescaleFilter", "advOutRecRescale",    "advOutMuxCustom",
	  "advOutSplitFile",    "advOutSplitFileType",    "advOutSplitFileTime", "advOutSplitFileSize",
	  "advOutTrack1Bitrate"}},
	{"Output, audio and replay buffer tabs",
	 {"advOutSplitFileSize", "advOutTrack1Bitrate", "advOutTrack1Name", "advOutTrack2Bitrate", "advOutTrack2Name",
	  "advOutTrack3Bitrate", "advOutTrack3Name", "advOutTrack4Bitrate", "advOutTrack4Name", "advOutTrack5Bitrate",
	  "advOutTrack5Name", "advOutTrack6Bitrate", "advOutTrack6Name", "advRBSecMax", "advRBMegsMax",
	  "scrollArea_50"}},
	{"Audio",
	 {"advRBMegsMax", "scrollArea_50", "sampleRate", "channelSetup", "desktopAudioDevice1", "desktopAudioDevice2",
	  "auxAudioDevice1", "auxAudioDevice2", "auxAudioDevice3", "auxAudioDevice4", "meterDecayRate", "peakMeterType",
	  "monitoringDevice", "disableAudioDucking", "lowLatencyBuffering", "baseResolution"}},
	{"Video",
	 {"lowLatencyBuffering", "baseResolution", "outputResolution", "downscaleFilter", "fpsType", "fpsCommon",
	  "fpsInteger", "fpsNumerator", "fpsDenominator", "scrollArea"}},
	{"Advanced",
	 {"fpsDenominator",
	  "scrollArea",
	  "processPriority",
	  "confirmOnExit",
	  "renderer",
	  "adapter",
	  "colorFormat",
	  "colorSpace",
	  "colorRange",
	  "sdrWhiteLevel",
	  "hdrNominalPeakLevel",
	  "disableOSXVSync",
	  "resetOSXVSync",
	  "filenameFormatting",
	  "overwriteIfExists",
	  "autoRemux",
	  "simpleRBPrefix",
	  "simpleRBSuffix",
	  "streamDelayEnable",
	  "streamDelaySec",
	  "streamDelayPreserve",
	  "reconnectEnable",
	  "reconnectRetryDelay",
	  "reconnectMaxRetries",
	  "bindToIP",
	  "dynBitrate",
	  "enableNewSocketLoop",
	  "enableLowLatencyMode",
	  "browserHWAccel",
	  "hotkeyFocusType",
	  "ignoreRecommended",
	  "useStreamKeyAdv"}},
	{"Hotkeys",
	 {"hotkeyFocusType", "ignoreRecommended", "useStreamKeyAdv", "hotkeyFilterSearch", "hotkeyFilterInput",
	  "hotkeyFilterReset", "hotkeyScrollArea"}},
};

// Whether Tab stops at the widget: the inner line edit of a spin box or an editable combo box and
// the bar of a tab widget (with its scroll buttons) take the focus for their outer widget, which
// is the stop.
bool IsTabStop(QWidget *widget)
{
	QWidget *taker = widget;
	while (taker->focusProxy())
		taker = taker->focusProxy();
	if (!(taker->focusPolicy() & Qt::TabFocus))
		return false;
	if (taker != widget && taker->isAncestorOf(widget))
		return false;
	for (QWidget *inner = widget; inner->parentWidget(); inner = inner->parentWidget())
		if (inner->parentWidget()->focusProxy() == inner)
			return false;
	return true;
}

class SettingsFocusOrder : public SettingsTest {
      protected:
	// The object names of the tab stops from `start` on, `count` of them; the pages stay hidden,
	// so the walk follows the chain rather than what Tab could reach on the shown page.
	QStringList TabStopsFrom(QWidget *start, size_t count)
	{
		QStringList names = {start->objectName()};
		for (QWidget *next = start->nextInFocusChain(); next != start && size_t(names.size()) < count;
		     next = next->nextInFocusChain())
			if (IsTabStop(next))
				names << next->objectName();
		return names;
	}

	// Walks every stretch; widgets this platform deletes (as the display-sync buttons of another
	// system) are not in the dialog and so not expected.
	void ExpectEveryStretch()
	{
		for (const FocusStretch &stretch : FocusStretches) {
			QStringList expected;
			for (const char *name : stretch.widgets) {
				const QList<QWidget *> found = dialog->findChildren<QWidget *>(name);
				ASSERT_LE(found.size(), 1) << name;
				if (!found.isEmpty())
					expected << name;
			}
			ASSERT_GE(expected.size(), 2) << stretch.page;
			QWidget *start = dialog->findChild<QWidget *>(expected.front());
			EXPECT_EQ(TabStopsFrom(start, size_t(expected.size())), expected) << stretch.page;
		}
	}
};

TEST_F(SettingsFocusOrder, TabWalksEveryPageInFormOrderAndOnIntoTheNext)
{
	OpenDialog();
	// The dialog deletes these itself, so the chain must close over them.
	EXPECT_EQ(dialog->findChild<QWidget *>("disableOSXVSync"), nullptr);
	EXPECT_EQ(dialog->findChild<QWidget *>("adapter"), nullptr);
	ExpectEveryStretch();
}

TEST_F(SettingsFocusOrder, ARebuiltOutputListKeepsItsPlaceOnTheVideoPage)
{
	OpenDialog();
	QWidget *before = Video().outputResolution;
	VUKBasicSettingsTestAccess::RecreateOutputResolution(*dialog);
	ASSERT_NE(Video().outputResolution, before);
	ExpectEveryStretch();
}

} // namespace
