// A started core with fake encoder, output and service types, a video pipe and a silent audio pipe
// that deliver nothing by themselves, and a record of each output's signals with the stop codes.
#pragma once

#include "vuk-core-test-support.hpp"
#include "support/fake-encoder-type.hpp"
#include "support/fake-output-type.hpp"
#include "support/fake-service-type.hpp"
#include "support/silent-audio-pipe.hpp"
#include "support/wait-until.hpp"

#include <list>

// Gives output tests everything an output needs and leaves the test to drive it. Encoders are tied
// to the two open pipes, frames enter through frame(), and each output made here reports its
// signals to a listener that appends them to one shared list under a mutex. What the make
// functions create is kept in vectors and released in TearDown, so tests must not release it
// themselves. The order there matters: threads end first, then outputs, encoders and services go,
// then the pipes close, and the core shuts down last.
class output_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_encoder_type(video_type, "fake_video", VUK_ENCODER_VIDEO);
		vuk_test::register_fake_encoder_type(audio_type, "fake_audio", VUK_ENCODER_AUDIO, 0, "aac");
		vuk_test::register_fake_service_type(service_type, "fake_service", "MOQ");
		video_output_info info = {"video",      VIDEO_FORMAT_I420,  30, 1, 64, 36, 2,
					  VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		ASSERT_EQ(video_output_open(&pipe, &info), VIDEO_OUTPUT_SUCCESS);
		const audio_output_info sound_info = vuk_test::silent_stereo_audio_info();
		ASSERT_EQ(audio_output_open(&sound, &sound_info), AUDIO_OUTPUT_SUCCESS);
	}
	void TearDown() override
	{
		for (vuk_test::fake_output_type &type : output_types) {
			// Joined before any release, so no thread of a fake output is still running when the
			// outputs go. A std::thread destroyed while joinable would end the program.
			for (std::thread &thread : type.threads)
				thread.join();
			type.threads.clear();
		}
		for (vuk_output *output : outputs)
			vuk_output_release(output);
		for (vuk_encoder *encoder : encoders)
			vuk_encoder_release(encoder);
		for (vuk_service *service : services)
			vuk_service_release(service);
		// The encoders were given these pipes, so the pipes close only after the encoders are
		// released.
		video_output_close(pipe);
		audio_output_close(sound);
		core_test::TearDown();
	}

	// A fake output type of its own with these flags, living as long as the core.
	vuk_test::fake_output_type &output_type(uint32_t flags, const char *protocols = nullptr)
	{
		output_types.emplace_back();
		// The size is read after the new entry is added, so ids start at fake_output_1 and stay
		// distinct within a test.
		const std::string id = "fake_output_" + std::to_string(output_types.size());
		vuk_test::register_fake_output_type(output_types.back(), id.c_str(), flags, protocols);
		return output_types.back();
	}

	// An output of that type whose signals are recorded, released at the end.
	vuk_output *make_output(const vuk_test::fake_output_type &type, const char *name = "out")
	{
		vuk_output *output = vuk_output_create(type.id.c_str(), name, nullptr, nullptr);
		outputs.push_back(output);
		// Connected once creation has returned, so signals sent during creation are not recorded.
		listen(output);
		return output;
	}

	vuk_encoder *video_encoder(const char *name = "v")
	{
		vuk_encoder *encoder = vuk_video_encoder_create("fake_video", name, nullptr, nullptr);
		vuk_encoder_set_video(encoder, pipe);
		encoders.push_back(encoder);
		return encoder;
	}

	vuk_encoder *audio_encoder(const char *name = "a", size_t mix = 0)
	{
		vuk_encoder *encoder = vuk_audio_encoder_create("fake_audio", name, nullptr, mix, nullptr);
		vuk_encoder_set_audio(encoder, sound);
		encoders.push_back(encoder);
		return encoder;
	}

	vuk_service *make_service(const char *name = "relay")
	{
		vuk_service *service = vuk_service_create("fake_service", name, nullptr, nullptr);
		services.push_back(service);
		return service;
	}

	// Records "start", "stop 0" (with its code) and the other signal names of the output, in order.
	void listen(vuk_output *output)
	{
		signal_handler *handler = vuk_output_get_signal_handler(output);
		for (const char *signal :
		     {"start", "stop", "starting", "stopping", "activate", "deactivate", "reconnect_success"}) {
			// The address of this entry goes to the signal handler. A list keeps it valid as more
			// entries are added, where a vector could move them.
			listeners.push_back({this, signal});
			signal_handler_connect(handler, signal, record, &listeners.back());
		}
	}

	std::vector<std::string> signals() const
	{
		std::lock_guard lock(signals_mutex);
		return recorded;
	}

	bool stopped(vuk_output *output) const
	{
		// Both conditions must hold together, since an output that is no longer active may still
		// be finishing its stop.
		return vuk_test::wait_until(
			[&] { return !vuk_output_active(output) && !output_stop_in_progress(output); });
	}

	static void frame(vuk_encoder *encoder, uint64_t timestamp)
	{
		// Only the time stamp is set and the planes stay null; the frame goes straight to the
		// encoder without passing through the pipe.
		video_data data = {};
		data.timestamp = timestamp;
		receive_video(encoder, &data);
	}

	vuk_test::fake_encoder_type video_type;
	vuk_test::fake_encoder_type audio_type;
	vuk_test::fake_service_type service_type;
	std::list<vuk_test::fake_output_type> output_types;
	video_t *pipe = nullptr;
	audio_t *sound = nullptr;

      private:
	// The callback is not told which signal fired, so each connection carries its name along with
	// the test.
	struct listener {
		output_test *self;
		std::string signal;
	};

	static void record(void *param, calldata *data)
	{
		listener *l = static_cast<listener *>(param);
		std::string entry = l->signal;
		if (l->signal == "stop")
			entry += " " + std::to_string(calldata_int(data, "code"));
		// Signals can arrive on other threads, so the append shares its mutex with the copy made
		// in signals().
		std::lock_guard lock(l->self->signals_mutex);
		l->self->recorded.push_back(entry);
	}

	std::vector<vuk_output *> outputs;
	std::vector<vuk_encoder *> encoders;
	std::vector<vuk_service *> services;
	std::list<listener> listeners;
	mutable std::mutex signals_mutex;
	std::vector<std::string> recorded;
};
