// The advanced mode built from basic.ini and the encoder files: which encoders and outputs it
// makes, and the exact settings each gets.
#include "advanced-output-fixture.hpp"
#include "main-window/outputs/advanced-output.hpp"

#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// An audio encoder type offering the given bitrates as its "bitrate" list.
template <int... bitrates> void RegisterListedAudioEncoder(const char *id)
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = VUK_ENCODER_AUDIO;
	info.codec = "aac";
	info.get_name = [](void *) { return "Listed"; };
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	// Encoding succeeds but never yields a packet, which is enough for tests that look only at
	// settings.
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *received) {
		*received = false;
		return true;
	};
	info.get_frame_size = [](void *) { return size_t(1024); };
	info.get_properties = [](void *) {
		vuk_properties *props = vuk_properties_create();
		vuk_property *list =
			vuk_properties_add_list(props, "bitrate", "Bitrate", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
		// The list comes from the template arguments because the callback is a plain function
		// pointer, and a lambda that captured the bitrates could not become one.
		for (const int bitrate : {bitrates...})
			vuk_property_list_add_int(list, std::to_string(bitrate).c_str(), bitrate);
		return props;
	};
	vuk_register_encoder(&info);
}

// Each test builds a handler from profile text, runs the update or setup step it is about, then
// reads the settings back from the encoders and outputs.
class AdvancedSettings : public AdvancedOutputTest {
      protected:
	void SetUp() override
	{
		AdvancedOutputTest::SetUp();
		// Registered before anything asks for bitrate lists: those are built once per process.
		RegisterListedAudioEncoder<96, 128, 160>("three_bitrates_aac");
		RegisterListedAudioEncoder<10000, 20000>("oversized_aac");
		// Every test therefore starts with service limits of 2500 for video and 64 for audio;
		// those about other things switch them off or look at values the limits do not touch.
		UseAdjustingService("RTMP");
	}

	// The handler over a profile of these lines below "[Output]\nMode=Advanced\n[AdvOut]\n".
	std::unique_ptr<AdvancedOutput> Build(const std::string &advOut, const std::string &more = "")
	{
		// Tests may repeat a key set here, such as AudioEncoder, and rely on the later line
		// winning. The second text comes last because it may open a new section, which would
		// swallow any [AdvOut] lines after it.
		LoadProfile("[Output]\nMode=Advanced\n[AdvOut]\nAudioEncoder=ffmpeg_aac\nRecAudioEncoder=ffmpeg_aac\n" +
			    advOut + more);
		return std::make_unique<AdvancedOutput>(window.get());
	}

	// The settings come with a reference that the holder releases on return; the number is read
	// before that.
	static long long SettingOf(vuk_encoder *encoder, const char *name)
	{
		VUKDataAutoRelease settings = vuk_encoder_get_settings(encoder);
		return vuk_data_get_int(settings, name);
	}

	// Returns a std::string so that the text is copied before the settings object it belongs to is
	// released.
	static std::string OutputSetting(vuk_output *output, const char *name)
	{
		VUKDataAutoRelease settings = vuk_output_get_settings(output);
		return vuk_data_get_string(settings, name);
	}
};

} // namespace

TEST_F(AdvancedSettings, MakesTheEncodersAndOutputsTheProfileNames)
{
	// Track keys count from 1 and mixers from 0, so TrackIndex=2 is mixer 1 and VodTrackIndex=4 is
	// mixer 3 below.
	auto handler = Build("Encoder=vuk_x264\nRecEncoder=vuk_x264\nRecFormat2=hybrid_mov\nRecRB=true\n"
			     "TrackIndex=2\nVodTrackIndex=4\n");
	EXPECT_STREQ(vuk_output_get_id(handler->fileOutput), "mov_output");
	EXPECT_STREQ(vuk_output_get_name(handler->fileOutput), "adv_file_output");
	ASSERT_TRUE(handler->replayBuffer);
	EXPECT_STREQ(vuk_output_get_id(handler->replayBuffer), "replay_buffer");
	EXPECT_STREQ(vuk_output_get_name(handler->replayBuffer), "Replay Buffer");
	EXPECT_STREQ(vuk_encoder_get_name(handler->streamVideoEncoder), "advanced_video_stream");
	ASSERT_TRUE(handler->recordVideoEncoder);
	EXPECT_STREQ(vuk_encoder_get_name(handler->recordVideoEncoder), "advanced_video_recording");
	EXPECT_STREQ(vuk_encoder_get_name(handler->streamAudioEncoder), "adv_stream_audio");
	EXPECT_EQ(vuk_encoder_get_mixer_index(handler->streamAudioEncoder), 1u);
	EXPECT_STREQ(vuk_encoder_get_name(handler->archiveAudioEncoder), "adv_archive_audio");
	EXPECT_EQ(vuk_encoder_get_mixer_index(handler->archiveAudioEncoder), 3u);
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		// These are the names right after construction; the test of track names finds others once
		// UpdateAudioSettings has run. One side is a std::string, so the text is compared and not
		// the pointers.
		EXPECT_EQ(vuk_encoder_get_name(handler->recordTrackEncoders[i]),
			  "adv_record_audio_" + std::to_string(i));
		EXPECT_EQ(vuk_encoder_get_name(handler->streamTrackEncoders[i]),
			  "adv_stream_audio_" + std::to_string(i));
		EXPECT_EQ(vuk_encoder_get_mixer_index(handler->recordTrackEncoders[i]), i);
	}
	// Naming a recording encoder is what gives the recording its own, even though both keys name
	// the same type.
	EXPECT_FALSE(handler->useStreamEncoder || handler->ffmpegOutput);
}

TEST_F(AdvancedSettings, TheRecordingFormatPicksTheOutputTypeExactly)
{
	// Only the two exact hybrid names have outputs of their own. Hybrid_MP4 differs just in letter
	// case and falls to ffmpeg_muxer like the other formats.
	const std::pair<const char *, const char *> cases[] = {
		{"hybrid_mp4", "mp4_output"},   {"hybrid_mov", "mov_output"},       {"mkv", "ffmpeg_muxer"},
		{"Hybrid_MP4", "ffmpeg_muxer"}, {"fragmented_mp4", "ffmpeg_muxer"},
	};
	for (const auto &[format, type] : cases) {
		auto handler = Build(std::string("RecFormat2=") + format + "\n");
		EXPECT_STREQ(vuk_output_get_id(handler->fileOutput), type) << format;
		EXPECT_FALSE(handler->replayBuffer) << "no replay buffer without RecRB";
		EXPECT_FALSE(handler->recordVideoEncoder) << "RecEncoder defaults to the stream's";
	}
}

TEST_F(AdvancedSettings, TheFFmpegTypeInAnyLetterCaseHasNoReplayBuffer)
{
	// Registered before Build, because the handler creates its file output while it is
	// constructed.
	RegisterIdleOutputType("ffmpeg_output", VUK_OUTPUT_AV);
	// The replay buffer and a separate recording encoder are both asked for, so their absence
	// below is due to the FFmpeg type and not to a missing key.
	auto handler = Build("RecType=ffMPEG\nRecRB=true\nRecEncoder=vuk_x264\n");
	EXPECT_TRUE(handler->ffmpegOutput);
	EXPECT_TRUE(handler->ffmpegRecording) << "FFOutputToFile defaults to true";
	EXPECT_STREQ(vuk_output_get_name(handler->fileOutput), "adv_ffmpeg_output");
	EXPECT_FALSE(handler->replayBuffer);
	EXPECT_FALSE(handler->recordVideoEncoder);
	EXPECT_FALSE(handler->StartReplayBuffer()) << "a replay buffer start fails";
	// The refused start must show exactly one box; the ASSERT also guards the index on the next
	// line.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Failed to start the replay buffer");
}

TEST_F(AdvancedSettings, TrackNamesAndBitratesReachTheAudioEncoders)
{
	// ApplyServiceSettings=false keeps the service's audio limit of 64 away from the stream
	// encoder, which would hide the choice of bitrate.
	auto handler = Build("RecAudioEncoder=three_bitrates_aac\nAudioEncoder=three_bitrates_aac\n"
			     "Track1Name=Commentary\nTrack1Bitrate=130\nTrack2Bitrate=400\nTrack3Bitrate=128\n"
			     "Track4Bitrate=50\nTrackIndex=1\nVodTrackIndex=2\nApplyServiceSettings=false\n");
	handler->UpdateAudioSettings();
	// The encoder lists 96, 128 and 160. A request is raised to the next listed value, so 130
	// gives 160 and 50 gives 96; 128 is listed and stays, and 400 falls back to the largest, 160.
	// Tracks 5 and 6 have no key and also end at 160.
	const long long expected[] = {160, 160, 128, 96, 160, 160};
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		// A track without a name key is called by its number counted from 1, so index 1 is Track2.
		const std::string name = i == 0 ? "Commentary" : "Track" + std::to_string(i + 1);
		EXPECT_EQ(vuk_encoder_get_name(handler->recordTrackEncoders[i]), name);
		EXPECT_EQ(vuk_encoder_get_name(handler->streamTrackEncoders[i]), name);
		EXPECT_EQ(SettingOf(handler->recordTrackEncoders[i], "bitrate"), expected[i]) << "track " << i + 1;
	}
	// The stream encoder follows track 1 (130 becomes 160) and the archive encoder track 2 (400
	// becomes 160).
	EXPECT_EQ(SettingOf(handler->streamAudioEncoder, "bitrate"), 160);
	EXPECT_EQ(SettingOf(handler->archiveAudioEncoder, "bitrate"), 160);
}

TEST_F(AdvancedSettings, ABitrateWithNoUsableCandidateIs192)
{
	auto handler = Build("Track1Bitrate=130\n");
	// The same request of 130 gives 192 here and 160 below, so the result depends on the list of
	// the encoder type passed in. Track index 0 reads Track1Bitrate.
	EXPECT_EQ(handler->GetAudioBitrate(0, "oversized_aac"), 192);
	EXPECT_EQ(handler->GetAudioBitrate(0, "three_bitrates_aac"), 160);
}

TEST_F(AdvancedSettings, TheServiceLimitsTheStreamAudioUnlessTheUserIgnoresThem)
{
	auto limited = Build("AudioEncoder=three_bitrates_aac\nTrack1Bitrate=160\n");
	limited->UpdateAudioSettings();
	// 160 is on the encoder's list, so the drop to 64 can only come from the service.
	EXPECT_EQ(SettingOf(limited->streamAudioEncoder, "bitrate"), 64);
	EXPECT_EQ(SettingOf(limited->recordTrackEncoders[0], "bitrate"), 160) << "a recording track keeps its own";

	// IgnoreRecommended belongs to [Stream1], so it goes in the second argument, after the
	// [AdvOut] lines.
	auto ignoring =
		Build("AudioEncoder=three_bitrates_aac\nTrack1Bitrate=160\n", "[Stream1]\nIgnoreRecommended=true\n");
	ignoring->UpdateAudioSettings();
	EXPECT_EQ(SettingOf(ignoring->streamAudioEncoder, "bitrate"), 160);
}

TEST_F(AdvancedSettings, TheServiceMayOnlyLowerAKeyframeIntervalTheUserLeftAtZeroOrSetHigher)
{
	// Pairs of the user's interval and the one applied. The service writes 4 each time: 0 takes
	// it, 2 is lower and is kept, 8 is brought down to 4.
	const std::pair<int, int> cases[] = {{0, 4}, {2, 2}, {8, 4}};
	for (const auto &[user, applied] : cases) {
		WriteProfileFile("streamEncoder.json",
				 "{\"keyint_sec\": " + std::to_string(user) + ", \"bitrate\": 6000}");
		auto handler = Build("");
		handler->UpdateStreamSettings();
		EXPECT_EQ(SettingOf(handler->streamVideoEncoder, "keyint_sec"), applied) << "user " << user;
		// The bitrate is capped at 2500 in all three cases, also where the user's keyframe
		// interval wins.
		EXPECT_EQ(SettingOf(handler->streamVideoEncoder, "bitrate"), 2500) << "the service's limit";
	}
}

TEST_F(AdvancedSettings, IgnoringTheServiceLimitsKeepsTheBitrateAndSaysSo)
{
	WriteProfileFile("streamEncoder.json", "{\"bitrate\": 6000}");
	auto handler = Build("", "[Stream1]\nIgnoreRecommended=true\n");
	// Cleared after Build so that only lines from UpdateStreamSettings remain; the comparison
	// below is with the whole list, and one extra info line would fail it.
	log->lines.clear();
	handler->UpdateStreamSettings();
	EXPECT_EQ(SettingOf(handler->streamVideoEncoder, "bitrate"), 6000);
	EXPECT_EQ(log->texts(LOG_INFO), std::vector<std::string>{"User is ignoring service bitrate limits.\nService "
								 "Recommendations:\n\tvideo bitrate: 2500\n\taudio "
								 "bitrate: 64"});

	// Build rewrites basic.ini, so IgnoreRecommended is gone, while streamEncoder.json still holds
	// 6000. Not applying the service's settings gives a warning in place of the list of
	// recommendations.
	auto unapplied = Build("ApplyServiceSettings=false\n");
	log->lines.clear();
	unapplied->UpdateStreamSettings();
	EXPECT_EQ(SettingOf(unapplied->streamVideoEncoder, "bitrate"), 6000);
	EXPECT_EQ(log->texts(LOG_WARNING), std::vector<std::string>{"User is ignoring service settings."});
}

TEST_F(AdvancedSettings, AVideoFormatEncodersCannotTakeAsksForNV12)
{
	auto handler = Build("");
	handler->UpdateStreamSettings();
	// With NV12 video the encoder is left to take the format as it comes.
	EXPECT_EQ(vuk_encoder_get_preferred_video_format(handler->streamVideoEncoder), VIDEO_FORMAT_NONE);
	// The first handler and its encoders go before the video is reset, so none of them is left
	// over from the old video.
	handler.reset();
	ResetVideo(320, 180, VIDEO_FORMAT_I444);
	auto onI444 = Build("");
	onI444->UpdateStreamSettings();
	EXPECT_EQ(vuk_encoder_get_preferred_video_format(onI444->streamVideoEncoder), VIDEO_FORMAT_NV12);
}

TEST_F(AdvancedSettings, TheStreamEncoderIsRescaledOnlyWithAScaleTypeAndASize)
{
	struct RescaleCase {
		const char *lines;
		uint32_t width;
		uint32_t height;
	};
	// Only the first case has both a scale type and a readable size. A filter of 0, an empty size
	// and one that is not a number pair each leave the 320 x 180 of the video.
	const RescaleCase cases[] = {
		{"RescaleFilter=3\nRescaleRes=256x144\n", 256, 144},
		{"RescaleFilter=0\nRescaleRes=256x144\n", 320, 180},
		{"RescaleFilter=3\nRescaleRes=\n", 320, 180},
		{"RescaleFilter=3\nRescaleRes=wide\n", 320, 180},
	};
	for (const RescaleCase &c : cases) {
		auto handler = Build(c.lines);
		// The size is checked after this call, as this test expects rescaling to be in place once
		// the outputs are set up.
		handler->SetupOutputs();
		EXPECT_EQ(vuk_encoder_get_width(handler->streamVideoEncoder), c.width) << c.lines;
		EXPECT_EQ(vuk_encoder_get_height(handler->streamVideoEncoder), c.height) << c.lines;
	}
}

TEST_F(AdvancedSettings, RecordingTracksFollowTheMaskOrTheOneFLVTrack)
{
	struct TrackCase {
		const char *lines;
		std::vector<size_t> tracks; // record track of each audio index, in order
	};
	// RecTracks is a bit mask: 5 is binary 101, so tracks 0 and 2. An empty mask falls back to the
	// stream's track, and FLV takes the single FLVTrack even when the mask of 63 selects all six.
	const TrackCase cases[] = {
		{"RecTracks=5\n", {0, 2}},
		{"RecTracks=0\nTrackIndex=2\n", {1}},
		{"RecFormat2=flv\nFLVTrack=3\nRecTracks=63\n", {2}},
	};
	for (const TrackCase &c : cases) {
		auto handler = Build(std::string(c.lines) + "RecRB=true\n");
		handler->SetupOutputs();
		// The replay buffer must carry the same tracks as the file, so both go through the same
		// check.
		for (vuk_output *output : {handler->fileOutput.Get(), handler->replayBuffer.Get()}) {
			std::vector<size_t> tracks;
			for (size_t index = 0; index < MAX_AUDIO_MIXES; index++) {
				// Encoders are expected at consecutive audio indexes from 0, whatever their track
				// numbers: with a mask of 5, track 2 sits at index 1. The first empty index
				// therefore ends the list.
				vuk_encoder *encoder = vuk_output_get_audio_encoder(output, index);
				if (!encoder)
					break;
				// Finds the track by comparing encoder pointers, since the index on the output
				// does not tell it.
				for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
					if (encoder == handler->recordTrackEncoders[i].Get())
						tracks.push_back(i);
			}
			EXPECT_EQ(tracks, c.tracks) << c.lines << vuk_output_get_name(output);
			// No RecEncoder is given, so both outputs share the stream's video encoder.
			EXPECT_EQ(vuk_output_get_video_encoder(output), handler->streamVideoEncoder.Get());
		}
	}
}

TEST_F(AdvancedSettings, FragmentedFormatsGetTheMovflagsBeforeTheCustomText)
{
	struct MuxerCase {
		const char *lines;
		const char *muxer;
		bool warned;
	};
	// An empty custom key still leaves the joining space after the flags, while a missing key does
	// not. Custom text with its own movflags replaces the built-in ones and brings the warning;
	// mkv gets only the custom text.
	const MuxerCase cases[] = {
		{"RecFormat2=fragmented_mp4\nRecMuxerCustom=faststart=1\n",
		 "movflags=frag_keyframe+empty_moov+delay_moov faststart=1", false},
		{"RecFormat2=fragmented_mp4\nRecMuxerCustom=\n", "movflags=frag_keyframe+empty_moov+delay_moov ",
		 false},
		{"RecFormat2=fragmented_mov\n", "movflags=frag_keyframe+empty_moov+delay_moov", false},
		{"RecFormat2=fragmented_mp4\nRecMuxerCustom=movflags=faststart\n", "movflags=faststart", true},
		{"RecFormat2=mkv\nRecMuxerCustom=cluster_size_limit=1\n", "cluster_size_limit=1", false},
	};
	for (const MuxerCase &c : cases) {
		auto handler = Build(std::string(c.lines) + "RecFilePath=" + recordings.string() + "\n");
		log->lines.clear();
		handler->SetupOutputs();
		EXPECT_EQ(OutputSetting(handler->fileOutput, "muxer_settings"), c.muxer) << c.lines;
		// At this stage the path is still the recording folder as configured, with no file name
		// added.
		EXPECT_EQ(OutputSetting(handler->fileOutput, "path"), recordings.string());
		const std::vector<std::string> warnings = log->texts(LOG_WARNING);
		// Looks for this one warning among all of them, so unrelated warnings do not disturb the
		// case.
		const bool warned = std::find(warnings.begin(), warnings.end(),
					      "User enabled fragmented recording, but custom muxer settings contained "
					      "movflags.") != warnings.end();
		EXPECT_EQ(warned, c.warned) << c.lines;
	}
}

TEST_F(AdvancedSettings, AnArchiveTrackNeedsPermissionAndADifferentMixer)
{
	struct ArchiveCase {
		const char *serviceName;
		const char *lines;
		std::optional<size_t> mixer;
	};
	// The service name must match as a whole but in any letter case: "tWITCH" passes, "Twitch
	// Plus" does not. The last two cases fail on the switch and on sharing the stream's track.
	// VodTrackIndex=3 is mixer 2.
	const ArchiveCase cases[] = {
		{"tWITCH", "VodTrackEnabled=true\nTrackIndex=1\nVodTrackIndex=3\n", 2},
		{"Twitch Plus", "VodTrackEnabled=true\nTrackIndex=1\nVodTrackIndex=3\n", std::nullopt},
		{"Twitch", "VodTrackEnabled=false\nTrackIndex=1\nVodTrackIndex=3\n", std::nullopt},
		{"Twitch", "VodTrackEnabled=true\nTrackIndex=3\nVodTrackIndex=3\n", std::nullopt},
	};
	for (const ArchiveCase &c : cases) {
		// The service is replaced for each case, because its name is part of what decides.
		UseAdjustingService("RTMP", c.serviceName);
		auto handler = Build(c.lines);
		EXPECT_EQ(handler->ArchiveTrackMixer(window->GetService()), c.mixer) << c.serviceName << " " << c.lines;
	}
}

TEST_F(AdvancedSettings, SimulcastLayersFollowTheStreamEncoderOnlyWhenAskedFor)
{
	// The main encoder counts as one layer, so a total of 1 leaves nothing to add.
	for (const char *layers : {"0", "1"}) {
		auto handler = Build("", std::string("[Stream1]\nWHIPSimulcastTotalLayers=") + layers + "\n");
		EXPECT_FALSE(handler->simulcastEncoders) << layers << " layers make no list";
	}
	WriteProfileFile("streamEncoder.json", "{\"bitrate\": 1800}");
	auto handler =
		Build("RescaleFilter=4\nApplyServiceSettings=false\n", "[Stream1]\nWHIPSimulcastTotalLayers=3\n");
	// Must hold before the list is dereferenced on the next line.
	ASSERT_TRUE(handler->simulcastEncoders);
	const auto &encoders = handler->simulcastEncoders->encoders;
	// Three layers in total are the main encoder and two more.
	ASSERT_EQ(encoders.size(), 2u);
	EXPECT_STREQ(vuk_encoder_get_id(encoders[0]), "vuk_x264");
	// 320 * 2 / 3 is 213, made even as 212; 180 * 2 / 3 is 120 and needs no change.
	EXPECT_EQ(vuk_encoder_get_width(encoders[0]), 212u) << "two thirds of the 320 x 180 video, made even";
	EXPECT_EQ(vuk_encoder_get_height(encoders[0]), 120u);
	// This is the scale type that RescaleFilter=4 selects.
	EXPECT_EQ(vuk_encoder_get_scale_type(encoders[0]), VUK_SCALE_LANCZOS);
	handler->UpdateStreamSettings();
	// The layers get two thirds and one third of the main bitrate: 1800 * 2 / 3 = 1200 and 1800 /
	// 3 = 600. They are checked after UpdateStreamSettings, which the main encoder's 1800 goes
	// through as well.
	EXPECT_EQ(SettingOf(encoders[0], "bitrate"), 1200);
	EXPECT_EQ(SettingOf(encoders[1], "bitrate"), 600);
	EXPECT_EQ(SettingOf(handler->streamVideoEncoder, "bitrate"), 1800) << "the main encoder keeps the full rate";
}
