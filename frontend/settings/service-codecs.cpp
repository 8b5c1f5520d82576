// Codec lists come from the service or from the output type of its protocol; encoder lists from the
// registered encoder types.
#include "settings/service-codecs.hpp"

#include "settings/simple-video-encoders.hpp"

#include "common/locale-string.hpp"

#include <algorithm>

namespace {

constexpr uint32_t DeprecatedCaps = 0x1;
constexpr uint32_t HiddenVideoCaps = 0x8;

// A null array means no list, which accepts every codec. An array holding only its terminator
// gives an empty list, which accepts none.
AcceptedCodecs FromNullTerminated(const char **codecs)
{
	if (!codecs)
		return std::nullopt;
	std::vector<std::string> list;
	for (const char **codec = codecs; *codec; codec++)
		list.emplace_back(*codec);
	return list;
}

AcceptedCodecs FromSeparated(const char *codecs)
{
	if (!codecs)
		return std::nullopt;
	std::vector<std::string> list;
	const std::string text = codecs;
	size_t start = 0;
	while (start <= text.size()) {
		// With no separator left, the end of the text closes the last piece. For "h264;hevc" the
		// pieces start at 0 and 5, and the next start, 10, ends the loop. Empty pieces are
		// skipped.
		const size_t end = std::min(text.find(';', start), text.size());
		if (end > start)
			list.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return list;
}

std::string FirstOutputType(const std::string &protocol)
{
	std::string id;
	vuk_enum_output_types_with_protocol(protocol.c_str(), &id, [](void *data, const char *type) {
		*static_cast<std::string *>(data) = type;
		// Returning false stops the enumeration at the first type. The id stays empty when no
		// output type speaks the protocol.
		return false;
	});
	return id;
}

// The two query functions are template arguments, so video and audio share one order of lookup. A
// list from the service wins even when it is empty; only a null one moves on to the protocol.
// Without an output type for the protocol the result is no list, so every codec is accepted.
template <const char **(*serviceCodecs)(const vuk_service *), const char *(*outputCodecs)(const char *)>
AcceptedCodecs Accepted(vuk_service *service, bool customEntry, const std::string &protocol)
{
	if (service && !customEntry)
		if (AcceptedCodecs list = FromNullTerminated(serviceCodecs(service)))
			return list;
	const std::string output = FirstOutputType(protocol);
	return output.empty() ? std::nullopt : FromSeparated(outputCodecs(output.c_str()));
}

bool EncoderRegistered(const char *wanted)
{
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++)
		if (std::string(id) == wanted)
			return true;
	return false;
}

void SortByText(std::vector<EncoderEntry> &list)
{
	// The stable sort keeps entries with equal texts in the order in which the encoder types were
	// enumerated.
	std::stable_sort(list.begin(), list.end(),
			 [](const EncoderEntry &a, const EncoderEntry &b) { return a.text < b.text; });
}

} // namespace

bool CodecAccepted(const AcceptedCodecs &accepted, const char *codec)
{
	if (!accepted)
		return true;
	// A null codec is looked up as an empty name, so a list that lacks an empty entry refuses it.
	const std::string name = codec ? codec : "";
	return std::find(accepted->begin(), accepted->end(), name) != accepted->end();
}

AcceptedCodecs AcceptedVideoCodecs(vuk_service *service, bool customEntry, const std::string &protocol)
{
	return Accepted<vuk_service_get_supported_video_codecs, vuk_get_output_supported_video_codecs>(
		service, customEntry, protocol);
}

AcceptedCodecs AcceptedAudioCodecs(vuk_service *service, bool customEntry, const std::string &protocol)
{
	return Accepted<vuk_service_get_supported_audio_codecs, vuk_get_output_supported_audio_codecs>(
		service, customEntry, protocol);
}

std::string FallbackVideoEncoderId(const std::string &id)
{
	if (id == "vuk_nvenc_hevc_tex" || id == "vuk_nvenc_av1_tex" || id == "kol_hevc_nvenc" || id == "kol_av1_nvenc")
		return "vuk_nvenc_h264_tex";
	if (id == "h265_texture_amf" || id == "av1_texture_amf")
		return "h264_texture_amf";
	if (id == "com.apple.videotoolbox.videoencoder.ave.hevc")
		return "com.apple.videotoolbox.videoencoder.ave.avc";
	if (id == "vuk_qsv11_av1")
		return "vuk_qsv11";
	return "vuk_x264";
}

// An AAC encoder is answered with Opus, any other or unknown one with AAC. The AAC types are tried
// in order of preference; ffmpeg_opus and the final ffmpeg_aac are returned without checking that
// they are registered.
std::string FallbackAudioEncoderId(const std::string &id)
{
	const char *codec = vuk_get_encoder_codec(id.c_str());
	if (codec && std::string(codec) == "aac")
		return "ffmpeg_opus";
	for (const char *aac : {"CoreAudio_AAC", "libfdk_aac"})
		if (EncoderRegistered(aac))
			return aac;
	return "ffmpeg_aac";
}

// The same rule for the simple mode's names: "nvenc_hevc" gives "nvenc", while "nvenc" itself
// gives "x264".
std::string FallbackSimpleVideoEncoder(const std::string &name)
{
	if (name == "nvenc_hevc" || name == "nvenc_av1")
		return "nvenc";
	if (name == "amd_hevc" || name == "amd_av1")
		return "amd";
	if (name == "apple_hevc")
		return "apple_h264";
	if (name == "qsv_av1")
		return "qsv";
	return "x264";
}

std::string FallbackSimpleAudioCodec(const std::string &codec)
{
	return codec == "opus" ? "aac" : "opus";
}

std::string SimpleAudioEncoderId(const std::string &codec)
{
	if (codec == "opus")
		return EncoderRegistered("ffmpeg_opus") ? "ffmpeg_opus" : "";
	// Any name other than "opus" is treated as AAC. The first registered type wins, so the order
	// of this list is the order of preference.
	for (const char *aac : {"CoreAudio_AAC", "libfdk_aac", "ffmpeg_aac"})
		if (EncoderRegistered(aac))
			return aac;
	return "";
}

// The accepted codecs filter the advanced and simple lists only; the recording lists take encoders
// of any codec, because a recording does not go to the service.
StreamEncoderLists BuildStreamEncoderLists(const AcceptedCodecs &video, const AcceptedCodecs &audio, bool streamOnly)
{
	StreamEncoderLists lists;
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++) {
		const char *name = vuk_encoder_get_display_name(id);
		const EncoderEntry entry{QString::fromUtf8(name ? name : id), id};
		const char *codec = vuk_get_encoder_codec(id);
		if (vuk_get_encoder_type(id) == VUK_ENCODER_VIDEO) {
			// Skipping here keeps a deprecated or hidden video encoder out of the recording list
			// as well. Audio encoders are not checked for these flags.
			if (vuk_get_encoder_caps(id) & (DeprecatedCaps | HiddenVideoCaps))
				continue;
			if (CodecAccepted(video, codec))
				lists.advancedVideo.push_back(entry);
			if (!streamOnly)
				lists.recordingVideo.push_back(entry);
		} else if (vuk_get_encoder_type(id) == VUK_ENCODER_AUDIO) {
			if (CodecAccepted(audio, codec))
				lists.advancedAudio.push_back(entry);
			if (!streamOnly)
				lists.recordingAudio.push_back(entry);
		}
	}
	SortByText(lists.advancedVideo);
	SortByText(lists.advancedAudio);
	if (!streamOnly) {
		const EncoderEntry useStream{LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder"),
					     "none"};
		for (std::vector<EncoderEntry> *list : {&lists.recordingVideo, &lists.recordingAudio}) {
			SortByText(*list);
			// Inserted after sorting, so this entry stays first whatever its translated text is.
			list->insert(list->begin(), useStream);
		}
	}

	for (const SimpleVideoEncoder &encoder : SimpleVideoEncoders) {
		if (encoder.recordingOnly)
			continue;
		// An entry without a required type passes both checks and is listed whatever codecs are
		// accepted.
		if (encoder.requiredType && !EncoderRegistered(encoder.requiredType))
			continue;
		if (encoder.requiredType && !CodecAccepted(video, vuk_get_encoder_codec(encoder.requiredType)))
			continue;
		lists.simpleVideo.push_back({LocaleString(encoder.textKey), encoder.name});
	}
	// The codec is asked of the encoder type that would really be used, and without such a type
	// the entry is left out.
	const std::string aac = SimpleAudioEncoderId("aac");
	if (!aac.empty() && CodecAccepted(audio, vuk_get_encoder_codec(aac.c_str())))
		lists.simpleAudio.push_back({LocaleString("Basic.Settings.Output.Simple.Codec.AAC.Default"), "aac"});
	if (EncoderRegistered("ffmpeg_opus") && CodecAccepted(audio, vuk_get_encoder_codec("ffmpeg_opus")))
		lists.simpleAudio.push_back({LocaleString("Basic.Settings.Output.Simple.Codec.Opus"), "opus"});
	return lists;
}

// Compares the stored id or name, not the displayed text, which depends on the locale.
bool Listed(const std::vector<EncoderEntry> &list, const std::string &data)
{
	return std::any_of(list.begin(), list.end(), [&](const EncoderEntry &entry) { return entry.data == data; });
}
