// The advanced mode's starts: a real recording probed with libavformat, the replay buffer's and
// the stream's settings, and a stream that fails to start.
#include "advanced-output-fixture.hpp"
#include "main-window/outputs/advanced-output.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The codec parameters of one stream, copied by value because the originals belong to the demuxer
// context that ProbeStreams closes before it returns.
struct ProbedStream {
	AVMediaType type;
	AVCodecID codec;
	int width;
	int height;
};

// Opens the finished file as a player would and lists its streams in file order. A file that
// cannot be opened and one whose streams cannot be read both give an empty list, so callers check
// the size before they index.
std::vector<ProbedStream> ProbeStreams(const std::string &path)
{
	AVFormatContext *context = nullptr;
	std::vector<ProbedStream> streams;
	// On failure avformat_open_input frees the context itself, so this early return has nothing to
	// close.
	if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0)
		return streams;
	if (avformat_find_stream_info(context, nullptr) >= 0) {
		for (unsigned i = 0; i < context->nb_streams; i++) {
			const AVCodecParameters *codec = context->streams[i]->codecpar;
			streams.push_back({codec->codec_type, codec->codec_id, codec->width, codec->height});
		}
	}
	avformat_close_input(&context);
	return streams;
}

// Each test calls Build with its own profile keys. SetUp has by then put a picture on channel 0
// and written the encoder settings, which a test may overwrite before it builds the handler.
class AdvancedStarts : public AdvancedOutputTest {
      protected:
	void SetUp() override
	{
		AdvancedOutputTest::SetUp();
		VUKDataAutoRelease settings = vuk_data_create();
		// Every byte is 0xff, so this is opaque white whatever the order of the colour channels.
		vuk_data_set_int(settings, "color", 0xffffffff);
		picture = vuk_source_create("color_source", "white", settings, nullptr);
		vuk_set_output_source(0, picture);
		// The bitrate of 300 is what the recording test later looks for to tell this file's
		// settings from the ones it writes over them.
		WriteProfileFile(
			"streamEncoder.json",
			"{\"rate_control\": \"CBR\", \"bitrate\": 300, \"preset\": \"ultrafast\", \"keyint_sec\": 1}");
	}

	void TearDown() override
	{
		// The handler was built on the raw window pointer, so it goes before the base fixture is
		// torn down. Channel 0 is emptied before the test gives up its own reference to the
		// picture.
		handler.reset();
		vuk_set_output_source(0, nullptr);
		vuk_source_release(picture);
		AdvancedOutputTest::TearDown();
	}

	// The text in advOut lands inside [AdvOut], so it holds bare keys. The text in more comes last
	// and may open sections of its own, as "[Output]" does in the recording test.
	void Build(const std::string &advOut, const std::string &more = "")
	{
		LoadProfile("[Output]\nMode=Advanced\n[AdvOut]\nAudioEncoder=ffmpeg_aac\nRecAudioEncoder=ffmpeg_aac\n"
			    "RecFilePath=" +
			    recordings.string() + "\n" + advOut + more);
		handler = std::make_unique<AdvancedOutput>(window.get());
	}

	static VUKDataAutoRelease SettingsOf(vuk_output *output) { return vuk_output_get_settings(output); }

	vuk_source *picture = nullptr;
	std::unique_ptr<AdvancedOutput> handler;
};

} // namespace

TEST_F(AdvancedStarts, RecordsTheChosenTracksIntoTheProfilesFolder)
{
	// RecTracks is a bit mask: 3 is binary 11, the first two tracks, which is why the probe below
	// expects two audio streams beside the video. The odd spelling of the split type still has to
	// select splitting by time.
	Build("RecFormat2=hybrid_mp4\nRecTracks=3\nRecSplitFile=true\nRecSplitFileType=tIME\n",
	      "[Output]\nFilenameFormatting=advanced take\n");
	ASSERT_TRUE(handler->StartRecording());
	ASSERT_TRUE(WaitWithEvents([&] { return handler->RecordingActive() && handler->recordingActive; }));
	{
		VUKDataAutoRelease settings = SettingsOf(handler->fileOutput);
		// The keys given to Build name no split time, so this is the default: 15 × 60 = 900
		// seconds. The size limit stays 0 because the split goes by time.
		EXPECT_EQ(vuk_data_get_int(settings, "max_time_sec"), 900) << "15 minutes";
		EXPECT_EQ(vuk_data_get_int(settings, "max_size_mb"), 0);
		EXPECT_TRUE(vuk_data_get_bool(settings, "split_file"));
		EXPECT_STREQ(vuk_data_get_string(settings, "extension"), "mp4");
		EXPECT_STREQ(vuk_data_get_string(settings, "format"), "advanced take");
	}

	// The stream shares the running recording's encoder: preparing a stream leaves it alone.
	WriteProfileFile("streamEncoder.json", "{\"rate_control\": \"CBR\", \"bitrate\": 4000}");
	RegisterIdleOutputType("rtmp_output", VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "RTMP");
	UseAdjustingService("RTMP");
	bool prepared = false;
	// Waiting on the returned future makes sure the callback has written to the local flag before
	// it is checked.
	handler->SetupStreaming(window->GetService(), [&](bool result) { prepared = result; }).wait();
	EXPECT_TRUE(prepared);
	{
		// 300 comes from the file SetUp wrote. Reading 4000 here would mean that preparing the
		// stream had changed the encoder under the running recording.
		VUKDataAutoRelease settings = vuk_encoder_get_settings(handler->streamVideoEncoder);
		EXPECT_EQ(vuk_data_get_int(settings, "bitrate"), 300);
	}

	// Thirty frames go through first, so that the file holds real picture data for the probe to
	// identify.
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_output_get_total_frames(handler->fileOutput) >= 30; }));
	handler->StopRecording(false);
	// Stopping is asynchronous. The path and the file are looked at only after both the output and
	// the handler's own flag say that recording is over.
	ASSERT_TRUE(WaitWithEvents([&] { return !handler->RecordingActive() && !handler->recordingActive; }));

	const std::string path = handler->LastRecordingPath();
	EXPECT_EQ(std::filesystem::path(path), recordings / "advanced take.mp4");
	const std::vector<ProbedStream> streams = ProbeStreams(path);
	// This has to be an ASSERT: a failed probe gives an empty list, and the lines below index into
	// it.
	ASSERT_EQ(streams.size(), 3u) << "one picture and two audio tracks in " << path;
	EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
	EXPECT_EQ(streams[0].codec, AV_CODEC_ID_H264);
	EXPECT_EQ(streams[0].width, 320);
	EXPECT_EQ(streams[0].height, 180);
	for (size_t i = 1; i < streams.size(); i++) {
		EXPECT_EQ(streams[i].type, AVMEDIA_TYPE_AUDIO);
		EXPECT_EQ(streams[i].codec, AV_CODEC_ID_AAC);
	}
}

TEST_F(AdvancedStarts, AFailedRecordingStartIsShownWithTheOutputsError)
{
	// Registers an idle type under the id "ffmpeg_output", so that the start fails here without
	// any real encoding.
	RegisterIdleOutputType("ffmpeg_output", VUK_OUTPUT_AV);
	Build("RecType=FFmpeg\nFFOutputToFile=false\nFFAudioMixes=5\n");
	EXPECT_FALSE(handler->StartRecording());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, "Failed to start recording");
	EXPECT_EQ(dialogs->boxes[0].text, "Starting the output failed. Please check the log for details.");
	EXPECT_FALSE(handler->RecordingActive());
	// 5 is binary 101, the first and third tracks. The mask reaches the output unchanged even
	// though the start failed.
	EXPECT_EQ(vuk_output_get_mixers(handler->fileOutput), 5u) << "the FFmpeg output records the mixers asked for";
}

TEST_F(AdvancedStarts, AReplayBufferWithABitrateRateControlHasNoSizeLimit)
{
	struct ReplayCase {
		const char *encoderFile;
		long long maxSize;
	};
	// With a bitrate the buffer is bounded by its time alone, so the size limit is 0, and the
	// lower-case "cbr" must count as CBR too. CRF has no bitrate to go by, so RecRBSize=300
	// becomes the limit.
	const ReplayCase cases[] = {
		{"{\"rate_control\": \"cbr\", \"bitrate\": 300}", 0},
		{"{\"rate_control\": \"CRF\", \"crf\": 23}", 300},
	};
	for (const ReplayCase &c : cases) {
		// Assigning a new handler in Build would construct it before destroying the old one, so
		// the old one is dropped first and the two never overlap.
		handler.reset();
		WriteProfileFile("streamEncoder.json", c.encoderFile);
		// The prefix and suffix are read from [SimpleOutput] although the mode is Advanced. They
		// are joined to the file name format with spaces, giving "Clip ... End".
		Build("RecRB=true\nRecRBTime=7\nRecRBSize=300\nRecFormat2=mkv\n",
		      "[SimpleOutput]\nRecRBPrefix=Clip\nRecRBSuffix=End\n");
		ASSERT_TRUE(handler->StartReplayBuffer()) << c.encoderFile;
		{
			VUKDataAutoRelease settings = SettingsOf(handler->replayBuffer);
			EXPECT_EQ(vuk_data_get_int(settings, "max_size_mb"), c.maxSize) << c.encoderFile;
			EXPECT_EQ(vuk_data_get_int(settings, "max_time_sec"), 7);
			EXPECT_STREQ(vuk_data_get_string(settings, "extension"), "mkv");
			EXPECT_STREQ(vuk_data_get_string(settings, "directory"), recordings.c_str());
			EXPECT_STREQ(vuk_data_get_string(settings, "format"), "Clip %CCYY-%MM-%DD %hh-%mm-%ss End");
		}
		handler->StopReplayBuffer(true);
		// The buffer has to be inactive before the next round destroys its handler.
		ASSERT_TRUE(WaitWithEvents([&] { return !handler->ReplayBufferActive(); }));
	}
}

TEST_F(AdvancedStarts, AStreamThatFailsToStartKeepsTheOutputsErrorText)
{
	RegisterIdleOutputType("rtmp_output", VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "RTMP");
	UseAdjustingService("RTMP");
	Build("");
	// The two rounds cover the log line without and with an error: the empty text adds nothing,
	// the other one appends "  Last Error: refused by the server".
	for (const std::string error : {"", "refused by the server"}) {
		idleOutputStartError = error;
		bool prepared = false;
		handler->SetupStreaming(window->GetService(), [&](bool result) { prepared = result; });
		// There is no wait on the future here, so the callback must already have run when
		// SetupStreaming returns.
		ASSERT_TRUE(prepared);
		// Cleared in each round, so a warning left by the previous one cannot satisfy the search.
		log->lines.clear();
		EXPECT_FALSE(handler->StartStreaming(window->GetService()));
		EXPECT_EQ(handler->lastError, error);
		const std::string line = "Stream output type 'rtmp_output' failed to start!" +
					 (error.empty() ? std::string() : "  Last Error: " + error);
		const std::vector<std::string> warnings = log->texts(LOG_WARNING);
		EXPECT_NE(std::find(warnings.begin(), warnings.end(), line), warnings.end()) << line;
	}
	EXPECT_STREQ(vuk_output_get_name(handler->streamOutput), "adv_stream");
	EXPECT_EQ(handler->outputType, "rtmp_output");
	EXPECT_TRUE(dialogs->boxes.empty()) << "the main window tells of a failed stream";
}

TEST_F(AdvancedStarts, AStreamWithoutAnOutputTypeCannotBePrepared)
{
	UseAdjustingService("WHIP");
	Build("");
	std::vector<bool> results;
	std::shared_future<void> done =
		handler->SetupStreaming(window->GetService(), [&](bool result) { results.push_back(result); });
	// The callback must run exactly once, with false; a second call would add another element.
	EXPECT_EQ(results, std::vector<bool>{false});
	// A wait of zero seconds only polls. The future has to be ready even after a failure, or a
	// caller waiting on it would hang.
	EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
	EXPECT_FALSE(handler->streamOutput);
}

TEST_F(AdvancedStarts, TheArchiveTrackComesAndGoesWithTheServicesPermission)
{
	RegisterIdleOutputType("rtmp_output",
			       VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE | VUK_OUTPUT_MULTI_TRACK,
			       "RTMP");
	UseAdjustingService("RTMP", "Twitch");
	// Track numbers in the profile count from 1, while the encoder slots of the output count from
	// 0. The archive track takes slot 1, beside the stream's own audio in slot 0.
	Build("VodTrackEnabled=true\nTrackIndex=1\nVodTrackIndex=2\n");
	handler->SetupStreaming(window->GetService(), [](bool) {});
	handler->StartStreaming(window->GetService());
	EXPECT_EQ(vuk_output_get_audio_encoder(handler->streamOutput, 1), handler->archiveAudioEncoder.Get());

	// The same handler is prepared again for a service without the permission. Slot 1 must be
	// emptied, or the archive encoder of the first stream would stay attached, while slot 0 keeps
	// the stream's audio.
	UseAdjustingService("RTMP", "Elsewhere");
	handler->SetupStreaming(window->GetService(), [](bool) {});
	handler->StartStreaming(window->GetService());
	EXPECT_EQ(vuk_output_get_audio_encoder(handler->streamOutput, 1), nullptr);
	EXPECT_EQ(vuk_output_get_audio_encoder(handler->streamOutput, 0), handler->streamAudioEncoder.Get());
}

TEST_F(AdvancedStarts, AnSRTStreamSendsTheMaskedTracks)
{
	RegisterIdleOutputType("ffmpeg_mpegts_muxer",
			       VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE | VUK_OUTPUT_MULTI_TRACK, "SRT");
	UseAdjustingService("SRT");
	// 5 is binary 101, so track encoders 0 and 2 are chosen. They are packed without a gap:
	// encoder 2 goes to output slot 1, not slot 2.
	Build("StreamMultiTrackAudioMixes=5\n");
	bool prepared = false;
	handler->SetupStreaming(window->GetService(), [&](bool result) { prepared = result; });
	ASSERT_TRUE(prepared);
	EXPECT_STREQ(vuk_output_get_id(handler->streamOutput), "ffmpeg_mpegts_muxer");
	EXPECT_EQ(vuk_output_get_audio_encoder(handler->streamOutput, 0), handler->streamTrackEncoders[0].Get());
	EXPECT_EQ(vuk_output_get_audio_encoder(handler->streamOutput, 1), handler->streamTrackEncoders[2].Get());
	EXPECT_EQ(vuk_output_get_video_encoder(handler->streamOutput), handler->streamVideoEncoder.Get());
}
