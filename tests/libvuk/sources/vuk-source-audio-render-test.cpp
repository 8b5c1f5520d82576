// One source's block for the core mix: the buffered path routed by the mixer mask, the submix
// path, the composite path and a type that mixes on the audio thread.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-audio-internal.hpp"
#include "support/silent-audio-pipe.hpp"

namespace {

// Two channels throughout: feed passes two planes and first_samples reads the second one, so a
// render that filled just the first channel would fail.
constexpr size_t render_channels = 2;
constexpr size_t render_rate = 48000;
// Any nonzero date would do; it has to differ from the 0 that a failed composite render leaves in
// audio_ts.
constexpr uint64_t render_start = 5000000000ull;

// Each test makes a source, marks its buses with fill_buses, calls render_source_audio directly
// with a tick mask and reads the result from audio_output_buf, so no mix thread or output channel
// takes part. The sources vector holds the reference taken for each source until teardown.
class source_audio_render_test : public core_test {
      protected:
	void TearDown() override
	{
		// The references go before the base teardown runs, while the core the sources were made in
		// is still there.
		for (vuk_source *source : sources)
			vuk_source_release(source);
		core_test::TearDown();
	}

	vuk_source *create(const vuk_source_info &info, const char *name)
	{
		// The result is not checked: two tests pass the same id through here more than once, and
		// creation only needs the type to be registered by then.
		vuk_register_source(&info);
		vuk_source *source = vuk_source_create(info.id, name, nullptr, nullptr);
		sources.push_back(source);
		return source;
	}

	// Every bus starts from a value of its own, so a bus left alone is seen.
	static void fill_buses(vuk_source *source)
	{
		// Bus 0 starts at -1, bus 5 at -6. The output buffers must exist, so this can't be called
		// on a source without audio, whose pointers are null.
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
			for (size_t channel = 0; channel < render_channels; channel++)
				std::fill_n(source->audio_output_buf[bus][channel], AUDIO_OUTPUT_FRAMES,
					    -1.0f - static_cast<float>(bus));
	}

	static void feed(vuk_source *source, size_t frames, float value)
	{
		// One plane serves both channels. It lives only until this function returns, and the tests
		// render after that.
		std::vector<float> plane(frames, value);
		const float *planes[2] = {plane.data(), plane.data()};
		vuk_source_buffer_audio(source, planes, render_channels, frames, render_start);
	}

	static std::vector<float> first_samples(const vuk_source *source)
	{
		std::vector<float> out;
		// Reads the last sample of the second channel, not the first sample, so a block that was
		// filled or cleared only in part shows up as a wrong value.
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
			out.push_back(source->audio_output_buf[bus][1][1023]);
		return out;
	}

	std::vector<vuk_source *> sources;
};

// A bus gets the block only if its bit is set in both the source's mask and the tick's. A bus that
// fails either test is cleared to 0, not left at its marker.
TEST_F(source_audio_render_test, RoutesBufferedAudioByBothMasks)
{
	struct routing_case {
		uint32_t source_mixers;
		uint32_t tick_mixers;
		std::vector<float> buses;
	};
	// For example, 0xFF with 0x05 leaves bits 0 and 2, so buses 0 and 2 hold 0.5 and the other
	// four 0. In the last case 0x3E and 0x01 share no bit, and all six buses are silent.
	const routing_case cases[] = {
		{0x01, 0x3F, {0.5f, 0, 0, 0, 0, 0}},    {0xFF, 0x3F, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
		{0x06, 0x3F, {0, 0.5f, 0.5f, 0, 0, 0}}, {0xFF, 0x05, {0.5f, 0, 0.5f, 0, 0, 0}},
		{0x3E, 0x01, {0, 0, 0, 0, 0, 0}},
	};
	vuk_source *source = create(test_input_type("render_test_audio", VUK_SOURCE_AUDIO), "buffered");
	// A single feed serves all five cases, because rendering reads the block without removing it.
	feed(source, 1024, 0.5f);
	for (const routing_case &c : cases) {
		fill_buses(source);
		source->audio_mixers = c.source_mixers;
		render_source_audio(source, c.tick_mixers, render_channels, render_rate);
		// Holds for the case with no shared bit too: having nothing routed is silence, not a
		// pending source.
		EXPECT_FALSE(source->audio_pending);
		EXPECT_EQ(first_samples(source), c.buses) << std::hex << c.source_mixers << " " << c.tick_mixers;
	}
	// The block stays in the input until the core mix takes what it used.
	EXPECT_EQ(source->audio_input_buf[0].size, 1024 * sizeof(float));
}

TEST_F(source_audio_render_test, IsPendingWithoutAFullBlockOrWithoutBuffers)
{
	vuk_source *short_input = create(test_input_type("render_test_audio", VUK_SOURCE_AUDIO), "short");
	// One frame short of the 1024 a block needs. The source turns pending and its buses keep their
	// markers, so a caller must look at audio_pending before using them.
	feed(short_input, 1023, 0.5f);
	fill_buses(short_input);
	render_source_audio(short_input, 0x3F, render_channels, render_rate);
	EXPECT_TRUE(short_input->audio_pending);
	EXPECT_EQ(first_samples(short_input), (std::vector<float>{-1, -2, -3, -4, -5, -6}));

	// Never fed, so there is no block and no date to render from.
	vuk_source *undated = create(test_input_type("render_test_audio", VUK_SOURCE_AUDIO), "undated");
	render_source_audio(undated, 0x3F, render_channels, render_rate);
	EXPECT_TRUE(undated->audio_pending);

	// A type without the audio flag gets no output buffers. The render has to give up before it
	// writes, as the pointers are null.
	vuk_source *silent = create(test_input_type("render_test_video"), "video only");
	EXPECT_EQ(silent->audio_output_buf[0][0], nullptr);
	render_source_audio(silent, 0x3F, render_channels, render_rate);
	EXPECT_TRUE(silent->audio_pending);
}

TEST_F(source_audio_render_test, HandsASubmixToTheSecondBusAsItIs)
{
	struct submix_case {
		uint32_t source_mixers;
		std::vector<float> buses;
	};
	// Bus 0 takes the block under either mask. Bus 1 then gets a copy of it if the source's bit 0
	// is set and silence if not: 0x02 gives 0.5 and 0, although bit 1 is the one set. Buses 2 to 5
	// keep their markers.
	const submix_case cases[] = {
		{0x01, {0.5f, 0.5f, -3, -4, -5, -6}},
		{0x02, {0.5f, 0, -3, -4, -5, -6}},
	};
	vuk_source *submix =
		create(test_input_type("render_test_submix", VUK_SOURCE_AUDIO | VUK_SOURCE_SUBMIX), "submix");
	feed(submix, 1024, 0.5f);
	for (const submix_case &c : cases) {
		fill_buses(submix);
		submix->audio_mixers = c.source_mixers;
		// Set by hand before each pass, so the false checked below can only come from this render.
		submix->audio_pending = true;
		render_source_audio(submix, 0x3F, render_channels, render_rate);
		EXPECT_FALSE(submix->audio_pending);
		EXPECT_EQ(first_samples(submix), c.buses) << c.source_mixers;
	}
}

// What the composite callback saw, and what it should answer. It lies outside the test because a
// lambda used as a plain function pointer can't capture locals.
struct composite_calls {
	int calls = 0;
	bool result = true;
	uint64_t timestamp = render_start;
	uint32_t mixers = 0;
	std::vector<float> seen;
};

composite_calls &composite_now()
{
	static composite_calls calls;
	return calls;
}

TEST_F(source_audio_render_test, LetsACompositeAddIntoClearedBuses)
{
	// The record is static and outlives a test, so it is reset before use.
	composite_now() = {};
	vuk_source_info info = test_input_type("render_test_composite", VUK_SOURCE_COMPOSITE);
	info.audio_render = [](void *, uint64_t *ts_out, vuk_source_audio_mix *mix, uint32_t mixers, size_t count,
			       size_t) {
		composite_calls &calls = composite_now();
		calls.calls++;
		calls.mixers = mixers;
		calls.seen.clear();
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++) {
			// Sample 0 is noted before anything is added, and the addition goes to sample 1023,
			// the one first_samples reads. What the callback received and what it left can
			// therefore be checked apart.
			calls.seen.push_back(mix->output[bus].data[0][0]);
			for (size_t channel = 0; channel < count; channel++)
				mix->output[bus].data[channel][1023] += 0.25f;
		}
		*ts_out = calls.timestamp;
		return calls.result;
	};
	vuk_source *composite = create(info, "composite");
	// With the tick's 0x07 this gives three kinds of bus: 0 and 1 are routed by both masks, 2 is
	// asked for by the tick alone, and 3 to 5 by neither.
	composite->audio_mixers = 0x03;
	fill_buses(composite);

	render_source_audio(composite, 0x07, render_channels, render_rate);
	// The callback is given the tick's mask as it is, not narrowed by the source's own 0x03.
	EXPECT_EQ(composite_now().mixers, 0x07u);
	// Routed both ways: cleared before the render; asked for but not routed: cleared after it.
	EXPECT_EQ(composite_now().seen, (std::vector<float>{0, 0, -3, -4, -5, -6}));
	// Buses 0 and 1 go from 0 to 0.25. Bus 2 goes from -3 to -2.75 and is then cleared. Bus 3 goes
	// from -4 to -3.75, since nothing clears a bus the tick did not ask for.
	EXPECT_EQ(first_samples(composite), (std::vector<float>{0.25f, 0.25f, 0, -3.75f, -4.75f, -5.75f}));
	EXPECT_EQ(composite->audio_ts, render_start);
	EXPECT_FALSE(composite->audio_pending);

	// The callback still writes render_start as its date, but a false answer outweighs it: the
	// date becomes 0 and the source pending.
	composite_now().result = false;
	render_source_audio(composite, 0x07, render_channels, render_rate);
	EXPECT_EQ(composite->audio_ts, 0u);
	EXPECT_TRUE(composite->audio_pending);
	EXPECT_EQ(composite_now().calls, 2);
}

TEST_F(source_audio_render_test, FeedsTheBlockAMixingTypeMakesIntoItsInput)
{
	vuk_source_info info = test_input_type("render_test_mixing", VUK_SOURCE_AUDIO);
	info.audio_mix = [](void *, uint64_t *ts_out, audio_output_data *planes, size_t count, size_t) {
		for (size_t channel = 0; channel < count; channel++) {
			// The planes arrive zeroed, so a type may add to them without clearing them first.
			EXPECT_EQ(planes->data[channel][0], 0.0f);
			std::fill_n(planes->data[channel], AUDIO_OUTPUT_FRAMES, 0.75f);
		}
		// The entry after the last channel in use is null; with two channels that is data[2].
		EXPECT_EQ(planes->data[count], nullptr);
		*ts_out = render_start;
		return true;
	};
	// The block takes the input road, which converts to the core's own output.
	audio_t *output = nullptr;
	const audio_output_info output_info = vuk_test::silent_stereo_audio_info();
	ASSERT_EQ(audio_output_open(&output, &output_info), AUDIO_OUTPUT_SUCCESS);
	// The output is in place before the source is created and before its first block is converted.
	vuk_set_audio_monitoring_for_tests(output, nullptr);
	vuk_source *mixing = create(info, "mixing");
	ASSERT_NE(mixing->audio_mix_buf[0], nullptr);
	render_source_audio(mixing, 0x01, render_channels, render_rate);
	EXPECT_FALSE(mixing->audio_pending);
	EXPECT_NE(mixing->audio_ts, 0u);
	EXPECT_EQ(mixing->audio_output_buf[0][1][512], 0.75f);
	// The block is still in the input after the render, which shows that it went through there and
	// was not written straight to the buses.
	EXPECT_EQ(mixing->audio_input_buf[1].size, 1024 * sizeof(float));
	// The core lets go of the output before it is closed, so it never holds a closed one.
	vuk_set_audio_monitoring_for_tests(nullptr, nullptr);
	audio_output_close(output);
}

} // namespace
