// The remux job over libavformat: streams copied without decoding, progress every 12 packets.
#include "media-remux.h"
#include "same-file-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// Moves the packets of one input file into a new container without decoding them. Creating a job
// opens and probes the input, mirrors its streams in an output context and opens the output file;
// processing then writes the header, the packets and the trailer, and closes the file. The job
// owns both contexts and the muxer options through all of this. It starts zeroed, so
// media_remux_job_destroy can also release a job whose creation stopped halfway.
struct media_remux_job {
	int64_t in_size;
	AVFormatContext *ifmt_ctx;
	AVFormatContext *ofmt_ctx;
	AVDictionary *muxer_options;
	bool keep_every_packet;
};

namespace {

constexpr int progress_interval = 12;

// The array is taken by reference so that sizeof gives its 64 bytes rather than the size of a
// pointer. The returned text lives in the caller's buffer.
const char *error_text(int error, char (&buffer)[64])
{
	av_strerror(error, buffer, sizeof(buffer));
	return buffer;
}

void set_codec_tag(const AVOutputFormat *format, AVCodecParameters *par)
{
	// The tag copied from the input belongs to the old container and may not be valid in the new
	// one. HEVC gets hvc1 if the output format's tag table maps that tag to HEVC; otherwise 0
	// leaves the choice to the muxer.
	const unsigned int hvc1 = MKTAG('h', 'v', 'c', '1');
	if (par->codec_id == AV_CODEC_ID_HEVC && format->codec_tag &&
	    av_codec_get_id(format->codec_tag, hvc1) == AV_CODEC_ID_HEVC)
		par->codec_tag = hvc1;
	else
		par->codec_tag = 0;
}

// Five channels are 4.1 here; other counts take the default layout.
void set_channel_layout(AVCodecParameters *par)
{
	// The count has to be read first, because av_channel_layout_uninit clears the whole layout.
	const int channels = par->ch_layout.nb_channels;
	av_channel_layout_uninit(&par->ch_layout);
	if (channels == 5) {
		const AVChannelLayout four_one = AV_CHANNEL_LAYOUT_4POINT1;
		par->ch_layout = four_one;
	} else {
		av_channel_layout_default(&par->ch_layout, channels);
	}
}

bool init_output(media_remux_job *job, const char *out_filename, const char *format_name)
{
	avformat_alloc_output_context2(&job->ofmt_ctx, nullptr, format_name, out_filename);
	if (!job->ofmt_ctx) {
		blog(LOG_ERROR, "media_remux: Could not create output context");
		return false;
	}
	// Output streams are made in input order, one for one, because copy_packets uses a packet's
	// stream_index for both contexts.
	for (unsigned i = 0; i < job->ifmt_ctx->nb_streams; i++) {
		const AVStream *in_stream = job->ifmt_ctx->streams[i];
		AVStream *out_stream = avformat_new_stream(job->ofmt_ctx, nullptr);
		if (!out_stream) {
			blog(LOG_ERROR, "media_remux: Failed to allocate output stream");
			return false;
		}
		if (avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar) < 0) {
			blog(LOG_ERROR, "media_remux: Failed to copy parameters");
			return false;
		}
		av_dict_copy(&out_stream->metadata, in_stream->metadata, 0);
		set_codec_tag(job->ofmt_ctx->oformat, out_stream->codecpar);
		if (in_stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
			set_channel_layout(out_stream->codecpar);
	}

	// This is the step that truncates an existing output, so it comes after everything else that
	// can fail. Formats flagged AVFMT_NOFILE do their own I/O and get no pb.
	if (!(job->ofmt_ctx->oformat->flags & AVFMT_NOFILE) &&
	    avio_open(&job->ofmt_ctx->pb, out_filename, AVIO_FLAG_WRITE) < 0) {
		blog(LOG_ERROR, "media_remux: Failed to open output file '%s'", out_filename);
		return false;
	}
	return true;
}

// Only failed makes media_remux_job_process return false on account of the copy; a cancelled copy
// counts as a success.
enum class copy_end { finished, cancelled, failed };

copy_end copy_packets(media_remux_job *job, media_remux_progress_callback callback, void *data)
{
	AVPacket *pkt = av_packet_alloc();
	char text[64];
	int since_progress = 0;
	copy_end end = copy_end::finished;
	for (;;) {
		const int ret = av_read_frame(job->ifmt_ctx, pkt);
		if (ret < 0) {
			if (ret != AVERROR_EOF) {
				blog(LOG_ERROR, "media_remux: Error reading packet: %s", error_text(ret, text));
				end = copy_end::failed;
			}
			break;
		}

		// Without a callback the counter stays at 0. This runs before the rescaling below because
		// pkt->pos, the packet's offset in the input, is reset there. Offset 250 in a file of 1000
		// bytes reports 25 percent, and an unknown size reports 0.
		if (callback && ++since_progress == progress_interval) {
			since_progress = 0;
			const float percent =
				job->in_size ? float(double(pkt->pos) / double(job->in_size) * 100.0) : 0.0f;
			if (!callback(data, percent)) {
				av_packet_unref(pkt);
				end = copy_end::cancelled;
				break;
			}
		}

		// The output time base is read here, after the header is written, because
		// avformat_write_header may replace it with one the container supports.
		const AVStream *in_stream = job->ifmt_ctx->streams[pkt->stream_index];
		const AVStream *out_stream = job->ofmt_ctx->streams[pkt->stream_index];
		// AV_ROUND_PASS_MINMAX lets AV_NOPTS_VALUE through unchanged, so a missing timestamp stays
		// missing. From a base of 1/1000 to 1/90000, a pts of 40 becomes 3600.
		const auto rounding = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
		pkt->pts = av_rescale_q_rnd(pkt->pts, in_stream->time_base, out_stream->time_base, rounding);
		pkt->dts = av_rescale_q_rnd(pkt->dts, in_stream->time_base, out_stream->time_base, rounding);
		pkt->duration = av_rescale_q(pkt->duration, in_stream->time_base, out_stream->time_base);
		// The input offset means nothing in the new file; -1 marks the position as unknown.
		pkt->pos = -1;

		const int written = av_interleaved_write_frame(job->ofmt_ctx, pkt);
		av_packet_unref(pkt);
		if (written < 0) {
			blog(LOG_ERROR, "media_remux: Error muxing packet: %s", error_text(written, text));
			// The plain job drops a packet refused as invalid and reads on. Other errors, such as
			// a full disk, end the copy in either mode.
			if (job->keep_every_packet || (written != AVERROR_INVALIDDATA && written != AVERROR(EINVAL))) {
				end = copy_end::failed;
				break;
			}
		}
	}
	av_packet_free(&pkt);
	return end;
}

} // namespace

extern "C" {

bool media_remux_job_create(media_remux_job_t **out, const char *in_filename, const char *out_filename)
{
	return media_remux_job_create_with_options(out, in_filename, out_filename, nullptr);
}

bool media_remux_job_create_with_options(media_remux_job_t **out, const char *in_filename, const char *out_filename,
					 const struct media_remux_options *options)
{
	const media_remux_options plain = {};
	if (!options)
		options = &plain;
	if (!out)
		return false;
	*out = nullptr;
	if (!in_filename || !out_filename || !os_file_exists(in_filename))
		return false;
	// Opening the output truncates it: it must never be the recording being read.
	if (libvuk::media::paths_name_same_file(in_filename, out_filename))
		return false;

	// From here on each failure goes through media_remux_job_destroy, which relies on the zeroed
	// fields to tell what was never opened. The settings and the input are checked before
	// init_output, so a fault in them leaves an existing output file untouched.
	auto *job = static_cast<media_remux_job *>(bzalloc(sizeof(media_remux_job)));
	job->keep_every_packet = options->keep_every_packet;
	if (options->muxer_settings &&
	    av_dict_parse_string(&job->muxer_options, options->muxer_settings, "=", " ", 0) < 0) {
		blog(LOG_ERROR, "media_remux: Invalid muxer settings '%s'", options->muxer_settings);
		media_remux_job_destroy(job);
		return false;
	}
	job->in_size = os_get_file_size(in_filename);
	// A size of 0 stands for unknown and also keeps copy_packets from dividing by it.
	if (job->in_size < 0)
		job->in_size = 0;

	if (avformat_open_input(&job->ifmt_ctx, in_filename, nullptr, nullptr) < 0) {
		blog(LOG_ERROR, "media_remux: Could not open input file '%s'", in_filename);
		media_remux_job_destroy(job);
		return false;
	}
	if (avformat_find_stream_info(job->ifmt_ctx, nullptr) < 0) {
		blog(LOG_ERROR, "media_remux: Failed to retrieve input stream information");
		media_remux_job_destroy(job);
		return false;
	}
	if (!init_output(job, out_filename, options->format_name)) {
		media_remux_job_destroy(job);
		return false;
	}
	*out = job;
	return true;
}

bool media_remux_job_process(media_remux_job_t *job, media_remux_progress_callback callback, void *data)
{
	if (!job)
		return false;
	char text[64];
	// The call takes the options it recognises and leaves the rest in muxer_options, which the job
	// still owns.
	const int header = avformat_write_header(job->ofmt_ctx, &job->muxer_options);
	if (header < 0) {
		blog(LOG_ERROR, "media_remux: Error opening output file: %s", error_text(header, text));
		return false;
	}
	if (callback)
		callback(data, 0.0f);

	bool success = copy_packets(job, callback, data) != copy_end::failed;

	// The trailer is written even after a cancelled or failed copy, as it also flushes packets
	// held back for interleaving. It needs pb open, so it precedes the close.
	const int trailer = av_write_trailer(job->ofmt_ctx);
	if (trailer < 0) {
		blog(LOG_ERROR, "media_remux: av_write_trailer: %s", error_text(trailer, text));
		success = false;
	}
	// The last buffered bytes reach the file only here: a failure to write them is a failed copy.
	if (!(job->ofmt_ctx->oformat->flags & AVFMT_NOFILE)) {
		const int closed = avio_closep(&job->ofmt_ctx->pb);
		if (closed < 0) {
			blog(LOG_ERROR, "media_remux: Error closing output file: %s", error_text(closed, text));
			success = false;
		}
	}
	// This arrives after a cancelled or failed copy too, so the return value, not 100 percent,
	// tells the outcome.
	if (callback)
		callback(data, 100.0f);
	return success;
}

void media_remux_job_destroy(media_remux_job_t *job)
{
	if (!job)
		return;
	avformat_close_input(&job->ifmt_ctx);
	// After media_remux_job_process has closed the file, pb is null and this does nothing; it
	// matters for a job that was never processed or whose header failed.
	if (job->ofmt_ctx && !(job->ofmt_ctx->oformat->flags & AVFMT_NOFILE))
		avio_closep(&job->ofmt_ctx->pb);
	avformat_free_context(job->ofmt_ctx);
	av_dict_free(&job->muxer_options);
	bfree(job);
}

} // extern "C"
