// The program's MoQ path end to end through the modules as the program loads them, in both session
// flavours: the core draws the stand-in pattern with a tone, the stand-in x264 and AAC encoders
// encode them, "moq_output" with "moq_service" publishes to the test relay on loopback, and a
// subscriber of the test's own (its session, catalog and video through the C interface, its audio
// through the model, since the C interface reads no audio) counts what arrives against what the
// encoders handed the output. The relay then stops and starts again on its port, and the output's
// new session brings fresh frames to a new subscriber.
#include "platform/plugins/recording-fixture.hpp"
#include "relay/test-relay.hpp"
#include "support/wait-until.hpp"

#include "libmoq/entry-frame.hpp"
#include "libmoq/moq.h"
#include "libmoq/state.hpp"
#include "module/packet-timestamp.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"
#include "velk/catalog/consumer.hpp"
#include "velk/model/track-consumer.hpp"

#include "libvuk/util/signal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char *broadcast_path = "vuk/outage";

// What the encoders handed the output, by session of the output: the count of "reconnect_success"
// signals seen before each packet.
struct published_media {
	std::mutex mutex;
	std::vector<std::set<uint64_t>> audio_us{1};
	std::atomic<size_t> session{0};

	std::set<uint64_t> audio_of(size_t session_index)
	{
		std::lock_guard lock(mutex);
		return session_index < audio_us.size() ? audio_us[session_index] : std::set<uint64_t>();
	}
};

published_media published;

void note_published(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *)
{
	if (packet->type != VUK_ENCODER_AUDIO)
		return;
	const auto timestamp = vuk_moq::packet_timestamp_us(packet->pts, packet->timebase_num, packet->timebase_den);
	if (!timestamp)
		return;
	std::lock_guard lock(published.mutex);
	const size_t session = published.session;
	if (published.audio_us.size() <= session)
		published.audio_us.resize(session + 1);
	published.audio_us[session].insert(*timestamp);
}

void note_reconnected(void *, calldata *)
{
	published.session++;
}

// What one subscriber received, shared with the callbacks and the audio task.
struct received_media {
	std::mutex mutex;
	std::vector<int32_t> statuses;
	std::vector<int32_t> catalogs;
	std::vector<int32_t> pending_frames;
	std::set<uint64_t> video_us;
	std::set<uint64_t> audio_us;
	std::string audio_failure;

	template <class T> T read(T received_media::*field)
	{
		std::lock_guard lock(mutex);
		return this->*field;
	}
	template <class T> void add(std::vector<T> received_media::*field, T value)
	{
		std::lock_guard lock(mutex);
		(this->*field).push_back(value);
	}
};

void on_status(void *user, int32_t value)
{
	static_cast<received_media *>(user)->add(&received_media::statuses, value);
}

void on_catalog(void *user, int32_t value)
{
	static_cast<received_media *>(user)->add(&received_media::catalogs, value);
}

void on_frame(void *user, int32_t value)
{
	static_cast<received_media *>(user)->add(&received_media::pending_frames, value);
}

moq_lite::Task<void> read_audio(moq_lite::BroadcastConsumer broadcast, std::shared_ptr<received_media> media)
{
	velk::CatalogConsumer catalogs(broadcast);
	std::string name;
	uint8_t priority = 0;
	while (name.empty()) {
		auto catalog = co_await catalogs.next();
		if (!catalog || !*catalog) {
			std::lock_guard lock(media->mutex);
			media->audio_failure = "the catalog track ended";
			co_return;
		}
		if ((*catalog)->audio && !(*catalog)->audio->renditions.empty()) {
			name = (*catalog)->audio->renditions.begin()->first;
			priority = (*catalog)->audio->priority;
		}
	}
	// A latency far above the test's: the reader never skips a group on its own.
	velk::MediaTrackConsumer track(broadcast.subscribe_track(moq_lite::Track{name, priority}), 600000);
	for (;;) {
		auto frame = co_await velk::velk_track_read_frame(track);
		if (!frame || !*frame)
			co_return;
		std::lock_guard lock(media->mutex);
		media->audio_us.insert((*frame)->timestamp);
	}
}

// A subscriber on the relay: a session of its own with a consume origin, the broadcast's catalog
// and first video rendition through the C interface, and its audio read on a runtime of its own.
class relay_subscriber {
      public:
	explicit relay_subscriber(const std::string &url) : media_(std::make_shared<received_media>())
	{
		origin_ = moq_origin_create();
		session_ = moq_session_connect(url.data(), url.size(), 0, origin_, on_status, media_.get());
		runtime_.start("e2e-subscriber");
	}
	~relay_subscriber()
	{
		if (track_ > 0)
			moq_track_close(track_);
		drain_frames();
		for (int32_t catalog : media_->read(&received_media::catalogs))
			if (catalog > 0)
				moq_catalog_close(catalog);
		if (consume_ > 0)
			moq_consume_close(consume_);
		if (session_ > 0)
			moq_session_close(session_);
		moq_origin_close(origin_);
		// Each closed task still reports its end from the library's thread, later.
		std::lock_guard lock(retired_mutex);
		retired.push_back(std::move(media_));
	}

	// Up to the first video frames: the session, the broadcast, the catalog, the subscriptions.
	void subscribe()
	{
		ASSERT_GT(session_, 0);
		ASSERT_TRUE(vuk_test::wait_until([&] { return !media_->read(&received_media::statuses).empty(); }));
		ASSERT_EQ(media_->read(&received_media::statuses).front(), 0);
		ASSERT_TRUE(vuk_test::wait_until([&] {
			return (consume_ = moq_origin_consume(origin_, broadcast_path, std::strlen(broadcast_path))) >
			       0;
		}));
		ASSERT_GT(moq_consume_catalog(consume_, on_catalog, media_.get()), 0);
		// The first catalogs may come before the video track is in them.
		ASSERT_TRUE(vuk_test::wait_until([&] {
			const std::vector<int32_t> catalogs = media_->read(&received_media::catalogs);
			if (catalogs.empty() || catalogs.back() <= 0)
				return false;
			track_ = moq_catalog_video_subscribe(catalogs.back(), 0, 600000, on_frame, media_.get());
			return track_ > 0;
		})) << track_;

		std::optional<moq_lite::BroadcastConsumer> broadcast;
		{
			moq::State &shared = moq::state();
			std::lock_guard guard(shared.lock);
			broadcast = shared.origins.get(moq::table_id(origin_))->consume_broadcast(broadcast_path);
		}
		ASSERT_TRUE(broadcast.has_value());
		moq_lite::spawn_on(runtime_, read_audio(std::move(*broadcast), media_));
	}

	// Reads the chunks of the frames that came.
	void drain_frames()
	{
		std::vector<int32_t> frames;
		{
			std::lock_guard lock(media_->mutex);
			frames.swap(media_->pending_frames);
		}
		for (int32_t frame : frames) {
			if (frame <= 0)
				continue;
			moq_chunk chunk{};
			if (moq_frame_chunk(frame, 0, &chunk) == 0) {
				std::lock_guard lock(media_->mutex);
				media_->video_us.insert(chunk.timestamp_us);
			}
			moq_frame_close(frame);
		}
	}

	std::set<uint64_t> audio() { return media_->read(&received_media::audio_us); }
	std::set<uint64_t> video()
	{
		drain_frames();
		return media_->read(&received_media::video_us);
	}
	std::string audio_failure() { return media_->read(&received_media::audio_failure); }

      private:
	static inline std::mutex retired_mutex;
	static inline std::vector<std::shared_ptr<received_media>> retired;

	std::shared_ptr<received_media> media_;
	moq_lite::Runtime runtime_;
	int32_t origin_ = 0;
	int32_t session_ = 0;
	int32_t consume_ = 0;
	int32_t track_ = 0;
};

// The published audio frames from the first one the subscriber got on that it has not got.
std::vector<uint64_t> missing_audio(const std::set<uint64_t> &sent, const std::set<uint64_t> &got)
{
	std::vector<uint64_t> missing;
	if (got.empty())
		return {0};
	for (auto at = sent.lower_bound(*got.begin()); at != sent.end(); ++at)
		if (!got.count(*at))
			missing.push_back(*at);
	return missing;
}

std::string listed(const std::vector<uint64_t> &values)
{
	std::string text;
	for (size_t i = 0; i < values.size() && i < 20; i++)
		text += " " + std::to_string(values[i]);
	return text;
}

std::string range_of(const std::set<uint64_t> &values)
{
	if (values.empty())
		return "none";
	return std::to_string(values.size()) + " from " + std::to_string(*values.begin()) + " to " +
	       std::to_string(*values.rbegin());
}

class relay_outage : public plugin_test::recording_core {
      protected:
	void SetUp() override
	{
		recording_core::SetUp();
		std::lock_guard lock(published.mutex);
		published.audio_us.assign(1, {});
		published.session = 0;
	}
	void TearDown() override
	{
		subscriber.reset();
		for (vuk_output *output : std::vector<vuk_output *>(outputs))
			release_output(output);
		recording_core::TearDown();
		relay.reset();
	}

	void start_relay(uint64_t version, uint16_t port = 0)
	{
		moq_test_relay::TestRelayOptions options;
		options.moq.version = version;
		options.port = port;
		auto started = moq_test_relay::TestRelay::start(options);
		ASSERT_TRUE(started.ok()) << started.error();
		relay = std::move(started.value());
		setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
		setenv("NO_PROXY", "*", 1);
	}

	std::string relay_url() const { return relay->url("http", "/", "127.0.0.1"); }

	vuk_output *start_publishing()
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", relay_url().c_str());
		vuk_data_set_string(settings, "key", broadcast_path);
		service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		vuk_encoder *video = video_encoder("vuk_x264", "superfast", 1);
		vuk_encoder *audio = audio_encoder("ffmpeg_aac", 0);
		vuk_data *video_settings = vuk_encoder_get_settings(video);
		vuk_service_apply_encoder_settings(service, video_settings, nullptr);
		vuk_encoder_update(video, video_settings);
		vuk_data_release(video_settings);
		vuk_output *output = this->output("moq_output", nullptr, video, {audio});
		vuk_output_set_service(output, service);
		// Attempts a second apart, so that the test waits little for the restarted relay.
		vuk_output_set_reconnect_settings(output, 20, 1);
		vuk_output_add_packet_callback(output, note_published, nullptr);
		signal_handler_connect(vuk_output_get_signal_handler(output), "reconnect_success", note_reconnected,
				       nullptr);
		return start(output) ? output : nullptr;
	}

	void release_output(vuk_output *output)
	{
		plugin_test::output_signals &recorded = signals_of(output);
		if (recorded.count("stop") < recorded.count("activate") - recorded.count("reconnect_success"))
			stop(output);
		signal_handler_disconnect(vuk_output_get_signal_handler(output), "reconnect_success", note_reconnected,
					  nullptr);
		vuk_output_remove_packet_callback(output, note_published, nullptr);
		outputs.erase(std::find(outputs.begin(), outputs.end(), output));
		vuk_output_release(output);
		vuk_service_release(service);
		service = nullptr;
	}

	// Waits until the subscriber holds many frames of both kinds, then until it holds every audio
	// frame the output was handed up to then, from its first one on.
	void expect_every_audio_frame(size_t session, const char *flavour)
	{
		ASSERT_TRUE(vuk_test::wait_until([&] {
			return subscriber->audio().size() >= 100 && subscriber->video().size() >= 30;
		})) << flavour
		    << ": " << subscriber->audio().size() << " audio, " << subscriber->video().size()
		    << " video frames; " << subscriber->audio_failure();
		const std::set<uint64_t> sent = published.audio_of(session);
		std::vector<uint64_t> missing;
		EXPECT_TRUE(vuk_test::wait_until([&] {
			missing = missing_audio(sent, subscriber->audio());
			return missing.empty();
		})) << flavour
		    << ": " << missing.size() << " audio frames missing:" << listed(missing) << "; sent "
		    << range_of(sent) << ", received " << range_of(subscriber->audio());
	}

	std::unique_ptr<moq_test_relay::TestRelay> relay;
	std::unique_ptr<relay_subscriber> subscriber;
	vuk_service *service = nullptr;
};

TEST_F(relay_outage, EveryAudioFrameArrivesAndARestartedRelayGetsFreshFrames)
{
	struct flavour_case {
		const char *name;
		uint64_t version;
	};
	for (const flavour_case &flavour :
	     {flavour_case{"lite", moq_lite::lite_version_2}, flavour_case{"draft-14", moq_lite::ietf_version_14}}) {
		SCOPED_TRACE(flavour.name);
		start_relay(flavour.version);
		vuk_output *output = start_publishing();
		ASSERT_NE(output, nullptr);
		// The fetch of the certificate's digest over plain HTTP is in the program's log.
		const std::string insecure =
			"[vuk-moq] performing insecure HTTP request for certificate url=http://127.0.0.1:" +
			std::to_string(relay->port()) + "/";
		const std::vector<std::string> warnings = log.texts(LOG_WARNING);
		EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string &line) {
			return line.rfind(insecure, 0) == 0;
		})) << insecure;
		subscriber = std::make_unique<relay_subscriber>(relay_url());
		subscriber->subscribe();
		expect_every_audio_frame(0, flavour.name);

		// The relay goes away and comes back on its port.
		const uint16_t port = relay->port();
		relay.reset();
		subscriber.reset();
		start_relay(flavour.version, port);
		ASSERT_TRUE(vuk_test::wait_until([&] { return signals_of(output).count("reconnect_success") == 1; }))
			<< flavour.name;
		subscriber = std::make_unique<relay_subscriber>(relay_url());
		subscriber->subscribe();
		expect_every_audio_frame(1, flavour.name);
		// The new session's frames, not frames of the old one.
		const std::set<uint64_t> sent_after = published.audio_of(1);
		for (uint64_t timestamp : subscriber->audio())
			EXPECT_EQ(sent_after.count(timestamp), 1u) << flavour.name << " audio at " << timestamp;

		EXPECT_EQ(signals_of(output).count("reconnect_success"), 1u);
		EXPECT_EQ(signals_of(output).count("stop"), 0u);
		for (const std::string &line : log.texts(LOG_ERROR))
			EXPECT_EQ(line.rfind("[vuk-moq] Failed to write", 0), std::string::npos) << line;
		subscriber.reset();
		release_output(output);
		relay.reset();
		std::lock_guard lock(published.mutex);
		published.audio_us.assign(1, {});
		published.session = 0;
	}
}

} // namespace
