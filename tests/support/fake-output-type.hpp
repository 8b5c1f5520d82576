// Output types made by a test: they keep the bytes and pts of every encoded packet they are handed,
// count null packets (an encoder's failure) and count the raw frames and blocks.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/vuk-internal.hpp"
#include "libvuk/util/bmem.h"

#include <mutex>
#include <string>
#include <vector>

namespace vuk_test {

struct fake_output_type {
	std::string id;
	vuk_output_info info = {};
	mutable std::mutex mutex;
	std::vector<std::string> calls; // "create Name", "start", "stop", "destroy"
	std::vector<std::vector<uint8_t>> packets;
	std::vector<int64_t> packet_pts;
	size_t null_packets = 0;
	size_t raw_frames = 0;
	size_t raw_blocks = 0;
	bool start_fails = false;

	void note(const std::string &call)
	{
		std::lock_guard lock(mutex);
		calls.push_back(call);
	}
};

inline fake_output_type *fake_output_of(void *data)
{
	return *static_cast<fake_output_type **>(data);
}

// Fills and registers a type record; the type must outlive the core it is registered with.
inline void register_fake_output_type(fake_output_type &type, const char *id, uint32_t flags)
{
	type.id = id;
	vuk_output_info &info = type.info;
	info = {};
	info.id = type.id.c_str();
	info.flags = flags;
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<fake_output_type *>(type_data)->id.c_str(); };
	info.create = [](vuk_data *, vuk_output *output) -> void * {
		fake_output_type *t = static_cast<fake_output_type *>(output->info.type_data);
		t->note("create " + std::string(vuk_output_get_name(output)));
		fake_output_type **data = static_cast<fake_output_type **>(bmalloc(sizeof(fake_output_type *)));
		*data = t;
		return data;
	};
	info.destroy = [](void *data) {
		fake_output_of(data)->note("destroy");
		bfree(data);
	};
	info.start = [](void *data) {
		fake_output_of(data)->note("start");
		return !fake_output_of(data)->start_fails;
	};
	info.stop = [](void *data, uint64_t) { fake_output_of(data)->note("stop"); };
	info.encoded_packet = [](void *data, vuk_encoder_packet *packet) {
		fake_output_type *t = fake_output_of(data);
		std::lock_guard lock(t->mutex);
		if (!packet) {
			t->null_packets++;
			return;
		}
		t->packets.emplace_back(packet->data, packet->data + packet->size);
		t->packet_pts.push_back(packet->pts);
	};
	info.raw_video = [](void *data, video_data *) {
		fake_output_type *t = fake_output_of(data);
		std::lock_guard lock(t->mutex);
		t->raw_frames++;
	};
	info.raw_audio = [](void *data, audio_data *) {
		fake_output_type *t = fake_output_of(data);
		std::lock_guard lock(t->mutex);
		t->raw_blocks++;
	};
	vuk_register_output(&info);
}

} // namespace vuk_test
