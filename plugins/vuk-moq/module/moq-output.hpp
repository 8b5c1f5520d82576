// The object behind the MoQ output types: publishes the core's encoded packets as one broadcast.
#pragma once

#include "module/callback-context.hpp"
#include "libvuk/vuk-output.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct vuk_encoder_packet;

namespace vuk_moq {

class MoqOutput {
      public:
	static const char *get_name(void *type_data);
	static void *create(vuk_data *settings, vuk_output *output);
	static void destroy(void *data);
	static bool start(void *data);
	static void stop(void *data, uint64_t ts);
	static void encoded_packet(void *data, vuk_encoder_packet *packet);
	static uint64_t get_total_bytes(void *data);
	static int get_connect_time_ms(void *data);
	// The session task's callback; user is the task's ticket.
	static void on_session_status(void *user, int32_t value);

	explicit MoqOutput(vuk_output *output);

      private:
	enum class Kind { Video, Audio };

	bool start_run();
	void close_run();
	void write(Kind kind, vuk_encoder_packet *packet);
	// Under the mutex; the media id of that kind, made on its first packet.
	int32_t media_for(Kind kind);
	void session_status(uint32_t start, int32_t value);
	// Under the mutex; the origin holds the broadcast under `path` from then on.
	void publish_once(const std::string &path);

	vuk_output *output_;
	std::shared_ptr<CallbackContext<MoqOutput>> context_;
	// Guards every field below but the atomics: the core's threads and the session callback meet here.
	std::mutex mutex_;
	std::string server_url_;
	std::string path_;
	std::atomic<uint64_t> total_bytes_{0};
	std::atomic<int32_t> connect_time_ms_{0};
	std::atomic<int64_t> connect_start_{0};
	int32_t origin_;
	int32_t session_ = 0;
	int32_t broadcast_;
	int32_t video_media_ = 0;
	int32_t audio_media_ = 0;
	// Which start the current session belongs to, whether a run is under way, and whether its
	// session came up and the core hands it packets.
	uint32_t start_count_ = 0;
	bool started_ = false;
	bool capturing_ = false;
	// The path the broadcast is published under in the origin, once it is.
	std::optional<std::string> published_path_;
};

} // namespace vuk_moq
