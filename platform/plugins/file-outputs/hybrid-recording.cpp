// Hybrid MP4 and MOV recordings: the fragmenting muxer settings, and the stream copy that turns a
// finished fragmented file into an ordinary one in its place.
#include "hybrid-recording.hpp"

#include "support/media-file-writer.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A fragment ends at every keyframe and two seconds after it began at the latest: a long keyframe
// interval loses little, and the usual two-second one keeps fragments starting at keyframes. The
// moov is held back until the first fragment so that it knows each track's start.
constexpr const char *fragment_settings =
	"movflags=frag_keyframe+empty_moov+delay_moov+default_base_moof frag_duration=2000000";

std::string rewrite_error_text(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	return text;
}

struct rewrite_contexts {
	AVFormatContext *input = nullptr;
	AVFormatContext *output = nullptr;

	rewrite_contexts() = default;
	rewrite_contexts(const rewrite_contexts &) = delete;
	rewrite_contexts &operator=(const rewrite_contexts &) = delete;
	~rewrite_contexts()
	{
		avformat_close_input(&input);
		if (output) {
			avio_closep(&output->pb);
			avformat_free_context(output);
		}
	}
};

int open_rewrite(rewrite_contexts &contexts, const std::string &path, const std::string &temporary,
		 const char *format_name)
{
	int result = avformat_open_input(&contexts.input, path.c_str(), nullptr, nullptr);
	if (result < 0)
		return result;
	// Fills in what the index does not hold, such as the sound's frame size.
	result = avformat_find_stream_info(contexts.input, nullptr);
	if (result < 0)
		return result;
	result = avformat_alloc_output_context2(&contexts.output, nullptr, format_name, temporary.c_str());
	if (result < 0)
		return result;
	for (unsigned index = 0; index < contexts.input->nb_streams; index++) {
		const AVStream *from = contexts.input->streams[index];
		AVStream *to = avformat_new_stream(contexts.output, nullptr);
		if (!to)
			return AVERROR(ENOMEM);
		result = avcodec_parameters_copy(to->codecpar, from->codecpar);
		if (result < 0)
			return result;
		to->time_base = from->time_base;
	}
	result = avio_open(&contexts.output->pb, temporary.c_str(), AVIO_FLAG_WRITE);
	if (result < 0)
		return result;
	AVDictionary *options = nullptr;
	av_dict_set(&options, "movflags", "faststart", 0);
	result = avformat_write_header(contexts.output, &options);
	av_dict_free(&options);
	return result;
}

// Every packet, or the first failure: a file short of a packet must not replace the recording.
int copy_every_packet(rewrite_contexts &contexts)
{
	AVPacket *packet = av_packet_alloc();
	int result = 0;
	while ((result = av_read_frame(contexts.input, packet)) >= 0) {
		const AVStream *from = contexts.input->streams[packet->stream_index];
		const AVStream *to = contexts.output->streams[packet->stream_index];
		av_packet_rescale_ts(packet, from->time_base, to->time_base);
		packet->pos = -1;
		result = av_interleaved_write_frame(contexts.output, packet);
		if (result < 0)
			break;
	}
	av_packet_free(&packet);
	if (result == AVERROR_EOF)
		result = 0;
	if (result >= 0)
		result = av_write_trailer(contexts.output);
	if (result >= 0)
		result = avio_closep(&contexts.output->pb);
	return result;
}

// The rename may only replace the recording once the copy's bytes are on the disk.
int sync_to_disk(const std::string &path)
{
	const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return AVERROR(errno);
	const int result = ::fsync(descriptor) == 0 ? 0 : AVERROR(errno);
	::close(descriptor);
	return result;
}

} // namespace

bool muxer_settings_choose_movflags(const std::string &custom)
{
	AVDictionary *options = parse_option_words(custom);
	const bool chosen = av_dict_get(options, "movflags", nullptr, 0) != nullptr;
	av_dict_free(&options);
	return chosen;
}

std::string fragmented_muxer_settings(const std::string &custom)
{
	return custom.empty() ? fragment_settings : std::string(fragment_settings) + " " + custom;
}

bool rewrite_as_ordinary_file(const std::string &path, const char *format_name)
{
	const std::string temporary = path + ".rewrite";
	int result = 0;
	{
		rewrite_contexts contexts;
		result = open_rewrite(contexts, path, temporary, format_name);
		if (result >= 0)
			result = copy_every_packet(contexts);
	}
	if (result >= 0)
		result = sync_to_disk(temporary);
	if (result >= 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
		result = AVERROR(errno);
	if (result < 0) {
		// unlink, not remove: whatever stands in the way may be a folder that is not ours.
		::unlink(temporary.c_str());
		blog(LOG_WARNING, "Could not rewrite '%s' as an ordinary file, it stays fragmented: %s", path.c_str(),
		     rewrite_error_text(result).c_str());
		return false;
	}
	blog(LOG_INFO, "Rewrote '%s' as an ordinary file", path.c_str());
	return true;
}
