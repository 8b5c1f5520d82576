// The audio filters through a source's real input road at 48 kHz stereo: a known tone or noise
// in, the gain it comes out with measured over the settled second, to within 0.5 dB.
#include "platform/plugins/plugins-fixture.hpp"
#include "platform/plugins/basic-filters/stereo-block.hpp"

#include "libvuk/util/platform.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr uint32_t rate = 48000;
constexpr uint32_t block_frames = 480;

// A source that hands the core the blocks the test makes.
void register_test_audio_source()
{
	vuk_source_info info = {};
	info.id = "filter_test_audio";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return "Filter test audio"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	vuk_register_source(&info);
}

using signal_at = std::function<float(uint32_t index)>;

signal_at tone(float peak_db, float frequency = 1000.0f)
{
	const float amplitude = std::pow(10.0f, peak_db / 20.0f);
	return [=](uint32_t i) {
		return amplitude * std::sin(2.0f * std::numbers::pi_v<float> * frequency * float(i) / float(rate));
	};
}

// White noise of the given RMS level, the same each run.
signal_at noise(float rms_db)
{
	auto samples = std::make_shared<std::vector<float>>();
	std::mt19937 generator(7);
	std::normal_distribution<float> normal(0.0f, std::pow(10.0f, rms_db / 20.0f));
	for (uint32_t i = 0; i < 3 * rate; i++)
		samples->push_back(normal(generator));
	return [samples](uint32_t i) { return (*samples)[i % samples->size()]; };
}

// Sound in syllables: on and off every 200 ms, as speech comes and goes.
signal_at syllables(signal_at a)
{
	return [=](uint32_t i) { return (i / (rate / 5)) % 2 ? 0.0f : a(i); };
}

signal_at sum(signal_at a, signal_at b)
{
	return [=](uint32_t i) { return a(i) + b(i); };
}

double rms_db(const std::vector<float> &samples, size_t from)
{
	double energy = 0;
	for (size_t i = from; i < samples.size(); i++)
		energy += double(samples[i]) * samples[i];
	energy /= double(samples.size() - from);
	return energy > 0 ? 10.0 * std::log10(energy) : -400.0;
}

class audio_filters : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		register_test_audio_source();
	}

	// The left channel of the signal (both channels carry it) after the filter, two seconds of it.
	std::vector<float> filtered(const char *id, const char *json, const signal_at &signal,
				    std::vector<float> *input = nullptr)
	{
		vuk_source *source = create_source("filter_test_audio", "Microphone", nullptr);
		vuk_data *settings = vuk_data_create_from_json(json);
		vuk_source *filter = vuk_source_create_private(id, id, settings);
		vuk_data_release(settings);
		vuk_source_filter_add(source, filter);
		vuk_source_release(filter);

		captured.clear();
		vuk_source_add_audio_capture_callback(source, capture, this);
		std::vector<float> block(block_frames);
		uint64_t timestamp = os_gettime_ns();
		for (uint32_t start = 0; start < 2 * rate; start += block_frames) {
			for (uint32_t i = 0; i < block_frames; i++)
				block[i] = signal(start + i);
			if (input)
				input->insert(input->end(), block.begin(), block.end());
			plugin_test::output_stereo_block(source, block.data(), block.data(), block_frames, rate,
							 timestamp);
			timestamp += uint64_t(block_frames) * 1000000000ull / rate;
		}
		vuk_source_remove_audio_capture_callback(source, capture, this);
		std::lock_guard lock(mutex);
		return captured;
	}

	// The gain in decibels over the second second, where attack and release have settled.
	double gain_db(const char *id, const char *json, const signal_at &signal)
	{
		std::vector<float> input;
		const std::vector<float> output = filtered(id, json, signal, &input);
		EXPECT_EQ(output.size(), input.size()) << id;
		return rms_db(output, rate) - rms_db(input, rate);
	}

	static void capture(void *param, vuk_source *, const audio_data *audio, bool)
	{
		audio_filters *self = static_cast<audio_filters *>(param);
		const float *left = reinterpret_cast<const float *>(audio->data[0]);
		std::lock_guard lock(self->mutex);
		self->captured.insert(self->captured.end(), left, left + audio->frames);
	}

	std::mutex mutex;
	std::vector<float> captured;
};

TEST_F(audio_filters, EachFilterGivesTheExpectedGain)
{
	const struct {
		const char *id;
		const char *settings;
		signal_at signal;
		double expected_db;
	} cases[] = {
		{"gain_filter", R"({"db": 6.0})", tone(-12.0f), 6.0},
		{"gain_filter", R"({"db": -10.0})", tone(-12.0f), -10.0},
		{"gain_filter", "{}", tone(-12.0f), 0.0},
		// The compressor's defaults: -18 dB threshold at 10:1; a peak 12 dB over loses 10.8 dB.
		{"compressor_filter", "{}", tone(-6.0f), -10.8},
		{"compressor_filter", "{}", tone(-30.0f), 0.0},
		{"compressor_filter", R"({"ratio": 2.0, "threshold": -20.0, "output_gain": 3.0})", tone(-6.0f), -4.0},
		// The limiter holds peaks at its threshold.
		{"limiter_filter", "{}", tone(0.0f), -6.0},
		{"limiter_filter", R"({"threshold": -12.0})", tone(-2.0f), -10.0},
		{"limiter_filter", "{}", tone(-20.0f), 0.0},
		// The expander's defaults: 2:1 under -40 dB; a peak 10 dB under loses 10 dB more.
		{"expander_filter", "{}", tone(-50.0f), -10.0},
		{"expander_filter", "{}", tone(-20.0f), 0.0},
		{"expander_filter", R"({"ratio": 4.0, "threshold": -30.0})", tone(-35.0f), -15.0},
		// The gate opens over -26 dB and lets the sound through untouched.
		{"noise_gate_filter", "{}", tone(-20.0f), 0.0},
		{"invert_polarity_filter", "{}", tone(-6.0f), 0.0},
		// Syllables of a tone over quiet noise pass the noise suppression unchanged.
		{"noise_suppress_filter", "{}", sum(syllables(tone(-10.0f)), noise(-60.0f)), 0.0},
	};
	for (const auto &c : cases) {
		const double gain = gain_db(c.id, c.settings, c.signal);
		EXPECT_NEAR(gain, c.expected_db, 0.5) << c.id << " " << c.settings;
	}
}

TEST_F(audio_filters, GateAndNoiseSuppressionSilenceWhatTheyShould)
{
	// Under the close threshold the gate shuts completely.
	const std::vector<float> gated = filtered("noise_gate_filter", "{}", tone(-40.0f));
	EXPECT_LT(rms_db(gated, rate), -200.0);
	// Steady noise alone falls to the suppression level: all but its rare peaks under the default
	// -30 dB, exactly under a gentle -6 dB.
	const double suppressed = gain_db("noise_suppress_filter", "{}", noise(-30.0f));
	EXPECT_LT(suppressed, -28.0);
	EXPECT_GT(suppressed, -31.0);
	EXPECT_NEAR(gain_db("noise_suppress_filter", R"({"suppress_level": -6})", noise(-30.0f)), -6.0, 0.5);
}

TEST_F(audio_filters, InvertPolarityTurnsEachSampleOver)
{
	std::vector<float> input;
	const std::vector<float> output =
		filtered("invert_polarity_filter", "{}", sum(tone(-6.0f), noise(-20.0f)), &input);
	ASSERT_EQ(output.size(), input.size());
	for (size_t i = 0; i < input.size(); i++)
		ASSERT_EQ(output[i], -input[i]) << i;
}

} // namespace
