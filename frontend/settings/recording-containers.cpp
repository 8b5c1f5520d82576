// The recording container list shared by both output modes.
#include "settings/recording-containers.hpp"

#include "dialogs/locale-string.hpp"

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
