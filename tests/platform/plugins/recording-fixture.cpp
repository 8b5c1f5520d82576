// The recording tests' core: picture, sound, encoders and outputs, and waits on their signals.
#include "recording-fixture.hpp"

#include "support/wait-until.hpp"

#include "libvuk/util/platform.h"

#include <algorithm>
#include <cstdlib>

namespace plugin_test {

namespace {

// Builds encoders and outputs on a running pattern and tone, and turns each output's signals into
// counts that tests can wait on. note_signal appends to the output's record under its mutex; start
// and stop take a count before they make their request and wait for it to grow, so signals of an
// earlier run cannot satisfy them. Packet callbacks separately note the times of video packets,
// from which start_dated, wait_until_received and record measure media time. TearDown stops
// outputs that still run, then releases outputs, encoders and finally the base fixture's sources.
void note_signal(void *data, calldata *params)
{
	signal_listener *listener = static_cast<signal_listener *>(data);
	output_signals *signals = listener->signals;
	std::lock_guard lock(signals->mutex);
	signals->names.push_back(listener->name);
	if (std::string(listener->name) == "stop")
		signals->stop_codes.push_back(calldata_int(params, "code"));
	if (std::string(listener->name) == "file_changed") {
		// A signal without a file name still adds an empty entry, so next_files keeps one entry
		// for each "file_changed".
		const char *next = nullptr;
		calldata_get_string(params, "next_file", &next);
		signals->next_files.push_back(next ? next : "");
	}
}

constexpr const char *listened_signals[] = {"start",        "stop",  "activate",         "deactivate",
					    "file_changed", "saved", "reconnect_success"};

} // namespace

// Takes the mutex itself, so a caller that already holds it would deadlock.
size_t output_signals::count(const std::string &name)
{
	std::lock_guard lock(mutex);
	return size_t(std::count(names.begin(), names.end(), name));
}

void recording_core::SetUp()
{
	plugin_core::SetUp();
	ASSERT_EQ(reset_video(640, 360, 640, 360, VIDEO_FORMAT_NV12), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "format", VIDEO_FORMAT_NV12);
	vuk_data_set_int(settings, "width", 640);
	vuk_data_set_int(settings, "height", 360);
	vuk_source *pattern = create_source("test_pattern_source", "Pattern", settings);
	vuk_data_release(settings);
	vuk_source *tone = create_source("tone_source", "Tone", nullptr);
	ASSERT_NE(pattern, nullptr);
	ASSERT_NE(tone, nullptr);
	vuk_set_output_source(0, pattern);
	vuk_set_output_source(1, tone);
	// An output started before the pattern's first frame is shown sends black pictures first.
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_source_get_width(pattern) == 640; }));
}

void recording_core::TearDown()
{
	for (vuk_output *output : outputs) {
		// Two activations, one reconnection and no stop give 0 < 2 - 1, so the output still runs
		// and is stopped first. After its stop, 1 < 1 is false and it is only released.
		output_signals &recorded = signals_of(output);
		// A reconnected run activates again without a stop between.
		if (recorded.count("stop") < recorded.count("activate") - recorded.count("reconnect_success"))
			stop(output);
		vuk_output_release(output);
	}
	// Encoders go after the outputs that were given them.
	for (vuk_encoder *encoder : encoders)
		vuk_encoder_release(encoder);
	vuk_set_output_source(1, nullptr);
	plugin_core::TearDown();
}

vuk_encoder *recording_core::video_encoder(const char *id, const char *preset, int keyint_sec)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "rate_control", "CBR");
	vuk_data_set_int(settings, "bitrate", 1000);
	vuk_data_set_int(settings, "keyint_sec", keyint_sec);
	vuk_data_set_string(settings, "preset", preset);
	vuk_encoder *encoder = vuk_video_encoder_create(id, "video", settings, nullptr);
	vuk_data_release(settings);
	if (encoder) {
		// Binds the encoder to the video set up at this moment, so reset_video has to come before
		// the encoder is made.
		vuk_encoder_set_video(encoder, vuk_get_video());
		encoders.push_back(encoder);
	}
	return encoder;
}

vuk_encoder *recording_core::audio_encoder(const char *id, size_t mixer, int bitrate)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "bitrate", bitrate);
	const std::string name = std::string("audio ") + std::to_string(mixer);
	vuk_encoder *encoder = vuk_audio_encoder_create(id, name.c_str(), settings, mixer, nullptr);
	vuk_data_release(settings);
	if (encoder) {
		vuk_encoder_set_audio(encoder, vuk_get_audio());
		encoders.push_back(encoder);
	}
	return encoder;
}

output_signals &recording_core::signals_of(vuk_output *output)
{
	// at() throws for an output that output() did not make, where operator[] would insert a null
	// record.
	return *signals.at(output);
}

vuk_output *recording_core::output(const char *id, vuk_data *settings, vuk_encoder *video,
				   std::vector<vuk_encoder *> audio)
{
	// The number counts the outputs made so far: "rec0", then "rec1". logged_total_frames finds an
	// output's log line by this name, so names must differ within a test.
	const std::string name = "rec" + std::to_string(outputs.size());
	vuk_output *output = vuk_output_create(id, name.c_str(), settings, nullptr);
	if (!output)
		return nullptr;
	outputs.push_back(output);
	if (video)
		vuk_output_set_video_encoder(output, video);
	// The track is the position in the list, not the mixer: encoders for mixers 0 and 2 become
	// tracks 0 and 1.
	for (size_t index = 0; index < audio.size(); index++)
		vuk_output_set_audio_encoder(output, audio[index], index);
	// Records and listeners live on the heap because the signal handlers keep their addresses,
	// which must hold while the map and the vector grow.
	output_signals *recorded = (signals[output] = std::make_unique<output_signals>()).get();
	for (const char *signal : listened_signals) {
		listeners.push_back(std::make_unique<signal_listener>(signal_listener{recorded, signal}));
		signal_handler_connect(vuk_output_get_signal_handler(output), signal, note_signal,
				       listeners.back().get());
	}
	return output;
}

bool recording_core::start(vuk_output *output)
{
	output_signals &recorded = signals_of(output);
	// Counted before the start, since a signal may arrive before vuk_output_start returns. On a
	// second run with one activation behind it, the wait ends at the second.
	const size_t activations = recorded.count("activate");
	const size_t stops = recorded.count("stop");
	if (!vuk_output_start(output))
		return false;
	vuk_test::wait_until(
		[&] { return recorded.count("activate") > activations || recorded.count("stop") > stops; });
	// Counted afresh, so a wait that ran out answers false just as a "stop" does.
	return recorded.count("activate") > activations;
}

long long recording_core::wait_for_stop(vuk_output *output, size_t stops_before)
{
	output_signals &recorded = signals_of(output);
	if (!vuk_test::wait_until([&] { return recorded.count("stop") > stops_before; }))
		return 1;
	// note_signal adds the name and its code under one lock, so once the stop is counted its code
	// is there. The last code is answered, which is the newest stop's.
	std::lock_guard lock(recorded.mutex);
	return recorded.stop_codes.back();
}

namespace {

struct first_video_packet {
	std::atomic<int64_t> sys_dts_usec{-1};
};

void note_first_video_packet(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *param)
{
	first_video_packet *first = static_cast<first_video_packet *>(param);
	// The exchange succeeds only while the time is still -1, so the first video packet wins. A
	// failed exchange overwrites this local, hence a new one for each packet.
	int64_t unset = -1;
	if (packet->type == VUK_ENCODER_VIDEO)
		first->sys_dts_usec.compare_exchange_strong(unset, packet->sys_dts_usec);
}

struct newest_video_packet {
	std::atomic<int64_t> sys_dts_usec{-1};
};

void note_newest_video_packet(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *param)
{
	newest_video_packet *newest = static_cast<newest_video_packet *>(param);
	// Keeps the highest time, so a packet with an earlier one does not move it back.
	if (packet->type == VUK_ENCODER_VIDEO && packet->sys_dts_usec > newest->sys_dts_usec.load())
		newest->sys_dts_usec = packet->sys_dts_usec;
}

} // namespace

int64_t recording_core::start_dated(vuk_output *output)
{
	first_video_packet first;
	// Added before the start so that the first packet cannot be missed, and removed before the
	// local it points to goes out of scope.
	vuk_output_add_packet_callback(output, note_first_video_packet, &first);
	const bool started = start(output);
	const bool dated = started && vuk_test::wait_until([&] { return first.sys_dts_usec.load() >= 0; });
	vuk_output_remove_packet_callback(output, note_first_video_packet, &first);
	return dated ? first.sys_dts_usec.load() : -1;
}

bool recording_core::wait_until_received(vuk_output *output, int64_t until_usec)
{
	newest_video_packet newest;
	vuk_output_add_packet_callback(output, note_newest_video_packet, &newest);
	const bool received = vuk_test::wait_until([&] { return newest.sys_dts_usec.load() >= until_usec; });
	vuk_output_remove_packet_callback(output, note_newest_video_packet, &newest);
	return received;
}

void recording_core::sleep_until_media(int64_t first_usec, std::chrono::milliseconds length)
{
	// Half a frame early, so the picture drawn at the length itself stays out, however late the
	// packets reach the output.
	constexpr uint64_t half_frame_ns = 1000000000 / 60;
	// With the first picture at 5000000 microseconds and a length of 2000 ms, the sleep ends at
	// 6983333334 ns, about 16.7 ms before the two seconds are full. At 30 frames a second that
	// leaves 60 pictures, numbers 0 to 59.
	os_sleepto_ns(uint64_t(first_usec) * 1000 + uint64_t(length.count()) * 1000000 - half_frame_ns);
}

long long recording_core::record(vuk_output *output, std::chrono::milliseconds length)
{
	const int64_t first_usec = start_dated(output);
	recorded_first_usec = first_usec;
	// An output that started but sent no picture is left running here; TearDown stops it.
	if (first_usec < 0)
		return 1;
	sleep_until_media(first_usec, length);
	return stop(output);
}

long long recording_core::stop(vuk_output *output)
{
	// Counted before the request, because "stop" may be emitted before vuk_output_stop returns.
	const size_t stops = signals_of(output).count("stop");
	vuk_output_stop(output);
	stop_asked_usec = now_usec();
	return wait_for_stop(output, stops);
}

int64_t recording_core::now_usec()
{
	return int64_t(os_gettime_ns() / 1000);
}

int recording_core::logged_total_frames(vuk_output *output)
{
	const std::string prefix = std::string("Output '") + vuk_output_get_name(output) + "': Total frames output: ";
	int total = -1;
	// Later matches replace earlier ones, so after several runs the total is that of the last. The
	// match must begin the line, and atoi reads the digits straight after the prefix.
	for (const std::string &line : log.texts(LOG_INFO))
		if (line.rfind(prefix, 0) == 0)
			total = std::atoi(line.c_str() + prefix.size());
	return total;
}

} // namespace plugin_test
