// The capture source: a thread of its own opens the device's stream or, while no server answers,
// pushes 10 ms blocks of silence in real time; a changed "device_id" starts over.
#include "audio-capture.hpp"
#include "pulse-capture.hpp"
#include "support/module-locale.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"
#include "libvuk/vuk.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t silence_rate = 48000;
constexpr uint32_t silence_frames = silence_rate / 100;

struct capture_source {
	vuk_source *source = nullptr;
	bool output = false;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	bool changed = true;
	std::string device;
	std::thread thread;
};

void push_block(vuk_source *source, const pulse_capture_block &block)
{
	vuk_source_audio_input input = {};
	input.data[0] = reinterpret_cast<const uint8_t *>(block.samples);
	input.frames = block.frames;
	input.speakers = SPEAKERS_STEREO;
	input.format = AUDIO_FORMAT_FLOAT;
	input.samples_per_sec = silence_rate;
	input.timestamp = block.timestamp;
	vuk_source_output_audio(source, &input);
}

void capture_thread(capture_source *context)
{
	os_set_thread_name("audio capture");
	const std::vector<float> silence(size_t(silence_frames) * 2, 0.0f);
	std::unique_ptr<pulse_capture> stream;
	uint64_t start = 0;
	uint64_t sent = 0;
	std::unique_lock lock(context->mutex);
	while (!context->stopping) {
		if (context->changed) {
			context->changed = false;
			const std::string device = context->device;
			lock.unlock();
			stream.reset();
			stream = pulse_capture::open(
				device, context->output,
				[context](const pulse_capture_block &block) { push_block(context->source, block); });
			start = os_gettime_ns();
			sent = 0;
			lock.lock();
			continue;
		}
		if (stream) {
			context->wake.wait(lock, [context] { return context->stopping || context->changed; });
			continue;
		}
		lock.unlock();
		push_block(context->source,
			   {silence.data(), silence_frames, start + sent * 1000000000ULL / silence_rate});
		sent += silence_frames;
		lock.lock();
		const uint64_t next = start + sent * 1000000000ULL / silence_rate;
		const uint64_t now = os_gettime_ns();
		if (next > now)
			context->wake.wait_for(lock, std::chrono::nanoseconds(next - now),
					       [context] { return context->stopping || context->changed; });
	}
	lock.unlock();
	stream.reset();
}

void capture_update(void *data, vuk_data *settings)
{
	auto *context = static_cast<capture_source *>(data);
	std::lock_guard lock(context->mutex);
	const std::string device = vuk_data_get_string(settings, "device_id");
	if (device == context->device)
		return;
	context->device = device;
	context->changed = true;
	context->wake.notify_all();
}

void *capture_create(vuk_data *settings, vuk_source *source, bool output)
{
	auto *context = new capture_source;
	context->source = source;
	context->output = output;
	context->device = vuk_data_get_string(settings, "device_id");
	context->thread = std::thread(capture_thread, context);
	return context;
}

void capture_destroy(void *data)
{
	auto *context = static_cast<capture_source *>(data);
	{
		std::lock_guard lock(context->mutex);
		context->stopping = true;
		context->wake.notify_all();
	}
	context->thread.join();
	delete context;
}

void capture_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "device_id", "default");
}

vuk_properties *capture_properties(bool output)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *devices = vuk_properties_add_list(props, "device_id", plugin_text("Device"), VUK_LIST_TYPE_LIST,
							VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(devices, plugin_text("Default"), "default");
	const auto found = pulse_list_devices(output);
	if (!found) {
		vuk_property *none =
			vuk_properties_add_text(props, "no_server", plugin_text("NoServer"), VUK_TEXT_INFO);
		vuk_property_text_set_info_type(none, VUK_TEXT_INFO_WARNING);
		return props;
	}
	for (const auto &[name, description] : *found)
		vuk_property_list_add_string(devices, description.c_str(), name.c_str());
	return props;
}

} // namespace

void register_audio_capture(const char *id, bool output, bool offered)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO | (output ? VUK_SOURCE_AUDIO_OUTPUT_CAPTURE : 0) |
			    (offered ? 0 : VUK_SOURCE_CAP_DISABLED);
	if (output) {
		info.get_name = [](void *) { return plugin_text("AudioOutputCapture"); };
		info.create = [](vuk_data *settings, vuk_source *source) {
			return capture_create(settings, source, true);
		};
		info.get_properties = [](void *) { return capture_properties(true); };
	} else {
		info.get_name = [](void *) { return plugin_text("AudioInputCapture"); };
		info.create = [](vuk_data *settings, vuk_source *source) {
			return capture_create(settings, source, false);
		};
		info.get_properties = [](void *) { return capture_properties(false); };
	}
	info.destroy = capture_destroy;
	info.update = capture_update;
	info.get_defaults = capture_defaults;
	vuk_register_source(&info);
}
