// The active profile's encoder defaults, which depend on the encoder types this machine has.
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

#include <cstring>
#include <set>

namespace {

// Simple-mode ids and the encoder type each needs; "x264" replaces any of them that is missing.
const std::pair<const char *, const char *> simple_encoder_types[] = {
	{"qsv", "vuk_qsv11"},
	{"qsv_av1", "vuk_qsv11_av1"},
	{"nvenc", "ffmpeg_nvenc"},
	{"nvenc_av1", "ffmpeg_nvenc"},
	{"nvenc_hevc", "ffmpeg_hevc_nvenc"},
	{"amd", "h264_texture_amf"},
	{"amd_hevc", "h265_texture_amf"},
	{"amd_av1", "av1_texture_amf"},
	{"apple_h264", "com.apple.videotoolbox.videoencoder.ave.avc"},
	{"apple_hevc", "com.apple.videotoolbox.videoencoder.ave.hevc"},
};

// Asks libvuk for one index after another until it reports no further type, so the set holds the
// encoders registered at the moment of the call.
std::set<std::string> registered_encoder_types()
{
	std::set<std::string> types;
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++)
		types.insert(id);
	return types;
}

} // namespace

// Picks defaults from what is registered now, then checks the encoder values the profile holds,
// since a profile may name an encoder that this machine lacks.
void VUKBasic::SetEncoderDefaults()
{
	config_t *config = Config();
	const std::set<std::string> types = registered_encoder_types();
	const bool pre23 = config_get_bool(App()->GetUserConfig(), "General", "Pre23Defaults");
	// With ffmpeg_nvenc registered and Pre23Defaults off this gives "nvenc"; if either condition
	// fails it gives "x264".
	const char *video = types.count("ffmpeg_nvenc") && !pre23 ? "nvenc" : "x264";
	config_set_default_string(config, "SimpleOutput", "StreamEncoder", video);
	config_set_default_string(config, "SimpleOutput", "RecEncoder", video);

	// The first registered type wins; ffmpeg_aac is the fallback and is taken without a lookup.
	const char *aac = types.count("CoreAudio_AAC") ? "CoreAudio_AAC"
			  : types.count("libfdk_aac")  ? "libfdk_aac"
						       : "ffmpeg_aac";
	config_set_default_string(config, "AdvOut", "AudioEncoder", aac);
	config_set_default_string(config, "AdvOut", "RecAudioEncoder", aac);

	ReplaceUnavailableSimpleEncoders();
}

void VUKBasic::ReplaceUnavailableSimpleEncoders()
{
	config_t *config = Config();
	const std::set<std::string> types = registered_encoder_types();
	bool changed = false;
	for (const char *key : {"StreamEncoder", "RecEncoder"}) {
		const char *value = config_get_string(config, "SimpleOutput", key);
		if (!value)
			continue;
		for (const auto &[id, type] : simple_encoder_types) {
			// A value without a row in the table, such as "x264", is left alone. "nvenc_hevc" on a
			// machine without ffmpeg_hevc_nvenc becomes "x264".
			if (strcmp(value, id) == 0 && !types.count(type)) {
				config_set_string(config, "SimpleOutput", key, "x264");
				changed = true;
				// The value was read before the key was overwritten, so it must not be compared
				// with further rows.
				break;
			}
		}
	}
	if (changed)
		config_save_safe(config, "tmp", nullptr);
}
