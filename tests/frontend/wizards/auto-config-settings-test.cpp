// The basic.ini values the wizard writes on finish, from its state.
#include "wizards/auto-config-settings.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using SettingsEncoder = AutoConfigState::EncoderKind;
using SettingsFps = AutoConfigState::FpsPreference;

// Stateless deleter that lets the unique_ptr below release a profile through config_close. Each
// loop pass in the tests therefore closes its own profile, even when one of its checks fails.
struct ConfigCloser {
	void operator()(config_t *config) const { config_close(config); }
};
using Config = std::unique_ptr<config_t, ConfigCloser>;

// A profile that already holds a value for every key the wizard may leave alone.
Config MakeProfile()
{
	// Stays null until config_open_string stores a profile through the pointer. Ownership passes
	// to the returned Config, and the tests only lend the raw pointer to the writers.
	config_t *config = nullptr;
	// The seeded values differ from what a write would store, so a key left alone, a key
	// overwritten and a key removed can be told apart: a bitrate still at 1234 was not touched.
	// The check is an EXPECT because ASSERT macros return without a value and cannot be used in a
	// function that returns one.
	EXPECT_EQ(config_open_string(&config, "[SimpleOutput]\nRecEncoder=qsv\nUseAdvanced=true\n"
					      "[Stream1]\nMultitrackVideoTargetBitrate=7000\n"
					      "MultitrackVideoMaximumAggregateBitrate=1234\n"
					      "MultitrackVideoMaximumAggregateBitrateAuto=false\n"
					      "[Video]\nFPSType=2\nFPSCommon=50\n"),
		  0);
	return Config(config);
}

// The stored text of a key, or nothing when the profile has no value of its own.
std::optional<std::string> Value(config_t *config, const char *section, const char *name)
{
	// Asked first because config_get_string can also answer with a default. Without this check a
	// removed key could look like a stored one.
	if (!config_has_user_value(config, section, name))
		return std::nullopt;
	return std::string(config_get_string(config, section, name));
}

// One expected entry of a profile. An empty value means that the key must have no value of its
// own; numbers and flags are compared in their stored text form, such as "4200" or "true".
struct KeyValue {
	const char *section;
	const char *name;
	std::optional<std::string> value;
};

} // namespace

TEST(AutoConfigSettings, EncoderKindsHaveTheirProfileValues)
{
	EXPECT_STREQ(EncoderProfileValue(SettingsEncoder::X264), "x264");
	EXPECT_STREQ(EncoderProfileValue(SettingsEncoder::Nvenc), "nvenc");
	EXPECT_STREQ(EncoderProfileValue(SettingsEncoder::Qsv), "qsv");
	EXPECT_STREQ(EncoderProfileValue(SettingsEncoder::Amd), "amd");
	// There is no text for this kind, so callers must handle a null pointer. In the recording case
	// below with this kind, the profile's old "qsv" stays in place.
	EXPECT_EQ(EncoderProfileValue(SettingsEncoder::SameAsStream), nullptr);
}

TEST(AutoConfigSettings, StreamSettingsWriteBitrateEncoderAndMultitrackKeys)
{
	struct Case {
		const char *name;
		SettingsEncoder encoder;
		// Both limits are optional on their own: the cases cover neither, both, and a maximum
		// without a target.
		std::optional<int32_t> target;
		std::optional<int32_t> maximum;
		bool multitrack;
		std::vector<KeyValue> expected;
	};
	// The cases sit on both sides of the 90 % border. With a target of 10000, a maximum of 9000
	// turns the automatic mode on and leaves the old 1234 unwritten, while 8999 is stored and
	// turns it off. An absent target removes the seeded 7000, but an absent maximum leaves both
	// maximum keys as they were.
	const Case cases[] = {
		{"no multitrack",
		 SettingsEncoder::X264,
		 std::nullopt,
		 std::nullopt,
		 false,
		 {{"SimpleOutput", "VBitrate", "4200"},
		  {"SimpleOutput", "StreamEncoder", "x264"},
		  {"SimpleOutput", "UseAdvanced", std::nullopt},
		  {"Stream1", "EnableMultitrackVideo", "false"},
		  {"Stream1", "MultitrackVideoTargetBitrate", std::nullopt},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrate", "1234"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", "false"}}},
		{"maximum at 90 % of the target",
		 SettingsEncoder::Nvenc,
		 10000,
		 9000,
		 true,
		 {{"SimpleOutput", "StreamEncoder", "nvenc"},
		  {"Stream1", "EnableMultitrackVideo", "true"},
		  {"Stream1", "MultitrackVideoTargetBitrate", "10000"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrate", "1234"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", "true"}}},
		{"maximum just below 90 %",
		 SettingsEncoder::Amd,
		 10000,
		 8999,
		 true,
		 {{"SimpleOutput", "StreamEncoder", "amd"},
		  {"Stream1", "MultitrackVideoTargetBitrate", "10000"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrate", "8999"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", "false"}}},
		{"maximum without a target",
		 SettingsEncoder::Qsv,
		 std::nullopt,
		 6000,
		 false,
		 {{"Stream1", "MultitrackVideoTargetBitrate", std::nullopt},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrate", "6000"},
		  {"Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", "false"}}},
	};
	for (const Case &c : cases) {
		// A fresh profile for each case, since keys written or removed by one case would otherwise
		// hide what the next one does.
		Config profile = MakeProfile();
		AutoConfigState state;
		state.videoBitrate = 4200;
		state.streamEncoderKind = c.encoder;
		state.multitrackTargetBitrate = c.target;
		state.multitrackMaxBitrate = c.maximum;
		state.multitrackEnabled = c.multitrack;
		WriteStreamOutputSettings(profile.get(), state);
		// Only the listed keys are compared. A key missing from a case's list is not checked
		// there, so a new key has to be added to the cases that should cover it.
		for (const KeyValue &key : c.expected)
			EXPECT_EQ(Value(profile.get(), key.section, key.name), key.value)
				<< c.name << ": " << key.section << "/" << key.name;
	}
}

TEST(AutoConfigSettings, OutputVideoSettingsWriteEncoderQualitySizesAndRate)
{
	struct Case {
		const char *name;
		SettingsEncoder recordEncoder;
		AutoConfigState::RecordQuality quality;
		SettingsFps fps;
		int32_t fpsNum;
		std::vector<KeyValue> expected;
	};
	// The last case keeps the seeded type 2 and rate 50 although the state carries 30000/1001, so
	// UseCurrent has to skip the rate keys altogether. The other two overwrite both keys, with
	// type 0 and the numerator as text.
	const Case cases[] = {
		{"same encoder as the stream",
		 SettingsEncoder::SameAsStream,
		 AutoConfigState::RecordQuality::Stream,
		 SettingsFps::PreferHighFps,
		 60,
		 {{"SimpleOutput", "RecEncoder", "qsv"},
		  {"SimpleOutput", "RecQuality", "Stream"},
		  {"Output", "Mode", "Simple"},
		  {"Video", "FPSType", "0"},
		  {"Video", "FPSCommon", "60"}}},
		{"a recording encoder of its own",
		 SettingsEncoder::Nvenc,
		 AutoConfigState::RecordQuality::Small,
		 SettingsFps::Fps30,
		 30,
		 {{"SimpleOutput", "RecEncoder", "nvenc"},
		  {"SimpleOutput", "RecQuality", "Small"},
		  {"Video", "FPSType", "0"},
		  {"Video", "FPSCommon", "30"}}},
		{"the current frame rate kept",
		 SettingsEncoder::X264,
		 AutoConfigState::RecordQuality::Small,
		 SettingsFps::UseCurrent,
		 30000,
		 {{"SimpleOutput", "RecEncoder", "x264"}, {"Video", "FPSType", "2"}, {"Video", "FPSCommon", "50"}}},
	};
	for (const Case &c : cases) {
		Config profile = MakeProfile();
		AutoConfigState state;
		state.recordEncoderKind = c.recordEncoder;
		state.recordQuality = c.quality;
		state.fpsPreference = c.fps;
		state.fpsNum = c.fpsNum;
		// Pairs 30000 with 1001, about 29.97 frames per second; the whole rates 60 and 30 get a
		// denominator of 1.
		state.fpsDen = c.fpsNum == 30000 ? 1001 : 1;
		// Four different numbers, so that a swapped width and height, or base and output size,
		// fails a check.
		state.baseCX = 2560;
		state.baseCY = 1440;
		state.outputCX = 1920;
		state.outputCY = 1080;
		WriteOutputVideoSettings(profile.get(), state);
		for (const KeyValue &key : c.expected)
			EXPECT_EQ(Value(profile.get(), key.section, key.name), key.value)
				<< c.name << ": " << key.section << "/" << key.name;
		EXPECT_EQ(Value(profile.get(), "Video", "BaseCX"), "2560") << c.name;
		EXPECT_EQ(Value(profile.get(), "Video", "BaseCY"), "1440") << c.name;
		EXPECT_EQ(Value(profile.get(), "Video", "OutputCX"), "1920") << c.name;
		EXPECT_EQ(Value(profile.get(), "Video", "OutputCY"), "1080") << c.name;
		// Holds in all the cases, also for the one with a denominator of 1001: the writer adds no
		// such key.
		EXPECT_FALSE(config_has_user_value(profile.get(), "Video", "FPSDen")) << c.name;
	}
}
