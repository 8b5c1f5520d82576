// The audio bitrate tables: what each encoder type offers, the encoder chosen per bitrate and codec,
// and the closest available bitrate.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/outputs/audio-encoders.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/temp-folder.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An audio encoder type whose only behaviour is the property list it builds.
struct BitrateEncoderType {
	std::string id;
	std::string codec;
	void (*add_bitrate)(vuk_properties *props);
	vuk_encoder_info info = {};
};

// Set by the modified callback of range_opus, so the test can tell which sample rate the settings
// held when the property list was evaluated.
long long bitrateSampleRateSeen = 0;

// The info points into the strings of type and to type itself, so the object must stay in place
// while the encoder type is in use.
void RegisterBitrateEncoderType(BitrateEncoderType &type)
{
	vuk_encoder_info &info = type.info;
	info.id = type.id.c_str();
	info.type = VUK_ENCODER_AUDIO;
	info.codec = type.codec.c_str();
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<BitrateEncoderType *>(type_data)->id.c_str(); };
	// No encoder can be created from these types; the tables need only their properties.
	info.create = [](vuk_data *, vuk_encoder *) -> void * { return nullptr; };
	info.destroy = [](void *) {};
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return false; };
	info.get_frame_size = [](void *) -> size_t { return 1024; };
	info.get_properties2 = [](void *, void *type_data) {
		vuk_properties *props = vuk_properties_create();
		static_cast<BitrateEncoderType *>(type_data)->add_bitrate(props);
		return props;
	};
	vuk_register_encoder(&info);
}

// Adds the bitrates as an integer list. The entry equal to disabled is listed but switched off,
// and the default of -1 matches none of the bitrates used here.
void AddIntegerList(vuk_properties *props, std::initializer_list<int> bitrates, int disabled = -1)
{
	vuk_property *list =
		vuk_properties_add_list(props, "bitrate", "Bitrate", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	for (int bitrate : bitrates) {
		const size_t index = vuk_property_list_add_int(list, std::to_string(bitrate).c_str(), bitrate);
		if (bitrate == disabled)
			vuk_property_list_item_disable(list, index, true);
	}
}

// Collects log lines for as long as it lives and then puts the former handler back. It replaces
// that handler, so the lines do not reach it meanwhile.
class BitrateLogLines {
      public:
	BitrateLogLines()
	{
		base_get_log_handler(&previous, &previousParam);
		base_set_log_handler(&BitrateLogLines::Record, this);
	}
	~BitrateLogLines() { base_set_log_handler(previous, previousParam); }

	// Matches the level and the whole formatted text, not a part of it.
	bool Has(int level, const std::string &line)
	{
		std::lock_guard<std::mutex> guard(mutex);
		return std::find(lines.begin(), lines.end(), std::make_pair(level, line)) != lines.end();
	}

      private:
	// The arguments are valid only during this call, so the text is formatted at once. The lock
	// covers just the append, because log calls may come from several threads.
	static void Record(int level, const char *format, va_list args, void *param)
	{
		auto *self = static_cast<BitrateLogLines *>(param);
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		std::lock_guard<std::mutex> guard(self->mutex);
		self->lines.emplace_back(level, text);
	}

	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
	std::mutex mutex;
	std::vector<std::pair<int, std::string>> lines;
};

class AudioBitrateTables : public MainWindowCoreTest {};

} // namespace

// An exact match wins, then the next higher entry, then the highest one below: with the common map
// 100 gives 128, 200 gives 192 and 20 gives 64. An empty map gives 192, and so does a map holding
// only 12000, even when 12000 is requested.
TEST(AudioBitrateClosest, PicksTheNextHigherOrElseTheNextLowerBitrate)
{
	const AudioBitrateMap common = {{64, "a"}, {96, "a"}, {128, "a"}, {160, "a"}, {192, "a"}};
	const AudioBitrateMap huge = {{12000, "a"}};
	const AudioBitrateMap low = {{32, "a"}, {48, "a"}};
	const AudioBitrateMap empty;
	struct ClosestCase {
		const AudioBitrateMap *map;
		int requested;
		int expected;
	};
	const ClosestCase cases[] = {
		{&common, 128, 128}, {&common, 100, 128}, {&common, 200, 192}, {&common, 20, 64},
		{&common, 64, 64},   {&huge, 128, 192},   {&huge, 12000, 192}, {&low, 320, 48},
		{&low, 40, 48},      {&empty, 128, 192},  {&empty, 0, 192},
	};
	for (const ClosestCase &c : cases)
		EXPECT_EQ(FindClosestAvailableAudioBitrate(c.requested, *c.map), c.expected)
			<< "requested " << c.requested << " from " << c.map->size() << " entries";
}

// Where several encoders offer a bitrate, one is preferred over the others. For AAC, 128 and 256
// go to CoreAudio_AAC and 160 goes to other_aac, while ffmpeg_aac keeps 64 and 192, which nobody
// else offers. Its disabled 96 appears nowhere.
TEST_F(AudioBitrateTables, MapEachBitrateToTheLastPreferredEncoderOnceAndForAll)
{
	// The tables are the process's own, so this one case builds them and checks every rule.
	BitrateEncoderType types[] = {
		{"ffmpeg_aac", "aac",
		 [](vuk_properties *p) {
			 AddIntegerList(p, {64, 96, 128, 160, 192}, 96);
		 }},
		{"ffmpeg_opus", "opus", [](vuk_properties *p) { AddIntegerList(p, {500}); }},
		{"CoreAudio_AAC", "aac",
		 [](vuk_properties *p) {
			 AddIntegerList(p, {128, 256});
		 }},
		{"other_aac", "aac",
		 [](vuk_properties *p) {
			 AddIntegerList(p, {160, 256, 320});
		 }},
		{"range_opus", "opus",
		 [](vuk_properties *p) {
			 vuk_property *rate = vuk_properties_add_int(p, "samplerate", "Rate", 8000, 96000, 1);
			 vuk_property_set_modified_callback(rate, [](vuk_properties *, vuk_property *, vuk_data *s) {
				 bitrateSampleRateSeen = vuk_data_get_int(s, "samplerate");
				 return true;
			 });
			 // Stepping by 32 from 32 gives 32, 64 and 96; the next step, 128, lies above the
			 // maximum of 100.
			 vuk_properties_add_int(p, "bitrate", "Bitrate", 32, 100, 32);
		 }},
		{"names_aac", "aac",
		 [](vuk_properties *p) {
			 vuk_properties_add_list(p, "bitrate", "Bitrate", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
		 }},
		{"plain_mp3", "mp3", [](vuk_properties *) {}},
	};
	for (BitrateEncoderType &type : types)
		RegisterBitrateEncoderType(type);

	TempFolder folder("vuk-bitrates");
	auto window = std::make_unique<VUKBasic>();
	window->profileConfig.reset(config_create((folder.path / "basic.ini").c_str()));
	// The sample rate must be in the profile, and the window known to the application, before the
	// first table is requested, because that request fixes the tables for the rest of the process.
	config_set_uint(window->Config(), "Audio", "SampleRate", 44100);
	VUKAppTestAccess::SetMainWindow(*app, window.get());

	// Has to exist before the tables are built, since the lines checked below are logged only
	// then.
	BitrateLogLines log;
	const AudioBitrateMap aac = GetSimpleAACEncoderBitrateMap();
	const AudioBitrateMap opus = GetSimpleOpusEncoderBitrateMap();
	EXPECT_EQ(aac, (AudioBitrateMap{{64, "ffmpeg_aac"},
					{128, "CoreAudio_AAC"},
					{160, "other_aac"},
					{192, "ffmpeg_aac"},
					{256, "CoreAudio_AAC"},
					{320, "other_aac"}}));
	// The 500 that ffmpeg_opus lists is not used. It stands for the same bitrates as ffmpeg_aac,
	// 64, 128, 160 and 192, and loses 64 to range_opus.
	EXPECT_EQ(opus, (AudioBitrateMap{{32, "range_opus"},
					 {64, "range_opus"},
					 {96, "range_opus"},
					 {128, "ffmpeg_opus"},
					 {160, "ffmpeg_opus"},
					 {192, "ffmpeg_opus"}}));
	EXPECT_EQ(bitrateSampleRateSeen, 44100) << "the profile's sample rate reaches the encoder's list";

	// These are the enabled entries of ffmpeg_aac. They also answer for an unknown encoder and for
	// one without usable bitrates, yet names_aac does not enter the AAC map with them.
	const std::vector<int> fallback = {64, 128, 160, 192};
	EXPECT_EQ(GetAudioEncoderBitrates("ffmpeg_aac"), fallback);
	EXPECT_EQ(GetAudioEncoderBitrates("ffmpeg_opus"), fallback);
	EXPECT_EQ(GetAudioEncoderBitrates("names_aac"), fallback) << "an empty list falls back";
	EXPECT_EQ(GetAudioEncoderBitrates("unknown"), fallback);
	EXPECT_EQ(GetAudioEncoderBitrates("range_opus"), (std::vector<int>{32, 64, 96}));
	EXPECT_STREQ(GetSimpleAACEncoderForBitrate(128), "CoreAudio_AAC");
	EXPECT_EQ(GetSimpleAACEncoderForBitrate(100), nullptr) << "no rounding to a neighbour";

	// The string list causes two errors: one for its format and, as no bitrate was gathered from
	// it, one for the encoder as a whole.
	EXPECT_TRUE(log.Has(LOG_ERROR, "Encoder 'names_aac' (names_aac) returned bitrate VUK_PROPERTY_LIST property "
				       "of unhandled format 3"));
	EXPECT_TRUE(log.Has(LOG_ERROR, "Could not enumerate names_aac encoder bitrates"));
	// plain_mp3 adds no bitrate property at all, which is reported as type 0.
	EXPECT_TRUE(
		log.Has(LOG_ERROR, "Encoder 'plain_mp3' (plain_mp3) returned bitrate property of unhandled type 0"));
	EXPECT_TRUE(log.Has(LOG_DEBUG, "range_opus (range_opus) encoder bitrates:\n\t 32 kbit/s\n\t 64 kbit/s\n\t 96 "
				       "kbit/s"));
	// Bitrates are padded to three characters, so 32 has a space after the tab and 128 has none.
	EXPECT_TRUE(log.Has(LOG_DEBUG, "Opus simple encoder bitrate mapping:\n\t 32 kbit/s: 'range_opus' (range_opus)"
				       "\n\t 64 kbit/s: 'range_opus' (range_opus)\n\t 96 kbit/s: 'range_opus' "
				       "(range_opus)\n\t128 kbit/s: 'ffmpeg_opus' (ffmpeg_opus)\n\t160 kbit/s: "
				       "'ffmpeg_opus' (ffmpeg_opus)\n\t192 kbit/s: 'ffmpeg_opus' (ffmpeg_opus)"));

	// A rebuild would run the callback of range_opus again and leave 48000 in
	// bitrateSampleRateSeen; the value must still be 44100.
	config_set_uint(window->Config(), "Audio", "SampleRate", 48000);
	EXPECT_EQ(GetSimpleAACEncoderBitrateMap(), aac) << "built once, kept after a sample-rate change";
	EXPECT_EQ(GetAudioEncoderBitrates("range_opus"), (std::vector<int>{32, 64, 96}));
	EXPECT_EQ(bitrateSampleRateSeen, 44100);

	// The application must let go of the window before it is deleted.
	VUKAppTestAccess::SetMainWindow(*app, nullptr);
	window.reset();
}
