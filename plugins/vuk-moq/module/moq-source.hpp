// The object behind the source type "moq_source": plays the first video rendition of a MoQ
// broadcast into a scene, decoded by FFmpeg and handed to the core as RGBA frames.
#pragma once

#include "module/callback-context.hpp"
#include "module/ffmpeg-handles.hpp"
#include "libvuk/vuk-source.h"
#include "libvuk/vuk-source-frame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vuk_moq {

class MoqSource {
      public:
	static const char *get_name(void *type_data);
	static void *create(vuk_data *settings, vuk_source *source);
	static void destroy(void *data);
	static void update(void *data, vuk_data *settings);
	static void get_defaults(vuk_data *settings);
	static vuk_properties *get_properties(void *data);
	// The callbacks of the session, catalog and track tasks; user is the task's ticket.
	static void on_session_status(void *user, int32_t value);
	static void on_catalog(void *user, int32_t value);
	static void on_frame(void *user, int32_t value);

	explicit MoqSource(vuk_source *source);

	// Prepares the decoder for the rendition; false when it cannot be made.
	bool init_decoder(const moq_video_config &config);
	// Decodes the frame of that id and closes it.
	void decode_frame(int32_t frame);
	// Converts a decoded picture to RGBA and hands it to the core (what decoding ends with).
	void present_picture(const AVFrame *picture, uint64_t timestamp_us);

      private:
	using Context = CallbackContext<MoqSource>;

	void apply(vuk_data *settings);
	void reconnect();
	void session_status(uint32_t generation, int32_t value);
	void consume(uint32_t generation);
	void finish_consume(uint32_t generation, const std::string &path, int32_t consumer);
	void catalog_received(uint32_t generation, int32_t catalog);
	void frame_received(uint32_t generation, int32_t frame);
	// Under the mutex.
	void teardown();
	void close_session_and_origin();
	// Keeps why the source does not play, for its properties.
	void note_problem(const std::string &what);
	void decode_locked(int32_t frame);
	void present_locked(const AVFrame *picture, uint64_t timestamp_us);
	bool rebuild_scaler(const AVFrame *picture);
	void count_decoder_error(int code, const char *too_many_format, const char *first_format);
	void free_decoder();
	// Always without the mutex.
	void note_problem_of(uint32_t generation, const std::string &what);
	void blank();
	std::string problem();

	vuk_source *source_;
	std::shared_ptr<Context> context_;
	std::optional<std::string> url_;
	std::optional<std::string> broadcast_;
	std::atomic<bool> shutting_down_{false};
	std::atomic<uint32_t> generation_{0};
	// Guards every field below.
	std::mutex mutex_;
	bool reconnecting_ = false;
	// Whether the current session came up, and why the source does not play (empty while it may).
	bool connected_ = false;
	std::string problem_;
	int32_t origin_ = -1;
	int32_t session_ = -1;
	int32_t consumer_ = -1;
	int32_t catalog_ = -1;
	int32_t track_ = -1;
	CodecContextHandle decoder_;
	AVCodecID codec_id_ = AV_CODEC_ID_NONE;
	int pixel_format_ = -1;
	ScalerHandle scaler_;
	bool have_keyframe_ = false;
	uint32_t skipped_frames_ = 0;
	uint32_t error_count_ = 0;
	vuk_source_frame frame_ = {};
	std::unique_ptr<uint8_t[]> buffer_;
};

} // namespace vuk_moq
