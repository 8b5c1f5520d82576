// The recording container list shared by both output modes, and the tooltip that describes its
// current container.
#include "settings/recording-containers.hpp"

#include "common/locale-string.hpp"

#include <QComboBox>

#include <utility>

namespace {

constexpr std::pair<const char *, const char *> Containers[] = {
	{"flv", "Basic.Settings.Output.Format.FLV"},
	{"mkv", "Basic.Settings.Output.Format.MKV"},
	{"mp4", "Basic.Settings.Output.Format.MP4"},
	{"mov", "Basic.Settings.Output.Format.MOV"},
	{"hybrid_mp4", "Basic.Settings.Output.Format.hMP4"},
	{"hybrid_mov", "Basic.Settings.Output.Format.hMOV"},
	{"fragmented_mp4", "Basic.Settings.Output.Format.fMP4"},
	{"fragmented_mov", "Basic.Settings.Output.Format.fMOV"},
	{"mpegts", "Basic.Settings.Output.Format.TS"},
};

} // namespace

void AddRecordingContainers(QComboBox *box, bool withHls)
{
	for (const auto &[container, key] : Containers)
		box->addItem(LocaleString(key), container);
	if (withHls)
		box->addItem(LocaleString("Basic.Settings.Output.Format.HLS"), "hls");
}

void ShowContainerToolTip(QComboBox *box)
{
	const QString container = box->currentIndex() < 0 ? QString() : box->currentData().toString();
	const QString tip = LocaleString(("Basic.Settings.Output.Format.TT." + container).toUtf8().constData());
	// The lookup gives the key back when the locale has no text for it.
	box->setToolTip(tip.startsWith("Basic.Settings.Output") ? QString() : tip);
}
