// The simple output mode's encoders and outputs as a profile's basic.ini sets them up.
#include "outputs-fixture.hpp"

#include "main-window/outputs/simple-output.hpp"

#include "libvuk/log-capture.hpp"
#include "support/frontend/whip-service-type.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reads back what SimpleOutput puts on its encoders and outputs for given profile values. Some
// tests use the handler the window made in Open; others change the profile and build a second
// handler, because encoders and buffer are chosen from the profile when the handler is made.
// Settings arrive on the encoders through Update or ApplyRecordingQuality, and on the outputs
// through ConfigureFileOutput or PrepareRecording. The last test adds its own output and service
// types to follow simulcast layers up to the stream output.
class SimpleOutputSettings : public OutputsTest {
      protected:
	SimpleOutput &Handler()
	{
		// The window holds the handler by its base type. A failed cast is reported with EXPECT
		// because ASSERT cannot be used in a function that returns a value.
		auto *simple = dynamic_cast<SimpleOutput *>(window->outputHandler.get());
		EXPECT_NE(simple, nullptr);
		return *simple;
	}
	config_t *Profile() { return window->Config(); }
};

std::string setting_text(vuk_data *settings, const char *name)
{
	const char *text = vuk_data_get_string(settings, name);
	// Returns a copy, so the text stays valid after the settings are released; null becomes an
	// empty string.
	return text ? text : "";
}

} // namespace

TEST_F(SimpleOutputSettings, SimpleEncoderNamesMapToTheirTypes)
{
	// Empty and unknown names fall back to vuk_x264, so a profile with an unusable name still gets
	// an encoder.
	const std::pair<const char *, const char *> cases[] = {
		{"x264", "vuk_x264"},
		{"x264_lowcpu", "vuk_x264"},
		{"", "vuk_x264"},
		{"X264", "vuk_x264"},
		{"something_else", "vuk_x264"},
		{"qsv", "vuk_qsv11_v2"},
		{"amd_hevc", "h265_texture_amf"},
		{"nvenc", "ffmpeg_nvenc"},
		{"nvenc_hevc", "ffmpeg_hevc_nvenc"},
		{"nvenc_av1", "vuk_nvenc_av1_tex"},
		{"apple_h264", "com.apple.videotoolbox.videoencoder.ave.avc"},
	};
	for (const auto &[name, id] : cases)
		EXPECT_STREQ(get_simple_output_encoder(name), id) << name;
	EXPECT_STREQ(get_simple_output_encoder(nullptr), "vuk_x264");
}

TEST_F(SimpleOutputSettings, StreamEncodersTakeTheProfilesBitratesAndPreset)
{
	Open("StreamEncoder=x264\nVBitrate=2500\nABitrate=170\nPreset=faster\n");
	SimpleOutput &simple = Handler();
	// Writes the profile's current values into the encoders' settings, which are read back below.
	simple.Update();

	EXPECT_STREQ(vuk_encoder_get_id(simple.streamVideo), "vuk_x264");
	EXPECT_STREQ(vuk_encoder_get_name(simple.streamVideo), "simple_video_stream");
	// The settings come with a reference that the holder gives back at the end of the scope.
	VUKDataAutoRelease video(vuk_encoder_get_settings(simple.streamVideo));
	EXPECT_EQ(vuk_data_get_int(video, "bitrate"), 2500);
	EXPECT_EQ(setting_text(video, "rate_control"), "CBR");
	EXPECT_EQ(setting_text(video, "preset"), "faster");

	// 170 is not offered: the next higher bitrate streams, the stored value stays.
	EXPECT_STREQ(vuk_encoder_get_name(simple.streamAudio), "simple_aac");
	EXPECT_STREQ(vuk_encoder_get_name(simple.archiveAudio), "simple_archive_audio");
	// The archive audio takes the mixer at index 1, so it can carry other sound than the one at
	// index 0.
	EXPECT_EQ(vuk_encoder_get_mixer_index(simple.archiveAudio), 1u);
	VUKDataAutoRelease audio(vuk_encoder_get_settings(simple.streamAudio));
	EXPECT_EQ(vuk_data_get_int(audio, "bitrate"), 192);
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "ABitrate"), 170);
}

TEST_F(SimpleOutputSettings, RecordingQualityFollowsTheOutputDiagonal)
{
	Open("RecQuality=Small\nRecEncoder=x264\n");
	struct QualityCase {
		const char *quality;
		const char *encoder;
		int width, height;
		int crf;
		const char *preset;
	};
	// A smaller picture gets a lower CRF, which means higher quality: Small goes from 23 at
	// 1920x1080 to 21 at 1280x720 and 18 at 854x480. HQ lies 7 below Small at each of these sizes.
	// The low-CPU encoder takes another 2 off, so 23 becomes 21 and 11 becomes 9, and its preset
	// changes to ultrafast.
	const QualityCase cases[] = {
		{"Small", "x264", 1920, 1080, 23, "veryfast"},
		{"Small", "x264", 1280, 720, 21, "veryfast"},
		{"Small", "x264", 854, 480, 18, "veryfast"},
		{"HQ", "x264", 1920, 1080, 16, "veryfast"},
		{"HQ", "x264", 1280, 720, 14, "veryfast"},
		{"HQ", "x264", 854, 480, 11, "veryfast"},
		{"Small", "x264_lowcpu", 1920, 1080, 21, "ultrafast"},
		{"HQ", "x264_lowcpu", 854, 480, 9, "ultrafast"},
	};
	for (const QualityCase &c : cases) {
		config_set_string(Profile(), "SimpleOutput", "RecQuality", c.quality);
		config_set_string(Profile(), "SimpleOutput", "RecEncoder", c.encoder);
		config_set_int(Profile(), "Video", "OutputCX", c.width);
		config_set_int(Profile(), "Video", "OutputCY", c.height);
		// Made after the profile is changed, so that this handler is built from the case's quality
		// and encoder, not from what Open wrote.
		SimpleOutput handler(window.get());
		handler.ApplyRecordingQuality();
		VUKDataAutoRelease settings(vuk_encoder_get_settings(handler.recordVideo));
		const std::string label = std::string(c.quality) + " " + c.encoder + " " + std::to_string(c.width);
		EXPECT_EQ(vuk_data_get_int(settings, "crf"), c.crf) << label;
		EXPECT_EQ(setting_text(settings, "preset"), c.preset) << label;
		EXPECT_EQ(setting_text(settings, "rate_control"), "CRF") << label;
		EXPECT_STREQ(vuk_encoder_get_name(handler.recordVideo), "simple_video_recording") << label;
	}
}

TEST_F(SimpleOutputSettings, StreamQualityRecordsWithTheStreamEncoders)
{
	Open("RecQuality=Stream\n");
	SimpleOutput &simple = Handler();
	EXPECT_FALSE(simple.ownRecordEncoders);
	// Compares the pointers: recording uses the very same encoder objects, not copies with equal
	// settings.
	EXPECT_EQ(simple.recordVideo.Get(), simple.streamVideo.Get());
	EXPECT_EQ(simple.recordAudio.Get(), simple.streamAudio.Get());
	// Pausing the recording would also hold up the encoders the stream needs, so shared encoders
	// rule it out.
	EXPECT_FALSE(window->recordingPausable);
}

TEST_F(SimpleOutputSettings, RecordingTracksBindInOrderWithoutGaps)
{
	// RecTracks is a bit mask: 5 is binary 101, which selects the tracks at index 0 and 2.
	Open("RecQuality=Small\nRecFormat2=mkv\nRecTracks=5\n");
	SimpleOutput &simple = Handler();
	EXPECT_TRUE(window->recordingPausable);
	simple.PrepareRecording();
	EXPECT_EQ(vuk_output_get_video_encoder(simple.fileOutput), simple.recordVideo.Get());
	EXPECT_EQ(vuk_output_get_audio_encoder(simple.fileOutput, 0), simple.trackAudio[0].Get());
	// The track at index 2 moves up to the output's slot 1, so the unselected track leaves no hole
	// and slot 2 stays empty.
	EXPECT_EQ(vuk_output_get_audio_encoder(simple.fileOutput, 1), simple.trackAudio[2].Get());
	EXPECT_EQ(vuk_output_get_audio_encoder(simple.fileOutput, 2), nullptr);
	EXPECT_STREQ(vuk_output_get_id(simple.fileOutput), "ffmpeg_muxer");
}

TEST_F(SimpleOutputSettings, AnFlvRecordingHasOneAudioTrack)
{
	// The same mask of two tracks as above, yet with flv the single recordAudio encoder fills slot
	// 0 and slot 1 stays empty.
	Open("RecQuality=Small\nRecFormat2=flv\nRecTracks=5\n");
	SimpleOutput &simple = Handler();
	simple.PrepareRecording();
	EXPECT_EQ(vuk_output_get_audio_encoder(simple.fileOutput, 0), simple.recordAudio.Get());
	EXPECT_EQ(vuk_output_get_audio_encoder(simple.fileOutput, 1), nullptr);
}

TEST_F(SimpleOutputSettings, FragmentedRecordingsGetTheFragmentFlags)
{
	Open("RecFormat2=fragmented_mp4\n");
	SimpleOutput &simple = Handler();
	struct MuxerCase {
		const char *custom; // null: no key
		const char *written;
		bool warned;
	};
	// A missing key gives the flags alone, while an empty value still gets the separating space,
	// hence the trailing blank in the second case. Custom text is appended after the flags unless
	// it contains movflags itself; then it replaces them and a warning is logged.
	const MuxerCase cases[] = {
		{nullptr, "movflags=frag_keyframe+empty_moov+delay_moov", false},
		{"", "movflags=frag_keyframe+empty_moov+delay_moov ", false},
		{"brand=mp42", "movflags=frag_keyframe+empty_moov+delay_moov brand=mp42", false},
		{"movflags=faststart", "movflags=faststart", true},
	};
	const char *warning = "User enabled fragmented recording, but custom muxer settings contained movflags.";
	for (const MuxerCase &c : cases) {
		// Removing the key matters because the window's profile is shared by the cases, and an
		// empty value is a case of its own.
		if (c.custom)
			config_set_string(Profile(), "SimpleOutput", "MuxerCustom", c.custom);
		else
			config_remove_value(Profile(), "SimpleOutput", "MuxerCustom");
		// A new capture for each case, so a warning from one does not count in the next.
		log_capture log;
		simple.ConfigureFileOutput(false);
		VUKDataAutoRelease settings(vuk_output_get_settings(simple.fileOutput));
		EXPECT_EQ(setting_text(settings, "muxer_settings"), c.written) << (c.custom ? c.custom : "none");
		const std::vector<std::string> warnings = log.texts(LOG_WARNING);
		// Counts this one message instead of comparing the whole list, so other warnings do not
		// disturb the test.
		EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warning), c.warned ? 1 : 0);
		EXPECT_EQ(setting_text(settings, "path").rfind(recordings.string() + "/", 0), 0u);
	}
}

TEST_F(SimpleOutputSettings, TheReplayBufferHasNoSizeLimitWithSharedEncoders)
{
	Open("RecRB=true\nRecRBSize=300\nRecRBTime=45\nRecRBPrefix=Clip\n");
	// The 300 from the profile applies when the recording has its own encoders. With Stream
	// quality it is written as 0, and the time limit of 45 seconds is what bounds the buffer.
	const std::pair<const char *, int> cases[] = {{"Stream", 0}, {"Small", 300}};
	for (const auto &[quality, size] : cases) {
		config_set_string(Profile(), "SimpleOutput", "RecQuality", quality);
		SimpleOutput handler(window.get());
		ASSERT_TRUE(handler.replayBuffer);
		// The argument selects the output to configure: true for the replay buffer, false for the
		// recording file.
		handler.ConfigureFileOutput(true);
		VUKDataAutoRelease settings(vuk_output_get_settings(handler.replayBuffer));
		EXPECT_EQ(vuk_data_get_int(settings, "max_size_mb"), size) << quality;
		EXPECT_EQ(vuk_data_get_int(settings, "max_time_sec"), 45) << quality;
		EXPECT_EQ(setting_text(settings, "directory"), recordings.string()) << quality;
		// The prefix from the profile is followed by a space, as in the saved file's name.
		EXPECT_EQ(setting_text(settings, "format").rfind("Clip ", 0), 0u) << quality;
		EXPECT_EQ(setting_text(settings, "extension"), "mp4") << quality;
	}
}

TEST_F(SimpleOutputSettings, WithoutReplayBufferKeyTheHandlerHasNone)
{
	Open("");
	EXPECT_FALSE(Handler().HasReplayBuffer());
	// Starting without a buffer has to answer false and not touch a missing output.
	EXPECT_FALSE(Handler().StartReplayBuffer());
}

namespace {

// A WHIP server's service and an output that sends several video tracks to it.
void RegisterWhipTypes()
{
	RegisterWhipServiceType();
	// Zeroed first, so the callbacks not set below are null.
	vuk_output_info output = {};
	output.id = "test_whip_output";
	// The multi-track flag is what lets one output hold several video encoders.
	output.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE | VUK_OUTPUT_MULTI_TRACK_VIDEO;
	output.protocols = "WHIP";
	output.get_name = [](void *) { return "Test WHIP"; };
	// Uses the output itself as its private data: that is not null and leaves destroy nothing to
	// free.
	output.create = [](vuk_data *, vuk_output *made) -> void * { return made; };
	output.destroy = [](void *) {};
	// The output refuses to start, so a test can set it up and look at its encoders without
	// sending anything.
	output.start = [](void *) { return false; };
	output.stop = [](void *, uint64_t) {};
	output.encoded_packet = [](void *, vuk_encoder_packet *) {};
	vuk_register_output(&output);
}

} // namespace

TEST_F(SimpleOutputSettings, SimulcastLayersStreamBesideTheMainEncoderOnlyWhenAskedFor)
{
	// Registered before the window starts, so the types exist when its handler is made.
	RegisterWhipTypes();
	Open("StreamEncoder=x264\nVBitrate=3000\n",
	     "[Stream1]\nWHIPSimulcastTotalLayers=3\n[AdvOut]\nRescaleFilter=4\n");
	// The total includes the main encoder, so with 0 or 1 layers there is nothing to add beside
	// it.
	for (int layers : {0, 1}) {
		config_set_int(Profile(), "Stream1", "WHIPSimulcastTotalLayers", layers);
		SimpleOutput handler(window.get());
		EXPECT_FALSE(handler.simulcastEncoders) << layers << " layers make no list";
	}
	// The loop left 1 in the profile, while the window's handler was built with 3. The value is
	// put back so that both agree in the calls below.
	config_set_int(Profile(), "Stream1", "WHIPSimulcastTotalLayers", 3);
	SimpleOutput &simple = Handler();
	ASSERT_TRUE(simple.simulcastEncoders);
	const auto &encoders = simple.simulcastEncoders->encoders;
	// Three layers in total are the main encoder and these two.
	ASSERT_EQ(encoders.size(), 2u);
	const uint32_t width = video_output_get_width(vuk_get_video());
	const uint32_t height = video_output_get_height(vuk_get_video());
	const std::pair<uint32_t, const char *> layers[] = {{2, "whip_simulcast_2"}, {1, "whip_simulcast_1"}};
	for (size_t i = 0; i < encoders.size(); i++) {
		EXPECT_STREQ(vuk_encoder_get_id(encoders[i]), "vuk_x264") << "the stream encoder's type";
		EXPECT_STREQ(vuk_encoder_get_name(encoders[i]), layers[i].second);
		// Divides by the layer count first, in whole numbers, then multiplies and clears the
		// lowest bit to keep the size even. A width of 1366 gives 1366 / 3 = 455, so the layers
		// are 910 wide and 454, not 455.
		EXPECT_EQ(vuk_encoder_get_width(encoders[i]), (layers[i].first * (width / 3)) & ~1u);
		EXPECT_EQ(vuk_encoder_get_height(encoders[i]), (layers[i].first * (height / 3)) & ~1u);
		// The scale filter comes from RescaleFilter in the [AdvOut] section, even in the simple
		// mode.
		EXPECT_EQ(vuk_encoder_get_scale_type(encoders[i]), VUK_SCALE_LANCZOS);
	}

	simple.Update();
	// Each layer gets its share of the 3000 in the profile: two thirds is 2000, one third is 1000.
	const int bitrates[] = {2000, 1000};
	for (size_t i = 0; i < encoders.size(); i++) {
		VUKDataAutoRelease settings(vuk_encoder_get_settings(encoders[i]));
		EXPECT_EQ(vuk_data_get_int(settings, "bitrate"), bitrates[i]) << vuk_encoder_get_name(encoders[i]);
		EXPECT_EQ(setting_text(settings, "rate_control"), "CBR");
	}
	VUKDataAutoRelease main(vuk_encoder_get_settings(simple.streamVideo));
	EXPECT_EQ(vuk_data_get_int(main, "bitrate"), 3000) << "the main encoder keeps the full rate";

	VUKOwnedRef<vuk_service, vuk_service_release> whip(vuk_service_create("whip_custom", "whip", nullptr, nullptr));
	bool prepared = false;
	// The result is checked directly afterwards, so the callback has to be called before
	// SetupStreaming returns.
	simple.SetupStreaming(whip, [&](bool ready) { prepared = ready; });
	ASSERT_TRUE(prepared);
	// The service's protocol decides the output type, here the one registered for WHIP.
	ASSERT_STREQ(vuk_output_get_id(simple.streamOutput), "test_whip_output");
	// The main encoder takes slot 0 and the layers follow from larger to smaller, in the order of
	// the list.
	EXPECT_EQ(vuk_output_get_video_encoder2(simple.streamOutput, 0), simple.streamVideo.Get());
	EXPECT_EQ(vuk_output_get_video_encoder2(simple.streamOutput, 1), encoders[0].Get());
	EXPECT_EQ(vuk_output_get_video_encoder2(simple.streamOutput, 2), encoders[1].Get());
}
