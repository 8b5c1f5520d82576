// The first pictures of a MoQ broadcast, start after start: an orange scene drawn by the core,
// encoded by the stand-in x264 and AAC encoders and published by "moq_output" to the test relay on
// loopback. A subscriber on the C interface, there before the broadcast, finds the picture in the
// first catalog it reads, and a fresh "moq_source" decodes orange first pictures, never black ones.
#include "libmoq/moq.h"
#include "platform/plugins/recording-fixture.hpp"
#include "relay/test-relay.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-source-frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The mean colour of a decoded picture.
struct decoded_color {
	double r = 0, g = 0, b = 0;
};

struct decoded_pictures {
	std::mutex mutex;
	std::vector<decoded_color> colors;

	size_t count()
	{
		std::lock_guard lock(mutex);
		return colors.size();
	}
};

decoded_pictures decoded;

decoded_color mean_color(const vuk_source_frame *frame)
{
	decoded_color mean;
	uint64_t samples = 0;
	for (uint32_t y = 0; y < frame->height; y += 8)
		for (uint32_t x = 0; x < frame->width; x += 8) {
			const uint8_t *pixel = frame->data[0] + size_t(y) * frame->linesize[0] + size_t(x) * 4;
			mean.r += pixel[0];
			mean.g += pixel[1];
			mean.b += pixel[2];
			samples++;
		}
	if (samples) {
		mean.r /= double(samples);
		mean.g /= double(samples);
		mean.b /= double(samples);
	}
	return mean;
}

vuk_source_frame *note_decoded(void *, vuk_source_frame *frame)
{
	if (frame->format != VIDEO_FORMAT_RGBA)
		return frame;
	const decoded_color color = mean_color(frame);
	std::lock_guard lock(decoded.mutex);
	decoded.colors.push_back(color);
	return frame;
}

void register_decoded_probe()
{
	vuk_source_info info = {};
	info.id = "moq_first_frames_probe";
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return "Decoded pictures"; };
	info.create = [](vuk_data *, vuk_source *) -> void * { return &decoded; };
	info.destroy = [](void *) {};
	info.filter_video = note_decoded;
	vuk_register_source(&info);
}

constexpr const char *first_frames_path = "vuk/first-frames";

// The ids a library callback was handed, from its thread.
struct handed_ids {
	std::mutex mutex;
	std::vector<int32_t> values;

	static void note(void *user, int32_t value)
	{
		auto *self = static_cast<handed_ids *>(user);
		std::lock_guard lock(self->mutex);
		self->values.push_back(value);
	}
	std::vector<int32_t> read()
	{
		std::lock_guard lock(mutex);
		return values;
	}
};

// A session of its own on the relay with an origin to consume from, made before the broadcast is.
class catalog_subscriber {
      public:
	explicit catalog_subscriber(const std::string &url)
	{
		origin = moq_origin_create();
		session = moq_session_connect(url.data(), url.size(), 0, origin, handed_ids::note, &ids->statuses);
	}
	~catalog_subscriber()
	{
		for (int32_t catalog : ids->catalogs.read())
			if (catalog > 0)
				moq_catalog_close(catalog);
		if (consume > 0)
			moq_consume_close(consume);
		if (session > 0)
			moq_session_close(session);
		moq_origin_close(origin);
		// The closed tasks still report their ends from the library's thread, later.
		static std::mutex retired_mutex;
		static std::vector<std::unique_ptr<callback_ids>> retired;
		std::lock_guard lock(retired_mutex);
		retired.push_back(std::move(ids));
	}

	bool session_up() { return !ids->statuses.read().empty() && ids->statuses.read().front() == 0; }

	// The first catalog the broadcast gave, once it was announced; 0 when none came.
	int32_t first_catalog()
	{
		if (!vuk_test::wait_until([&] {
			    return (consume = moq_origin_consume(origin, first_frames_path,
								 std::strlen(first_frames_path))) > 0;
		    }))
			return 0;
		if (moq_consume_catalog(consume, handed_ids::note, &ids->catalogs) <= 0)
			return 0;
		if (!vuk_test::wait_until([&] { return !ids->catalogs.read().empty(); }))
			return 0;
		return ids->catalogs.read().front();
	}

      private:
	struct callback_ids {
		handed_ids statuses;
		handed_ids catalogs;
	};
	std::unique_ptr<callback_ids> ids = std::make_unique<callback_ids>();
	int32_t origin = 0;
	int32_t session = 0;
	int32_t consume = 0;
};

class moq_first_frames : public plugin_test::recording_core {
      protected:
	void SetUp() override
	{
		recording_core::SetUp();
		register_decoded_probe();
		// As the program draws: a canvas scaled down for the output, the scene in a transition.
		ASSERT_EQ(reset_video(1920, 1080, 1280, 720, VIDEO_FORMAT_NV12), VIDEO_OUTPUT_SUCCESS);
		vuk_data *settings = vuk_data_create();
		// 0xAABBGGRR: orange.
		vuk_data_set_int(settings, "color", 0xff0080ff);
		vuk_source *orange = create_source("color_source", "Orange", settings);
		vuk_data_release(settings);
		ASSERT_NE(orange, nullptr);
		scene = vuk_scene_create("Orange scene");
		vuk_scene_add(scene, orange);
		transition = vuk_source_create_private("fade_transition", "Fade", nullptr);
		ASSERT_NE(transition, nullptr);
		vuk_transition_set(transition, vuk_scene_get_source(scene));
		vuk_set_output_source(0, transition);
		auto started = moq_test_relay::TestRelay::start();
		ASSERT_TRUE(started.ok()) << started.error();
		relay = std::move(started.value());
		setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
		setenv("NO_PROXY", "*", 1);
	}
	void TearDown() override
	{
		stop_playing();
		vuk_set_output_source(0, nullptr);
		if (scene)
			vuk_scene_release(scene);
		if (transition)
			vuk_source_release(transition);
		recording_core::TearDown();
		relay.reset();
	}

	std::string relay_url() const { return relay->url("http", "/", "127.0.0.1"); }

	vuk_output *start_publishing()
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", relay_url().c_str());
		vuk_data_set_string(settings, "key", first_frames_path);
		service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		vuk_output *published = output("moq_output", nullptr, video_encoder("vuk_x264", "superfast", 1),
					       {audio_encoder("ffmpeg_aac", 0)});
		vuk_output_set_service(published, service);
		return start(published) ? published : nullptr;
	}

	void stop_publishing(vuk_output *published)
	{
		stop(published);
		outputs.erase(std::find(outputs.begin(), outputs.end(), published));
		vuk_output_release(published);
		vuk_service_release(service);
		service = nullptr;
	}

	void start_playing()
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "url", relay_url().c_str());
		vuk_data_set_string(settings, "broadcast", first_frames_path);
		player = vuk_source_create_private("moq_source", "player", settings);
		vuk_data_release(settings);
		ASSERT_NE(player, nullptr);
		probe = vuk_source_create_private("moq_first_frames_probe", "probe", nullptr);
		vuk_source_filter_add(player, probe);
		// Shown, so that the core takes the player's frames through the filter.
		player_scene = vuk_scene_create("Playback");
		vuk_scene_add(player_scene, player);
		vuk_source_inc_showing(vuk_scene_get_source(player_scene));
	}

	void stop_playing()
	{
		if (player_scene) {
			vuk_source_dec_showing(vuk_scene_get_source(player_scene));
			vuk_scene_release(player_scene);
		}
		player_scene = nullptr;
		if (probe) {
			vuk_source_filter_remove(player, probe);
			vuk_source_release(probe);
		}
		probe = nullptr;
		if (player)
			vuk_source_release(player);
		player = nullptr;
	}

	std::unique_ptr<moq_test_relay::TestRelay> relay;
	vuk_scene *scene = nullptr;
	vuk_source *transition = nullptr;
	vuk_service *service = nullptr;
	vuk_source *player = nullptr;
	vuk_source *probe = nullptr;
	vuk_scene *player_scene = nullptr;
};

TEST_F(moq_first_frames, EveryStartShowsTheSceneInTheFirstCatalogAndTheFirstDecodedPictures)
{
	for (int start = 0; start < 30; start++) {
		{
			std::lock_guard lock(decoded.mutex);
			decoded.colors.clear();
		}
		catalog_subscriber subscriber(relay_url());
		ASSERT_TRUE(vuk_test::wait_until([&] { return subscriber.session_up(); })) << "start " << start;
		vuk_output *published = start_publishing();
		ASSERT_NE(published, nullptr) << "start " << start;
		const int32_t catalog = subscriber.first_catalog();
		ASSERT_GT(catalog, 0) << "start " << start;
		moq_video_config picture = {};
		EXPECT_EQ(moq_catalog_video_config(catalog, 0, &picture), 0) << "start " << start;
		start_playing();
		ASSERT_TRUE(vuk_test::wait_until([] { return decoded.count() >= 3; })) << "start " << start;
		stop_playing();
		stop_publishing(published);
		std::lock_guard lock(decoded.mutex);
		for (size_t i = 0; i < decoded.colors.size(); i++) {
			const decoded_color &c = decoded.colors[i];
			EXPECT_GT(c.r, 200.0) << "start " << start << " picture " << i;
			EXPECT_GT(c.g, 90.0) << "start " << start << " picture " << i;
			EXPECT_LT(c.b, 60.0) << "start " << start << " picture " << i;
		}
	}
}

} // namespace
