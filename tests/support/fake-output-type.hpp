// Output types made by a test: they keep the bytes and pts of every encoded packet they are handed,
// count null packets (an encoder's failure) and count the raw frames and blocks. Their stop ends data
// capture at once; their start may begin it, on the caller's thread or on a thread of their own.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/outputs/vuk-output-internal.hpp"
#include "libvuk/util/bmem.h"

#include <functional>
#include <mutex>
#include <thread>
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
	std::vector<vuk_encoder_packet> packet_records; // without their bytes
	size_t raw_frames = 0;
	size_t raw_blocks = 0;
	std::vector<uint64_t> raw_block_timestamps;
	std::vector<size_t> raw_block_mixes;
	bool start_fails = false;
	enum { begin_never, begin_in_start, begin_on_thread } begin_capture = begin_never;
	std::vector<std::thread> threads;
	bool end_on_stop = true;
	std::function<void()> on_null_packet; // runs on the encoding thread before the null packet counts
	int frames_dropped = 0;

	~fake_output_type()
	{
		for (std::thread &thread : threads)
			thread.join();
	}

	void note(const std::string &call)
	{
		std::lock_guard lock(mutex);
		calls.push_back(call);
	}
};

struct fake_output_data {
	fake_output_type *type;
	vuk_output *output;
};

inline fake_output_type *fake_output_of(void *data)
{
	return static_cast<fake_output_data *>(data)->type;
}

inline void begin_fake_capture(vuk_output *output)
{
	if (vuk_output_can_begin_data_capture(output, 0) &&
	    (!(vuk_output_get_flags(output) & VUK_OUTPUT_ENCODED) || vuk_output_initialize_encoders(output, 0)))
		vuk_output_begin_data_capture(output, 0);
}

// Fills and registers a type record; the type must outlive the core it is registered with.
inline void register_fake_output_type(fake_output_type &type, const char *id, uint32_t flags,
				      const char *protocols = nullptr)
{
	type.id = id;
	vuk_output_info &info = type.info;
	info = {};
	info.id = type.id.c_str();
	info.flags = flags;
	info.protocols = protocols;
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<fake_output_type *>(type_data)->id.c_str(); };
	info.create = [](vuk_data *, vuk_output *output) -> void * {
		fake_output_type *t = static_cast<fake_output_type *>(output->info.type_data);
		t->note("create " + std::string(vuk_output_get_name(output)));
		return new (bmalloc(sizeof(fake_output_data))) fake_output_data{t, output};
	};
	info.destroy = [](void *data) {
		fake_output_of(data)->note("destroy");
		bfree(data);
	};
	info.start = [](void *data) {
		fake_output_type *t = fake_output_of(data);
		vuk_output *output = static_cast<fake_output_data *>(data)->output;
		t->note("start");
		if (t->start_fails)
			return false;
		if (t->begin_capture == fake_output_type::begin_in_start)
			begin_fake_capture(output);
		else if (t->begin_capture == fake_output_type::begin_on_thread)
			t->threads.emplace_back(begin_fake_capture, output);
		return true;
	};
	info.stop = [](void *data, uint64_t) {
		fake_output_of(data)->note("stop");
		if (fake_output_of(data)->end_on_stop)
			vuk_output_end_data_capture(static_cast<fake_output_data *>(data)->output);
	};
	info.get_frames_dropped = [](void *data) { return fake_output_of(data)->frames_dropped; };
	info.encoded_packet = [](void *data, vuk_encoder_packet *packet) {
		fake_output_type *t = fake_output_of(data);
		if (!packet && t->on_null_packet)
			t->on_null_packet();
		std::lock_guard lock(t->mutex);
		if (!packet) {
			t->null_packets++;
			return;
		}
		t->packets.emplace_back(packet->data, packet->data + packet->size);
		t->packet_pts.push_back(packet->pts);
		vuk_encoder_packet record = *packet;
		record.data = nullptr;
		t->packet_records.push_back(record);
	};
	info.raw_video = [](void *data, video_data *) {
		fake_output_type *t = fake_output_of(data);
		std::lock_guard lock(t->mutex);
		t->raw_frames++;
	};
	info.raw_audio = [](void *data, audio_data *block) {
		fake_output_type *t = fake_output_of(data);
		std::lock_guard lock(t->mutex);
		t->raw_blocks++;
		t->raw_block_timestamps.push_back(block->timestamp);
		t->raw_block_mixes.push_back(0);
	};
	if (flags & VUK_OUTPUT_MULTI_TRACK)
		info.raw_audio2 = [](void *data, size_t mix, audio_data *block) {
			fake_output_type *t = fake_output_of(data);
			std::lock_guard lock(t->mutex);
			t->raw_blocks++;
			t->raw_block_timestamps.push_back(block->timestamp);
			t->raw_block_mixes.push_back(mix);
		};
	vuk_register_output(&info);
}

} // namespace vuk_test
