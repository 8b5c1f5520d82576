// Recordings end to end: the test pattern and the tone drawn, encoded by "vuk_x264" and
// "ffmpeg_aac", written by the file outputs and read back with libavformat.
#include "media-probe.hpp"
#include "recording-fixture.hpp"

#include "support/wait-until.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Most tests take the same path: recording() joins the encoders to a file output, the fixture runs
// it for a while, and probe_media_file reads the result back for the checks. Tests that need split
// settings, muxer settings or another video encoder build the output themselves.
class file_outputs : public plugin_test::recording_core {
      protected:
	vuk_output *recording(const std::string &path, const char *id = "ffmpeg_muxer", size_t audio_tracks = 1)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "path", path.c_str());
		std::vector<vuk_encoder *> audio;
		// Each track gets an encoder of its own, tied to the track's index: with audio_tracks at
		// 2, tracks 0 and 1 are encoded apart.
		for (size_t track = 0; track < audio_tracks; track++)
			audio.push_back(audio_encoder("ffmpeg_aac", track));
		vuk_output *out = output(id, settings, video_encoder(), audio);
		vuk_data_release(settings);
		return out;
	}
};

TEST_F(file_outputs, RecordsThreeSecondsOfPatternAndTone)
{
	const std::string path = folder.file("three seconds.mp4");
	vuk_output *out = recording(path);
	ASSERT_NE(out, nullptr);
	ASSERT_EQ(record(out, 3000ms), VUK_OUTPUT_SUCCESS);

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	ASSERT_EQ(file.count("video"), 1u);
	ASSERT_EQ(file.count("audio"), 1u);
	const probed_stream &video = *file.first("video");
	const probed_stream &audio = *file.first("audio");
	EXPECT_EQ(video.codec, "h264");
	EXPECT_EQ(audio.codec, "aac");
	// The length follows the sleep, which a loaded machine may overrun, and never passes the stop.
	const double asked_seconds = double(stop_asked_usec - recorded_first_usec) / 1e6;
	// The lower bound is fixed, as a sleep does not end early, while the upper one is measured: if
	// the machine turned 3 s into 3.4 s, a length up to 3.5 s passes.
	EXPECT_GE(video.decoded_seconds(), 2.9) << "the container says " << file.duration_seconds;
	EXPECT_LE(video.decoded_seconds(), asked_seconds + 0.1) << "the container says " << file.duration_seconds;
	EXPECT_NEAR(audio.decoded_seconds(), video.decoded_seconds(), 0.1);
	ASSERT_FALSE(video.packets.empty());
	EXPECT_TRUE(video.packets.front().keyframe);
	EXPECT_LE(std::abs(file.start_seconds), 0.0214);
	// Every picture of the span is there, and the output counted each one.
	EXPECT_NEAR(double(video.packets.size()), 30.0 * video.decoded_seconds(), 1.0);
	// The output's own count is held against the packets found in the file, so a picture counted
	// but never written would show.
	EXPECT_NEAR(logged_total_frames(out), double(video.packets.size()), 1.0);
	EXPECT_GT(vuk_output_get_total_bytes(out), 0u);
}

TEST_F(file_outputs, WritesOneAudioStreamPerTrack)
{
	const std::string path = folder.file("two tracks.mkv");
	vuk_output *out = recording(path, "ffmpeg_muxer", 2);
	ASSERT_EQ(record(out, 1000ms), VUK_OUTPUT_SUCCESS);
	const probed_file file = probe_media_file(path);
	// libavformat has one demuxer for Matroska and WebM and reports both names together.
	EXPECT_EQ(file.format_name, "matroska,webm");
	EXPECT_EQ(file.count("video"), 1u);
	EXPECT_EQ(file.count("audio"), 2u);
	for (const probed_stream &stream : file.streams)
		EXPECT_FALSE(stream.packets.empty()) << stream.codec;
}

TEST_F(file_outputs, HybridTypesKeepTheirContainerWhateverTheExtension)
{
	// Each file name carries the extension of another container, so a format guessed from the name
	// would be caught: "clip.mkv" from "mp4_output" must still probe as the MP4 family. MP4 and
	// MOV share a demuxer and thus the same format_name, so this check does not tell those two
	// apart.
	struct container_case {
		const char *id;
		const char *file;
		const char *format_name;
	};
	const container_case cases[] = {
		{"mp4_output", "clip.mkv", "mov,mp4,m4a,3gp,3g2,mj2"},
		{"mov_output", "clip.flv", "mov,mp4,m4a,3gp,3g2,mj2"},
		{"flv_output", "clip.mp4", "flv"},
	};
	for (const container_case &c : cases) {
		const std::string path = folder.file(c.file);
		vuk_output *out = recording(path, c.id);
		ASSERT_EQ(record(out, 500ms), VUK_OUTPUT_SUCCESS) << c.id;
		const probed_file file = probe_media_file(path);
		EXPECT_EQ(file.format_name, c.format_name) << c.id;
		EXPECT_EQ(file.count("video"), 1u) << c.id;
	}
}

TEST_F(file_outputs, PausingCutsTheWindowWithoutATimestampGap)
{
	const std::string path = folder.file("paused.mp4");
	vuk_output *out = recording(path);
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// Each sleep is reckoned from the first picture and not from the call before, so delays in
	// between do not add up.
	sleep_until_media(first_usec, 1500ms);
	ASSERT_TRUE(vuk_output_pause(out, true));
	// Read after the pause took hold, while unpause_asked_usec is read before the pause is lifted:
	// the difference is the shortest the pause can have been. With the pause set at 1.52 s, lifted
	// at 3.50 s and the stop at 5.00 s, most_seconds is 5.00 - 1.98 = 3.02.
	const int64_t paused_usec = now_usec();
	sleep_until_media(first_usec, 3500ms);
	const int64_t unpause_asked_usec = now_usec();
	ASSERT_TRUE(vuk_output_pause(out, false));
	sleep_until_media(first_usec, 5000ms);
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	// 5 s recorded with 2 s paused; a loaded machine may overrun the sleeps, so the most it may
	// hold is the time up to the stop less the shortest the pause can have lasted.
	const double most_seconds = double((stop_asked_usec - first_usec) - (unpause_asked_usec - paused_usec)) / 1e6;
	EXPECT_GE(file.first("video")->decoded_seconds(), 2.85);
	EXPECT_LE(file.first("video")->decoded_seconds(), most_seconds + 0.1);
	// Pictures lie 33 ms apart at 30 frames a second. A pause left in the timestamps would appear
	// as one step of about two seconds, even if the decoded length were right.
	EXPECT_LT(file.first("video")->largest_dts_step(), 0.1);
	EXPECT_LT(file.first("audio")->largest_dts_step(), 0.05);
}

// A second consumer of the programme's frames that takes a tenth of a second over each: the video
// thread hands every consumer its frames in turn, so the encoder falls behind the drawing, as a
// slow encoder on a loaded machine does.
void slow_frame_consumer(void *, video_data *)
{
	// Pictures are drawn every 33 ms but handled every 100 ms. After 1.5 s some 45 are drawn and
	// 15 handled, which is half a second of media, so the encoder is then a second behind.
	std::this_thread::sleep_for(100ms);
}

// Keeps the highest system time among the video packets sent so far. Sound is left out because it
// does not pass through the slowed video thread and would hide the lag.
void note_newest_picture(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *param)
{
	auto *newest = static_cast<std::atomic<int64_t> *>(param);
	if (packet->type == VUK_ENCODER_VIDEO && packet->sys_dts_usec > newest->load())
		*newest = packet->sys_dts_usec;
}

TEST_F(file_outputs, AStopWhileTheEncoderLagsWritesEveryPictureAndSoundUpToTheStop)
{
	const std::string path = folder.file("lagging.mp4");
	vuk_output *out = recording(path, "mp4_output", 2);
	ASSERT_NE(out, nullptr);
	// Added before the start, so the encoder lags from the first picture on.
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, slow_frame_consumer, nullptr));
	std::atomic<int64_t> newest{-1};
	vuk_output_add_packet_callback(out, note_newest_picture, &newest);
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// Until what the encoder has done is a second behind what was drawn.
	ASSERT_TRUE(vuk_test::wait_until([&] { return now_usec() - newest.load() > 1'000'000; }));
	// Taken just before stop(), this is the least the file must reach. The fixture's
	// stop_asked_usec is taken later and gives the most it may hold.
	const int64_t stop_usec = now_usec();
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	// The callback holds a pointer to the local `newest`, so it has to be removed before the test
	// returns.
	vuk_output_remove_packet_callback(out, note_newest_picture, &newest);
	vuk_remove_raw_video_callback(slow_frame_consumer, nullptr);

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	ASSERT_EQ(file.count("audio"), 2u);
	const probed_stream &video = *file.first("video");
	ASSERT_FALSE(video.packets.empty());
	// The file starts at the first picture; its last picture is the one drawn just before the stop.
	const double asked_seconds = double(stop_usec - first_usec) / 1e6;
	const double last_picture_seconds = video.seconds(video.packets.back().pts);
	// The encoder was more than a second behind when the stop was asked. Dropping its backlog
	// would end the video about that much early, far beyond the 0.1 s allowed.
	EXPECT_GE(last_picture_seconds, asked_seconds - 0.1) << "the stop was asked " << asked_seconds << " s in";
	EXPECT_LE(video.decoded_seconds(), double(stop_asked_usec - first_usec) / 1e6 + 0.1);
	EXPECT_GE(video.decoded_seconds(), asked_seconds - 0.1);
	for (const probed_stream &stream : file.streams)
		if (stream.media_type == "audio") {
			// Both audio tracks must end with the video, although the sound was not held up as the
			// pictures were.
			EXPECT_NEAR(stream.decoded_seconds(), video.decoded_seconds(), 0.1);
		}
	EXPECT_LT(video.largest_dts_step(), 0.1);
}

// Looks for `part` as one unbroken run of bytes; an empty `part` is found in any `bytes` that are
// not empty.
bool contains(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &part)
{
	return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The count is atomic because the test reads it while packets are still being sent.
void count_caption_test_picture(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *param)
{
	if (packet->type == VUK_ENCODER_VIDEO)
		++*static_cast<std::atomic<int> *>(param);
}

TEST_F(file_outputs, WritesACaptionIntoTheNextDisposablePicture)
{
	const std::string path = folder.file("caption.mp4");
	vuk_output *out = recording(path);
	std::atomic<int> pictures = 0;
	vuk_output_add_packet_callback(out, count_caption_test_picture, &pictures);
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// A second of ordinary pictures comes first, so the caption enters a recording already under
	// way.
	sleep_until_media(first_usec, 1000ms);
	vuk_output_output_caption_text2(out, "Hi", 2.0);
	// A second of pictures sent on: one of them is disposable, and was drawn before the stop.
	const int sent = pictures;
	// Thirty pictures make a second at 30 frames a second: if 31 were sent when the caption went
	// in, the wait lasts until 61.
	ASSERT_TRUE(vuk_test::wait_until([&] { return pictures >= sent + 30; }));
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	vuk_output_remove_packet_callback(out, count_caption_test_picture, &pictures);

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	// The A/53 caption SEI, with "Hi" as its two odd-parity characters.
	size_t captioned = 0;
	// Odd parity sets the top bit where a character has an even number of ones: 'H' is 0x48 with
	// two and becomes 0xC8, 'i' is 0x69 with four and becomes 0xE9. "GA94" is the identifier that
	// opens A/53 user data. Both must be in the same packet to count.
	for (const probed_packet &packet : file.first("video")->packets)
		captioned += contains(packet.bytes, {'G', 'A', '9', '4'}) && contains(packet.bytes, {0xC8, 0xE9});
	// Exactly one: 0 would mean the caption was lost, 2 that it was repeated in another picture.
	EXPECT_EQ(captioned, 1u);
}

struct path_case {
	const char *what;
	std::string path;
	long long code;
};

TEST_F(file_outputs, ReportsABadPathAndAFullDisk)
{
	// Linux lets /dev/full be opened and then fails each write with "no space left". The link
	// gives it an ordinary .mp4 name, so the output meets the error only when it writes.
	std::filesystem::create_symlink("/dev/full", folder.file("full.mp4"));
	const path_case cases[] = {
		{"missing folder", folder.file("no such folder/x.mp4"), VUK_OUTPUT_BAD_PATH},
		{"full disk", folder.file("full.mp4"), VUK_OUTPUT_NO_SPACE},
	};
	for (const path_case &c : cases) {
		vuk_output *out = recording(c.path);
		plugin_test::output_signals &recorded = signals_of(out);
		// The start itself succeeds in both cases. The failure arrives later, as the code of a
		// single "stop" signal and with an error text.
		ASSERT_TRUE(vuk_output_start(out)) << c.what;
		EXPECT_EQ(wait_for_stop(out, 0), c.code) << c.what;
		EXPECT_EQ(recorded.count("stop"), 1u) << c.what;
		EXPECT_NE(vuk_output_get_last_error(out), nullptr) << c.what;
	}
}

TEST_F(file_outputs, SplitsAtKeyframesAndAnnouncesTheNextFile)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", folder.file("first.mp4").c_str());
	vuk_data_set_bool(settings, "split_file", true);
	// The limit of one second goes with the encoder's keyframe interval of one second below: a
	// part can end only at a keyframe, so a longer interval would make the parts longer too.
	vuk_data_set_int(settings, "max_time_sec", 1);
	vuk_data_set_string(settings, "directory", folder.path().c_str());
	// The name has no date or time in it, so the second part's name is already taken and gets a
	// number: "part.mp4", then "part (2).mp4".
	vuk_data_set_string(settings, "format", "part");
	vuk_data_set_string(settings, "extension", "mp4");
	vuk_data_set_bool(settings, "allow_spaces", true);
	vuk_output *out = output("ffmpeg_muxer", settings, video_encoder("vuk_x264", "superfast", 1),
				 {audio_encoder("ffmpeg_aac", 0)});
	vuk_data_release(settings);
	ASSERT_TRUE(start(out));
	plugin_test::output_signals &recorded = signals_of(out);
	// After two changes "first.mp4" and "part.mp4" are finished and a third file is being written.
	// Only the two finished ones are measured below.
	ASSERT_TRUE(vuk_test::wait_until([&] { return recorded.count("file_changed") >= 2; }));
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);

	std::vector<std::string> next_files;
	{
		// Signals may still be filling the list from another thread, so it is copied under the
		// lock. The wait above ensures that entries 0 and 1 exist.
		std::lock_guard lock(recorded.mutex);
		next_files = recorded.next_files;
	}
	EXPECT_EQ(next_files[0], folder.file("part.mp4"));
	EXPECT_EQ(next_files[1], folder.file("part (2).mp4"));
	const probed_file first = probe_media_file(folder.file("first.mp4"));
	ASSERT_TRUE(first.opened);
	EXPECT_NEAR(first.first("video")->decoded_seconds(), 1.0, 0.1);
	const probed_file second = probe_media_file(next_files[0]);
	ASSERT_TRUE(second.opened);
	EXPECT_NEAR(second.first("video")->decoded_seconds(), 1.0, 0.1);
	EXPECT_TRUE(second.first("video")->packets.front().keyframe);
	// Timestamps begin anew in each part; carried on from the first file, they would start near 1
	// s.
	EXPECT_LE(std::abs(second.start_seconds), 0.05);
}

size_t count_boxes(const std::vector<media_box> &boxes, const char *type)
{
	return size_t(
		std::count_if(boxes.begin(), boxes.end(), [&](const media_box &box) { return box.type == type; }));
}

// Returns boxes.end() when there is no such box. `from` must point into the same vector, and
// passing an earlier result makes the search go on from there.
std::vector<media_box>::const_iterator find_box(const std::vector<media_box> &boxes, const char *type,
						std::vector<media_box>::const_iterator from)
{
	return std::find_if(from, boxes.end(), [&](const media_box &box) { return box.type == type; });
}

// One index, ahead of the media, and no fragments.
bool is_ordinary(const std::vector<media_box> &boxes)
{
	// Iterators into one vector compare by position, here the order in the file: "moov" then
	// "mdat" passes, "mdat" then "moov" does not.
	return count_boxes(boxes, "moov") == 1 && count_boxes(boxes, "moof") == 0 &&
	       find_box(boxes, "moov", boxes.begin()) < find_box(boxes, "mdat", boxes.begin());
}

// Whether the file just finished was already ordinary when "file_changed" or "stop" told of it.
struct finished_file_checks {
	// Guards the fields below, which the signal handler writes while the test reads them.
	std::mutex mutex;
	// The file being written now, which becomes the finished one at the next signal.
	std::string current;
	std::vector<std::string> finished;
	// Runs parallel to `finished`: entry i tells of the file in finished[i].
	std::vector<bool> ordinary_when_told;
};

// The file is examined inside the handler, so the answer is its state at the moment of the signal
// and not some time later. The signal names only the next file, hence `current`: with "first.mp4"
// current and "part.mp4" announced, "first.mp4" is checked and "part.mp4" becomes current. Without
// a next file `current` stays as it is.
void check_finished_file(void *data, calldata *params)
{
	finished_file_checks *checks = static_cast<finished_file_checks *>(data);
	std::lock_guard lock(checks->mutex);
	checks->finished.push_back(checks->current);
	checks->ordinary_when_told.push_back(is_ordinary(top_level_boxes(checks->current)));
	const char *next = nullptr;
	if (calldata_get_string(params, "next_file", &next) && next)
		checks->current = next;
}

// Has to be called before the output starts, or `current` would not match the first signal.
// Nothing disconnects the handler, so `checks` must live until the last signal has been handled.
void watch_finished_files(vuk_output *out, finished_file_checks &checks, const std::string &first_path)
{
	checks.current = first_path;
	for (const char *signal : {"file_changed", "stop"})
		signal_handler_connect(vuk_output_get_signal_handler(out), signal, check_finished_file, &checks);
}

// The fixture hears a signal before the checks do: waits until they have seen the files too.
bool wait_for_checked_files(finished_file_checks &checks, size_t files)
{
	// The lock is taken anew at each try and not held between them, so the handler can get in to
	// add its entry.
	return vuk_test::wait_until([&] {
		std::lock_guard lock(checks.mutex);
		return checks.finished.size() >= files;
	});
}

// Where the file's first fragment ends once it is complete on the disk, 0 before.
uint64_t end_of_first_fragment(const std::string &path)
{
	// The search for "mdat" starts at the first "moof", which passes over any media ahead of it.
	// Without a "moof" the second search starts at the end and finds nothing, so the result is 0.
	const std::vector<media_box> boxes = top_level_boxes(path);
	const auto media = find_box(boxes, "mdat", find_box(boxes, "moof", boxes.begin()));
	return media == boxes.end() ? 0 : media->end;
}

// The file's first bytes, as a crash would leave them.
void copy_head(const std::string &from, const std::string &to, uint64_t size)
{
	std::ifstream in(from, std::ios::binary);
	std::vector<char> bytes(size);
	// Unused
	in.read(bytes.data(), std::streamsize(size));
	std::ofstream(to, std::ios::binary).write(bytes.data(), in.gcount());
}

struct hybrid_case {
	const char *id;
	const char *file;
};

// Both types run through the same tests, each with the extension that belongs to it.
constexpr hybrid_case hybrid_cases[] = {{"mp4_output", "hybrid.mp4"}, {"mov_output", "hybrid.mov"}};

TEST_F(file_outputs, HybridRecordingsEndAsOrdinaryFilesWithEveryPacket)
{
	for (const hybrid_case &c : hybrid_cases) {
		const std::string path = folder.file(c.file);
		vuk_output *out = recording(path, c.id);
		finished_file_checks checks;
		watch_finished_files(out, checks, path);
		ASSERT_EQ(record(out, 2000ms), VUK_OUTPUT_SUCCESS) << c.id;

		ASSERT_TRUE(wait_for_checked_files(checks, 1)) << c.id;
		{
			std::lock_guard lock(checks.mutex);
			// Compares length and content at once: exactly one signal came, and the file was
			// already ordinary by then.
			EXPECT_EQ(checks.ordinary_when_told, std::vector<bool>{true}) << c.id;
		}
		EXPECT_TRUE(is_ordinary(top_level_boxes(path))) << c.id;
		// The rewrite goes through a second file beside the recording, and none may be left
		// behind.
		EXPECT_FALSE(std::filesystem::exists(path + ".rewrite")) << c.id;
		const probed_file file = probe_media_file(path);
		ASSERT_TRUE(file.opened) << c.id;
		EXPECT_EQ(file.format_name, "mov,mp4,m4a,3gp,3g2,mj2") << c.id;
		ASSERT_EQ(file.count("video"), 1u) << c.id;
		ASSERT_EQ(file.count("audio"), 1u) << c.id;
		const probed_stream &video = *file.first("video");
		const probed_stream &audio = *file.first("audio");
		const double asked_seconds = double(stop_asked_usec - recorded_first_usec) / 1e6;
		EXPECT_GE(video.decoded_seconds(), 1.9) << c.id;
		EXPECT_LE(video.decoded_seconds(), asked_seconds + 0.1) << c.id;
		EXPECT_NEAR(audio.decoded_seconds(), video.decoded_seconds(), 0.1) << c.id;
		// The container shows up to the reference picture kept for the last B-frames, which can lie
		// the preset's three B-frames and one picture past the last decode time.
		EXPECT_NEAR(file.duration_seconds, video.decoded_seconds(), 4.0 / 30 + 0.01) << c.id;
		EXPECT_TRUE(video.packets.front().keyframe) << c.id;
		EXPECT_LE(std::abs(file.start_seconds), 0.0214) << c.id;
		// The rewrite lost no packet: every picture and every sound frame of the span is there.
		EXPECT_NEAR(double(video.packets.size()), 30.0 * video.decoded_seconds(), 1.0) << c.id;
		// An AAC frame is usually 1024 samples, 21.3 ms at 48 kHz. One lost frame would double the
		// step to 42.7 ms, over the limit.
		EXPECT_LT(audio.largest_dts_step(), 0.03) << c.id;
	}
}

TEST_F(file_outputs, HybridRecordingCutShortPlaysUpToItsLastFragment)
{
	for (const hybrid_case &c : hybrid_cases) {
		const std::string path = folder.file(c.file);
		const std::string copy = folder.file(std::string("copy of ") + c.file);
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "path", path.c_str());
		// Ten seconds between keyframes: only the cut by time ends the first fragment early.
		vuk_output *out = output(c.id, settings, video_encoder("vuk_x264", "superfast", 10),
					 {audio_encoder("ffmpeg_aac", 0)});
		vuk_data_release(settings);
		ASSERT_TRUE(start(out)) << c.id;
		// The file as a crash right after its first fragment would leave it, taken while it is written.
		uint64_t fragment_end = 0;
		// The condition also stores the position, so fragment_end keeps the value that ended the
		// wait. The file is read while the output is still writing it.
		ASSERT_TRUE(vuk_test::wait_until([&] { return (fragment_end = end_of_first_fragment(path)) > 0; }))
			<< c.id;
		// Cut exactly at the fragment's end, so nothing of a half-written second fragment gets
		// into the copy.
		copy_head(path, copy, fragment_end);
		// Shows that the copy was taken during the recording and does not owe its index to an
		// orderly stop.
		EXPECT_TRUE(vuk_output_active(out)) << c.id;

		const probed_file file = probe_media_file(copy);
		ASSERT_TRUE(file.opened) << c.id;
		ASSERT_EQ(file.count("video"), 1u) << c.id;
		ASSERT_EQ(file.count("audio"), 1u) << c.id;
		const probed_stream &video = *file.first("video");
		// At most two seconds, cut by time, each picture of them, not ten up to the next keyframe;
		// sooner where the encoder put a keyframe at a scene cut (the pattern's first picture late).
		EXPECT_GT(video.decoded_seconds(), 0.0) << c.id;
		EXPECT_LE(video.decoded_seconds(), 2.1) << c.id;
		EXPECT_NEAR(double(video.packets.size()), 30.0 * video.decoded_seconds(), 1.0) << c.id;
		EXPECT_TRUE(video.packets.front().keyframe) << c.id;
		EXPECT_NEAR(file.first("audio")->decoded_seconds(), video.decoded_seconds(), 0.1) << c.id;

		ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS) << c.id;
		// The same recording, stopped in order, does end as an ordinary file: the fragments are
		// only its form while it is written.
		EXPECT_TRUE(is_ordinary(top_level_boxes(path))) << c.id;
	}
}

TEST_F(file_outputs, HybridSplitRewritesEachPartBeforeAnnouncingTheNext)
{
	const std::string first_path = folder.file("first.mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", first_path.c_str());
	vuk_data_set_bool(settings, "split_file", true);
	vuk_data_set_int(settings, "max_time_sec", 1);
	vuk_data_set_string(settings, "directory", folder.path().c_str());
	vuk_data_set_string(settings, "format", "part");
	vuk_data_set_string(settings, "extension", "mp4");
	vuk_output *out = output("mp4_output", settings, video_encoder("vuk_x264", "superfast", 1),
				 {audio_encoder("ffmpeg_aac", 0)});
	vuk_data_release(settings);
	finished_file_checks checks;
	watch_finished_files(out, checks, first_path);
	ASSERT_TRUE(start(out));
	plugin_test::output_signals &recorded = signals_of(out);
	ASSERT_TRUE(vuk_test::wait_until([&] { return recorded.count("file_changed") >= 2; }));
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);

	// Each change finishes one file and the stop finishes the last. The count is read after the
	// stop because a third change may have come after the wait: three changes make four files.
	const size_t files = recorded.count("file_changed") + 1;
	ASSERT_TRUE(wait_for_checked_files(checks, files));
	std::lock_guard lock(checks.mutex);
	ASSERT_EQ(checks.finished.size(), files);
	EXPECT_EQ(checks.finished[1], folder.file("part.mp4"));
	for (size_t part = 0; part < checks.finished.size(); part++) {
		const std::string &path = checks.finished[part];
		// The first check is the state when the signal came, the next one the state now; a part
		// must be ordinary at both times.
		EXPECT_TRUE(checks.ordinary_when_told[part]) << path;
		EXPECT_TRUE(is_ordinary(top_level_boxes(path))) << path;
		const probed_file file = probe_media_file(path);
		ASSERT_TRUE(file.opened) << path;
		EXPECT_TRUE(file.first("video")->packets.front().keyframe) << path;
		// A part ends at the first keyframe from its second on; frames a busy machine skips
		// push that keyframe later.
		if (part + 1 < checks.finished.size()) {
			// The last part is left out, because the stop may cut it at any length.
			EXPECT_GE(file.first("video")->decoded_seconds(), 0.9) << path;
		}
	}
}

TEST_F(file_outputs, AFailedRewriteKeepsThePlayableFragmentsAndSaysSo)
{
	const std::string path = folder.file("kept.mp4");
	// Where the rewrite would go stands a folder: the copy cannot be made.
	std::filesystem::create_directory(path + ".rewrite");
	vuk_output *out = recording(path, "mp4_output");
	// The recording still counts as a success, since the fragmented file is complete and only its
	// rewriting failed.
	ASSERT_EQ(record(out, 1000ms), VUK_OUTPUT_SUCCESS);

	EXPECT_TRUE(std::filesystem::is_directory(path + ".rewrite"));
	// The fragments are still there, so the original was neither replaced nor damaged by the
	// attempt.
	EXPECT_GT(count_boxes(top_level_boxes(path), "moof"), 0u);
	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	EXPECT_GE(file.first("video")->decoded_seconds(), 0.9);
	// An error text is set even though the stop code was success; this is how the user gets to
	// hear of the kept fragments.
	const char *error = vuk_output_get_last_error(out);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(std::string(error).find("'" + path + "'"), std::string::npos) << error;
	const std::string warning = "Could not rewrite '" + path + "' as an ordinary file, it stays fragmented: ";
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	// rfind from position 0 tests for a beginning. The text after the colon is the reason for the
	// failure, which the test leaves open.
	EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
				[&](const std::string &line) { return line.rfind(warning, 0) == 0; }));
}

TEST_F(file_outputs, UsersMovflagsWinOverTheHybridRecording)
{
	const std::string path = folder.file("own flags.mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", path.c_str());
	// These flags ask libavformat for a new fragment at each keyframe and an index without samples
	// at the front.
	vuk_data_set_string(settings, "muxer_settings", "movflags=frag_keyframe+empty_moov");
	vuk_output *out = output("mp4_output", settings, video_encoder(), {audio_encoder("ffmpeg_aac", 0)});
	vuk_data_release(settings);
	ASSERT_EQ(record(out, 1000ms), VUK_OUTPUT_SUCCESS);

	// Fragments as asked, left as they are.
	EXPECT_GT(count_boxes(top_level_boxes(path), "moof"), 0u);
	EXPECT_TRUE(probe_media_file(path).opened);
	// Fragments the user asked for are no failure, unlike those kept after a failed rewrite.
	EXPECT_EQ(vuk_output_get_last_error(out), nullptr);
}

// An H.264 encoder over libavcodec's libx264 that fails on its thirtieth frame.
struct failing_encoder {
	AVCodecContext *context = nullptr;
	AVFrame *frame = nullptr;
	AVPacket *packet = nullptr;
	// Owns the bytes that the last packet handed out points to. They stay valid until the next
	// encode call overwrites them or the encoder is destroyed.
	std::vector<uint8_t> bytes;
	int frames = 0;
};

void *failing_create(vuk_data *, vuk_encoder *encoder)
{
	failing_encoder *failing = new failing_encoder;
	const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
	failing->context = avcodec_alloc_context3(codec);
	failing->context->width = int(vuk_encoder_get_width(encoder));
	failing->context->height = int(vuk_encoder_get_height(encoder));
	failing->context->pix_fmt = AV_PIX_FMT_NV12;
	failing->context->time_base = {1, 30};
	failing->context->gop_size = 30;
	AVDictionary *options = nullptr;
	av_dict_set(&options, "preset", "ultrafast", 0);
	// Without lookahead or B-frames each frame yields its packet at once, so pictures are already
	// in the file when the failure comes.
	av_dict_set(&options, "tune", "zerolatency", 0);
	avcodec_open2(failing->context, codec, &options);
	// avcodec_open2 leaves the options it did not use in the dictionary, which remains the
	// caller's to free.
	av_dict_free(&options);
	failing->frame = av_frame_alloc();
	failing->packet = av_packet_alloc();
	return failing;
}

void failing_destroy(void *data)
{
	failing_encoder *failing = static_cast<failing_encoder *>(data);
	avcodec_free_context(&failing->context);
	av_frame_free(&failing->frame);
	av_packet_free(&failing->packet);
	delete failing;
}

bool failing_encode(void *data, encoder_raw_frame *raw, vuk_encoder_packet *packet, bool *received)
{
	failing_encoder *failing = static_cast<failing_encoder *>(data);
	// Counted before encoding: 29 frames go through, and the thirtieth call fails without touching
	// libx264.
	if (++failing->frames == 30)
		return false;
	AVFrame *frame = failing->frame;
	frame->format = AV_PIX_FMT_NV12;
	frame->width = failing->context->width;
	frame->height = failing->context->height;
	frame->pts = raw->pts;
	// NV12 has two planes, the luma and the interleaved chroma. The frame only borrows the
	// caller's pointers; as it has no buffer references, libavcodec copies the data when it needs
	// it beyond the call.
	for (int plane = 0; plane < 2; plane++) {
		frame->data[plane] = raw->data[plane];
		frame->linesize[plane] = int(raw->linesize[plane]);
	}
	avcodec_send_frame(failing->context, frame);
	*received = avcodec_receive_packet(failing->context, failing->packet) == 0;
	// No packet yet is not an error: the call succeeds with *received false.
	if (!*received)
		return true;
	// Copied out because av_packet_unref below frees the packet's own data.
	failing->bytes.assign(failing->packet->data, failing->packet->data + failing->packet->size);
	packet->data = failing->bytes.data();
	packet->size = failing->bytes.size();
	packet->pts = failing->packet->pts;
	packet->dts = failing->packet->dts;
	packet->type = VUK_ENCODER_VIDEO;
	packet->keyframe = failing->packet->flags & AV_PKT_FLAG_KEY;
	packet->priority = packet->drop_priority = packet->keyframe ? 3 : 2;
	av_packet_unref(failing->packet);
	return true;
}

TEST_F(file_outputs, AnEncoderFailureStopsWithItsCodeAndLeavesAReadableFile)
{
	vuk_encoder_info info = {};
	info.id = "failing_h264";
	info.type = VUK_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = [](void *) { return "Failing H.264"; };
	info.create = failing_create;
	info.destroy = failing_destroy;
	info.encode = failing_encode;
	// Must agree with the pixel format in failing_create and the two planes in failing_encode, as
	// that code reads the frames as NV12 without converting them.
	info.get_video_info = [](void *, video_scale_request *request) { request->format = VIDEO_FORMAT_NV12; };
	vuk_register_encoder(&info);

	const std::string path = folder.file("failed.mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", path.c_str());
	vuk_output *out =
		output("ffmpeg_muxer", settings, video_encoder("failing_h264"), {audio_encoder("ffmpeg_aac", 0)});
	vuk_data_release(settings);
	ASSERT_TRUE(start(out));
	// The test never asks for a stop; the one awaited here comes from the encoder's failure and
	// carries its code.
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_ENCODE_ERROR);

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	ASSERT_EQ(file.count("video"), 1u);
	const size_t pictures = file.first("video")->packets.size();
	EXPECT_GT(pictures, 0u);
	// Only 29 frames were encoded before the failure, so thirty pictures cannot be there, while
	// more than zero shows that the file was closed with what it had.
	EXPECT_LT(pictures, 30u);
}

} // namespace
