// The settings dialog's keyboard focus order: one chain from the page list through the pages, in
// the order their forms lay them out.
#include "settings/vuk-basic-settings.hpp"
#include "ui_VUKBasicSettings.h"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAppearance.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsHotkeys.h"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsStream.h"
#include "ui_VUKBasicSettingsVideo.h"

namespace {

// The widget the next one in the chain follows. A tab widget hands its focus to its bar, and Qt
// would put the next widget after every widget of the tab pages that follows the bar in the
// chain, so the chain goes on from the bar itself.
QWidget *FocusLinkOf(QWidget *widget)
{
	QWidget *proxy = widget->focusProxy();
	return proxy && widget->isAncestorOf(proxy) ? proxy : widget;
}

} // namespace

void VUKBasicSettings::SetFocusOrder()
{
	Ui::VUKBasicSettingsGeneral &g = *generalUi;
	Ui::VUKBasicSettingsAppearance &ap = *appearanceUi;
	Ui::VUKBasicSettingsStream &s = *streamUi;
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	Ui::VUKBasicSettingsAudio &au = *audioUi;
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	Ui::VUKBasicSettingsAdvanced &ad = *advancedUi;
	Ui::VUKBasicSettingsHotkeys &h = *hotkeysUi;

	QWidget *const chain[] = {
		ui->listWidget,
		// General and Appearance
		g.scrollArea_2, g.language, g.openStatsOnStartup, g.hideVUKFromCapture, g.updateChannelBox,
		g.enableAutoUpdates, g.warnBeforeStreamStart, g.warnBeforeStreamStop, g.warnBeforeRecordStop,
		g.recordWhenStreaming, g.keepRecordStreamStops, g.replayWhileStreaming, g.keepReplayStreamStops,
		g.snappingEnabled, g.snapDistance, g.screenSnapping, g.sourceSnapping, g.centerSnapping,
		g.hideProjectorCursor, g.projectorAlwaysOnTop, g.saveProjectors, g.closeProjectors, g.systemTrayEnabled,
		g.systemTrayWhenStarted, g.systemTrayAlways, g.overflowHide, g.overflowAlwaysVisible,
		g.overflowSelectionHide, g.previewSafeAreas, g.previewSpacingHelpers, g.automaticSearch,
		g.doubleClickSwitch, g.studioPortraitLayout, g.prevProgLabelToggle, g.multiviewMouseSwitch,
		g.multiviewDrawNames, g.multiviewDrawAreas, g.multiviewLayout, ap.theme, ap.themeVariant,
		// Stream
		s.service, s.moreInfoButton, s.connectAccount, s.useStreamKey, s.server, s.customServer, s.key, s.show,
		s.getStreamKeyButton, s.connectAccount2, s.disconnectAccount, s.bandwidthTestEnable, s.useAuth,
		s.twitchAddonDropdown, s.authUsername, s.authPw, s.authPwShow,
		// Output, simple mode
		o.outputMode, o.simpleOutputVBitrate, o.simpleOutputABitrate, o.simpleOutStrEncoder, o.simpleOutPreset,
		o.simpleOutAdvanced, o.simpleOutCustom, o.simpleOutRecTrack1, o.simpleOutRecTrack2,
		o.simpleOutRecTrack3, o.simpleOutRecTrack4, o.simpleOutRecTrack5, o.simpleOutRecTrack6,
		o.simpleOutputPath, o.simpleOutputBrowse, o.simpleNoSpace, o.simpleOutRecQuality, o.simpleOutRecFormat,
		o.simpleOutRecEncoder, o.simpleOutMuxCustom, o.simpleReplayBuf, o.simpleRBSecMax, o.simpleRBMegsMax,
		// Output, advanced mode: streaming, recording, audio and replay buffer tabs
		a.advOutTabs, a.advOutTrack1, a.advOutTrack2, a.advOutTrack3, a.advOutTrack4, a.advOutTrack5,
		a.advOutTrack6, a.advOutMultiTrack1, a.advOutMultiTrack2, a.advOutMultiTrack3, a.advOutMultiTrack4,
		a.advOutMultiTrack5, a.advOutMultiTrack6, a.advOutEncoder, a.advOutRescaleFilter, a.advOutRescale,
		a.advOutRecType, a.advOutRecPath, a.advOutRecPathBrowse, a.advOutNoSpace, a.advOutRecFormat,
		a.advOutRecTrack1, a.advOutRecTrack2, a.advOutRecTrack3, a.advOutRecTrack4, a.advOutRecTrack5,
		a.advOutRecTrack6, a.advOutRecEncoder, a.advOutRecRescaleFilter, a.advOutRecRescale, a.advOutMuxCustom,
		a.advOutSplitFile, a.advOutSplitFileType, a.advOutSplitFileTime, a.advOutSplitFileSize,
		a.advOutTrack1Bitrate, a.advOutTrack1Name, a.advOutTrack2Bitrate, a.advOutTrack2Name,
		a.advOutTrack3Bitrate, a.advOutTrack3Name, a.advOutTrack4Bitrate, a.advOutTrack4Name,
		a.advOutTrack5Bitrate, a.advOutTrack5Name, a.advOutTrack6Bitrate, a.advOutTrack6Name, a.advRBSecMax,
		a.advRBMegsMax,
		// Audio and Video
		au.scrollArea_50, au.sampleRate, au.channelSetup, au.desktopAudioDevice1, au.desktopAudioDevice2,
		au.auxAudioDevice1, au.auxAudioDevice2, au.auxAudioDevice3, au.auxAudioDevice4, au.meterDecayRate,
		au.peakMeterType, au.monitoringDevice, au.disableAudioDucking, au.lowLatencyBuffering, v.baseResolution,
		v.outputResolution, v.downscaleFilter, v.fpsType, v.fpsCommon, v.fpsInteger, v.fpsNumerator,
		v.fpsDenominator,
		// Advanced, then two of the Stream page's advanced options, then Hotkeys
		ad.scrollArea, ad.processPriority, ad.confirmOnExit, ad.renderer, ad.adapter, ad.colorFormat,
		ad.colorSpace, ad.colorRange, ad.sdrWhiteLevel, ad.hdrNominalPeakLevel, ad.disableOSXVSync,
		ad.resetOSXVSync, ad.filenameFormatting, ad.overwriteIfExists, ad.autoRemux, ad.simpleRBPrefix,
		ad.simpleRBSuffix, ad.streamDelayEnable, ad.streamDelaySec, ad.streamDelayPreserve, ad.reconnectEnable,
		ad.reconnectRetryDelay, ad.reconnectMaxRetries, ad.bindToIP, ad.dynBitrate, ad.enableNewSocketLoop,
		ad.enableLowLatencyMode, ad.browserHWAccel, ad.hotkeyFocusType, s.ignoreRecommended, s.useStreamKeyAdv,
		h.hotkeyFilterSearch, h.hotkeyFilterInput, h.hotkeyFilterReset, h.hotkeyScrollArea};

	// Widgets this platform goes without were deleted and left null; the chain closes over them.
	QWidget *previous = nullptr;
	for (QWidget *widget : chain) {
		if (!widget)
			continue;
		if (previous)
			setTabOrder(FocusLinkOf(previous), widget);
		previous = widget;
	}
}
