// The MoQ output: a session per run that publishes the output's broadcast, data capture from the
// session's set-up on, the media tracks made on the first packet and the broadcast announced after
// the first picture, and every packet written with its timestamp in microseconds.
#include "module/moq-output.hpp"

#include "module/moq-entries.hpp"
#include "module/packet-timestamp.hpp"
#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-service.h"
#include "libvuk/util/base.h"
#include "libvuk/util/url-for-log.h"

#include <chrono>
#include <cstring>

namespace vuk_moq {
namespace {

int64_t steady_now_ns()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

const char *text_or_empty(const char *text)
{
	return text ? text : "";
}

// The importer's name for the encoder's codec.
const char *video_format(const char *codec)
{
	if (std::strcmp(codec, "h264") == 0)
		return "avc3";
	if (std::strcmp(codec, "hevc") == 0)
		return "hev1";
	return codec;
}

// Session and media ids: 0 marks none, a negative failure code stays as it is.
void close_if_made(int32_t &id, int32_t (*close)(int32_t))
{
	if (id <= 0)
		return;
	close(id);
	id = 0;
}

} // namespace

MoqOutput::MoqOutput(vuk_output *output)
    : output_(output), context_(std::make_shared<CallbackContext<MoqOutput>>(this)), origin_(moq().origin_create()),
      broadcast_(moq().broadcast_create())
{
}

const char *MoqOutput::get_name(void *)
{
	return "MoQ Output";
}

void *MoqOutput::create(vuk_data *, vuk_output *output)
{
	return std::make_unique<MoqOutput>(output).release();
}

void MoqOutput::destroy(void *data)
{
	if (!data)
		return;
	std::unique_ptr<MoqOutput> self(static_cast<MoqOutput *>(data));
	// First, so that a session callback still in flight finds nothing to write to.
	self->context_->clear();
	const MoqEntries &entries = moq();
	entries.broadcast_close(self->broadcast_);
	entries.origin_close(self->origin_);
	if (self->session_ > 0)
		entries.session_close(self->session_);
	if (self->video_media_ > 0)
		entries.media_close(self->video_media_);
	if (self->audio_media_ > 0)
		entries.media_close(self->audio_media_);
	vuk_output_signal_stop(self->output_, VUK_OUTPUT_SUCCESS);
}

bool MoqOutput::start(void *data)
{
	return static_cast<MoqOutput *>(data)->start_run();
}

bool MoqOutput::start_run()
{
	vuk_service *service = vuk_output_get_service(output_);
	if (!service) {
		blog(LOG_ERROR, "[vuk-moq] Failed to get service from output");
		vuk_output_signal_stop(output_, VUK_OUTPUT_ERROR);
		return false;
	}
	if (!vuk_output_can_begin_data_capture(output_, 0)) {
		blog(LOG_ERROR, "[vuk-moq] Cannot begin data capture");
		return false;
	}
	if (!vuk_output_initialize_encoders(output_, 0)) {
		blog(LOG_ERROR, "[vuk-moq] Failed to initialize encoders");
		return false;
	}
	const std::string server_url = text_or_empty(vuk_service_get_connect_info(service, 0));
	if (server_url.empty()) {
		blog(LOG_ERROR, "[vuk-moq] Server URL is empty");
		vuk_output_signal_stop(output_, VUK_OUTPUT_BAD_PATH);
		return false;
	}
	const std::string path = text_or_empty(vuk_service_get_connect_info(service, 2));
	if (!vuk_output_get_video_encoder2(output_, 0)) {
		blog(LOG_ERROR, "[vuk-moq] Failed to get video encoder");
		return false;
	}
	int32_t refused = 0;
	{
		// Held over the connect, so that the session's first callback finds its id stored.
		std::lock_guard guard(mutex_);
		server_url_ = server_url;
		path_ = path;
		const MoqEntries &entries = moq();
		// A new path takes a new origin, so that a session announces only the broadcast's path.
		if (published_path_ && *published_path_ != path_) {
			entries.origin_close(origin_);
			origin_ = entries.origin_create();
			published_path_.reset();
		}
		blog(LOG_INFO, "[vuk-moq] Connecting to MoQ server: %s", url_text_for_log(server_url_).c_str());
		connect_start_ = steady_now_ns();
		session_ = start_with_ticket(context_, ++start_count_, [&](void *user) {
			return entries.session_connect(server_url_.data(), server_url_.size(), origin_, 0,
						       on_session_status, user);
		});
		if (session_ < 0) {
			blog(LOG_ERROR, "[vuk-moq] Failed to initialize MoQ server: %d", session_);
			refused = session_;
			session_ = 0;
		} else {
			blog(LOG_INFO, "[vuk-moq] Publishing broadcast: %s", path_.c_str());
			started_ = true;
			capturing_ = false;
		}
	}
	if (!started_) {
		// A URL the library cannot read is the user's to correct, not a server that is down.
		const bool bad_url = refused == MOQ_ERROR_URL || refused == MOQ_ERROR_UTF8;
		vuk_output_signal_stop(output_, bad_url ? VUK_OUTPUT_BAD_PATH : VUK_OUTPUT_CONNECT_FAILED);
		return false;
	}
	// Data capture begins once the session is up: an attempt whose session never comes up is a
	// failed one, and the core's reconnect cycle counts it so.
	return true;
}

void MoqOutput::publish_once(const std::string &path)
{
	// The broadcast stays in the origin across runs: published again, it would be announced to
	// the session a second time.
	if (published_path_ == path)
		return;
	const int32_t published = moq().origin_publish(origin_, path.data(), path.size(), broadcast_);
	if (published < 0)
		blog(LOG_ERROR, "[vuk-moq] Failed to publish broadcast to session: %d", published);
	else
		published_path_ = path;
}

void MoqOutput::close_run()
{
	std::lock_guard guard(mutex_);
	started_ = false;
	capturing_ = false;
	const MoqEntries &entries = moq();
	close_if_made(session_, entries.session_close);
	close_if_made(video_media_, entries.media_close);
	close_if_made(audio_media_, entries.media_close);
}

void MoqOutput::stop(void *data, uint64_t)
{
	auto *self = static_cast<MoqOutput *>(data);
	self->close_run();
	vuk_output_signal_stop(self->output_, VUK_OUTPUT_SUCCESS);
}

void MoqOutput::encoded_packet(void *data, vuk_encoder_packet *packet)
{
	auto *self = static_cast<MoqOutput *>(data);
	if (!packet) {
		self->close_run();
		vuk_output_signal_stop(self->output_, VUK_OUTPUT_ENCODE_ERROR);
		return;
	}
	if (packet->type == VUK_ENCODER_VIDEO)
		self->write(Kind::Video, packet);
	else if (packet->type == VUK_ENCODER_AUDIO)
		self->write(Kind::Audio, packet);
}

int32_t MoqOutput::media_for(Kind kind)
{
	const bool video = kind == Kind::Video;
	int32_t &media = video ? video_media_ : audio_media_;
	if (media != 0)
		return media;
	vuk_encoder *encoder = video ? vuk_output_get_video_encoder(output_) : vuk_output_get_audio_encoder(output_, 0);
	if (!encoder) {
		blog(LOG_ERROR,
		     video ? "[vuk-moq] Failed to get video encoder" : "[vuk-moq] Failed to get audio encoder");
		return 0;
	}
	uint8_t *extra_data = nullptr;
	size_t extra_size = 0;
	if (!vuk_encoder_get_extra_data(encoder, &extra_data, &extra_size)) {
		blog(LOG_WARNING, "[vuk-moq] Failed to get extra data");
		extra_data = nullptr;
		extra_size = 0;
	}
	const char *codec = text_or_empty(vuk_encoder_get_codec(encoder));
	const char *format = video ? video_format(codec) : codec;
	media = moq().media_create(broadcast_, format, std::strlen(format), extra_data, extra_size);
	if (media < 0)
		blog(LOG_ERROR,
		     video ? "[vuk-moq] Failed to initialize video track: %d"
			   : "[vuk-moq] Failed to initialize audio track: %d",
		     media);
	else
		blog(LOG_INFO, video ? "[vuk-moq] Video track initialized successfully"
				     : "[vuk-moq] Audio track initialized successfully");
	return media;
}

void MoqOutput::write(Kind kind, vuk_encoder_packet *packet)
{
	const bool video = kind == Kind::Video;
	std::lock_guard guard(mutex_);
	// Packets still on their way after stop would make new tracks from encoders being shut down.
	if (!started_)
		return;
	// Every track is made before anything is written, and the broadcast announced only once its
	// picture is in the catalog: a subscriber that reads the first catalog it is given finds the
	// video and the sound there, not an empty or a sound-only catalog and a black picture.
	if (media_for(Kind::Video) <= 0)
		return;
	if (vuk_output_get_audio_encoder(output_, 0))
		media_for(Kind::Audio);
	const int32_t media = video ? video_media_ : audio_media_;
	if (media <= 0)
		return;
	if (packet->timebase_num <= 0 || packet->timebase_den <= 0) {
		blog(LOG_WARNING,
		     video ? "[vuk-moq] Dropping video frame with invalid time base: %d/%d"
			   : "[vuk-moq] Dropping audio frame with invalid time base: %d/%d",
		     packet->timebase_num, packet->timebase_den);
		return;
	}
	const std::optional<uint64_t> timestamp_us =
		packet_timestamp_us(packet->pts, packet->timebase_num, packet->timebase_den);
	if (!timestamp_us) {
		blog(LOG_WARNING,
		     video ? "[vuk-moq] Dropping video frame with negative PTS: %lld"
			   : "[vuk-moq] Dropping audio frame with negative PTS: %lld",
		     static_cast<long long>(packet->pts));
		return;
	}
	const int32_t written = moq().media_write(media, packet->data, packet->size, *timestamp_us);
	if (written < 0) {
		blog(LOG_ERROR,
		     video ? "[vuk-moq] Failed to write video frame: %d" : "[vuk-moq] Failed to write audio frame: %d",
		     written);
		return;
	}
	total_bytes_ += packet->size;
	// The picture's rendition is in the catalog once its first keyframe, with its parameter sets,
	// has been read.
	if (video)
		publish_once(path_);
}

uint64_t MoqOutput::get_total_bytes(void *data)
{
	return static_cast<MoqOutput *>(data)->total_bytes_;
}

int MoqOutput::get_connect_time_ms(void *data)
{
	return static_cast<MoqOutput *>(data)->connect_time_ms_;
}

void MoqOutput::on_session_status(void *user, int32_t value)
{
	run_ticket<MoqOutput>(user, value, TaskKind::Session, [](MoqOutput *self, uint32_t start, int32_t status) {
		if (self)
			self->session_status(start, status);
	});
}

void MoqOutput::session_status(uint32_t start, int32_t value)
{
	std::unique_lock guard(mutex_);
	const std::string server_url = url_text_for_log(server_url_);
	const bool current = started_ && start == start_count_;
	if (value == 0) {
		connect_time_ms_ = static_cast<int32_t>((steady_now_ns() - connect_start_) / 1000000);
		const bool begin = current && !capturing_;
		capturing_ = capturing_ || begin;
		guard.unlock();
		blog(LOG_INFO, "[vuk-moq] MoQ session established (%d ms): %s", connect_time_ms_.load(),
		     server_url.c_str());
		if (begin && !vuk_output_begin_data_capture(output_, 0))
			blog(LOG_ERROR, "[vuk-moq] Cannot begin data capture");
		return;
	}
	// Only a loss of the current run's session is news to the core; the id has ended with it, and
	// so have the run's tracks: the restarted encoders count their timestamps from zero again.
	const bool lost = (value == MOQ_ERROR_MOQ || value == MOQ_ERROR_CONNECT) && current;
	const bool was_up = capturing_;
	if (lost) {
		session_ = 0;
		started_ = false;
		capturing_ = false;
		const MoqEntries &entries = moq();
		close_if_made(video_media_, entries.media_close);
		close_if_made(audio_media_, entries.media_close);
	}
	guard.unlock();
	blog(LOG_INFO, "[vuk-moq] MoQ session closed (%d): %s", value, server_url.c_str());
	// A session that never came up is a failed connection, and a failed attempt of a reconnect cycle.
	if (lost)
		vuk_output_signal_stop(output_, was_up ? VUK_OUTPUT_DISCONNECTED : VUK_OUTPUT_CONNECT_FAILED);
}

} // namespace vuk_moq
