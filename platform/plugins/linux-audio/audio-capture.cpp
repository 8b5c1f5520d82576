// The capture source: a thread of its own opens the device's stream or, while it cannot, pushes
// 10 ms blocks of silence in real time and tries again with a growing wait; a changed "device_id",
// or a server or device that goes away, starts over. Each change of state is logged once and
// shown in the source's properties.
#include "audio-capture.hpp"
#include "pulse-capture.hpp"
#include "support/module-locale.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"
#include "libvuk/vuk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t silence_rate = 48000;
constexpr uint32_t silence_frames = silence_rate / 100;
constexpr uint64_t first_retry_ns = 250000000;
constexpr uint64_t longest_retry_ns = 4000000000;

enum class capture_state { starting, no_server, no_device, capturing };

struct capture_source {
	vuk_source *source = nullptr;
	bool output = false;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	bool changed = true;
	bool lost = false;
	std::string device;
	std::atomic<capture_state> state{capture_state::starting};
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

// One log line for each change, and open properties are asked to show the new state.
void set_state(capture_source *context, capture_state state, const std::string &device)
{
	if (context->state.exchange(state) == state)
		return;
	const char *name = vuk_source_get_name(context->source);
	switch (state) {
	// A machine without a sound server is a normal set-up, not a fault; the properties say it.
	case capture_state::no_server:
		blog(LOG_INFO, "[audio capture: '%s'] No sound server answers; retrying", name);
		break;
	case capture_state::no_device:
		blog(LOG_WARNING, "[audio capture: '%s'] The sound server has no device '%s'; retrying", name,
		     device.c_str());
		break;
	case capture_state::capturing:
		blog(LOG_INFO, "[audio capture: '%s'] Connected to the sound server, capturing '%s'", name,
		     device.c_str());
		break;
	case capture_state::starting:
		break;
	}
	vuk_source_update_properties(context->source);
}

void capture_thread(capture_source *context)
{
	os_set_thread_name("audio capture");
	const std::vector<float> silence(size_t(silence_frames) * 2, 0.0f);
	std::unique_ptr<pulse_capture> stream;
	std::string device;
	uint64_t start = os_gettime_ns();
	uint64_t sent = 0;
	uint64_t retry_ns = first_retry_ns;
	uint64_t next_try = 0;
	std::unique_lock lock(context->mutex);
	while (!context->stopping) {
		if (context->changed || context->lost) {
			context->changed = false;
			context->lost = false;
			device = context->device;
			lock.unlock();
			// Silence carries on from now until the device's stream opens again.
			if (stream)
				start = os_gettime_ns(), sent = 0;
			stream.reset();
			retry_ns = first_retry_ns;
			next_try = 0;
			lock.lock();
			continue;
		}
		if (!stream && os_gettime_ns() >= next_try) {
			lock.unlock();
			bool server_answers = false;
			stream = pulse_capture::open(
				device, context->output,
				[context](const pulse_capture_block &block) { push_block(context->source, block); },
				[context] {
					std::lock_guard guard(context->mutex);
					context->lost = true;
					context->wake.notify_all();
				},
				server_answers);
			set_state(context,
				  stream ? capture_state::capturing
					 : (server_answers ? capture_state::no_device : capture_state::no_server),
				  device);
			next_try = os_gettime_ns() + retry_ns;
			retry_ns = std::min(retry_ns * 2, longest_retry_ns);
			lock.lock();
			continue;
		}
		if (stream) {
			// A lost stream is opened again at once, which tells a server that went from a
			// device that went.
			context->wake.wait(
				lock, [context] { return context->stopping || context->changed || context->lost; });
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

void add_state_text(vuk_properties *props, const char *name, const char *text, vuk_text_info_type type)
{
	vuk_property *line = vuk_properties_add_text(props, name, plugin_text(text), VUK_TEXT_INFO);
	vuk_property_text_set_info_type(line, type);
}

// The devices by description; a chosen device the server does not list now stays listed under
// its name, so that the choice survives a server that is away or a device that is unplugged.
vuk_properties *capture_properties(void *data, bool output)
{
	const auto *context = static_cast<capture_source *>(data);
	std::string chosen;
	capture_state state = capture_state::starting;
	if (context) {
		std::lock_guard lock(const_cast<capture_source *>(context)->mutex);
		chosen = context->device;
		state = context->state.load();
	}
	vuk_properties *props = vuk_properties_create();
	vuk_property *devices = vuk_properties_add_list(props, "device_id", plugin_text("Device"), VUK_LIST_TYPE_LIST,
							VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(devices, plugin_text("Default"), "default");
	const auto found = pulse_list_devices(output);
	bool chosen_listed = chosen.empty() || chosen == "default";
	for (const pulse_device &device : found.value_or(std::vector<pulse_device>{})) {
		vuk_property_list_add_string(devices, device.description.c_str(), device.name.c_str());
		chosen_listed = chosen_listed || device.name == chosen;
	}
	if (!chosen_listed)
		vuk_property_list_add_string(devices, chosen.c_str(), chosen.c_str());

	if (!found || state == capture_state::no_server)
		add_state_text(props, "no_server", "NoServer", VUK_TEXT_INFO_WARNING);
	else if (state == capture_state::no_device)
		add_state_text(props, "no_device", "NoDevice", VUK_TEXT_INFO_WARNING);
	else if (state == capture_state::capturing)
		add_state_text(props, "connected", "Connected", VUK_TEXT_INFO_NORMAL);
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
		info.get_properties = [](void *data) { return capture_properties(data, true); };
	} else {
		info.get_name = [](void *) { return plugin_text("AudioInputCapture"); };
		info.create = [](vuk_data *settings, vuk_source *source) {
			return capture_create(settings, source, false);
		};
		info.get_properties = [](void *data) { return capture_properties(data, false); };
	}
	info.destroy = capture_destroy;
	info.update = capture_update;
	info.get_defaults = capture_defaults;
	vuk_register_source(&info);
}
