// Encoder types made by a test: deterministic packets (one byte per packet holding the frame number,
// keyframes at a chosen cadence), a failure at a chosen frame, optional SEI bytes, a reroute from
// create, and a chosen audio frame size and conversion. Every call is logged by name.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/encoders/vuk-encoder-internal.hpp"
#include "libvuk/util/bmem.h"

#include <mutex>
#include <string>
#include <vector>

namespace vuk_test {

struct fake_encoder_type {
	std::string id;
	std::string codec;
	vuk_encoder_info info = {};
	// Every keyframe_interval-th frame is a keyframe, starting with frame 0 unless first_not_key.
	int keyframe_interval = 1;
	bool first_not_key = false;
	int fail_at_frame = -1; // encode answers false at this frame number
	bool create_fails = false;
	std::string reroute_to; // create hands over to this type when set
	std::vector<uint8_t> sei;
	size_t frame_size = 1024;
	audio_convert_request audio_info = {}; // zero fields keep the pipe's
	mutable std::mutex mutex;
	std::vector<std::string> calls;         // "create Name", "encode Name 3", "update Name" ...
	std::vector<int64_t> pts;               // of every encode call
	std::vector<std::vector<uint8_t>> data; // first plane's bytes of every audio encode call

	std::vector<std::string> call_log() const
	{
		std::lock_guard lock(mutex);
		return calls;
	}
	std::vector<int64_t> pts_log() const
	{
		std::lock_guard lock(mutex);
		return pts;
	}
	void note(const std::string &call)
	{
		std::lock_guard lock(mutex);
		calls.push_back(call);
	}
};

struct fake_encoder_data {
	fake_encoder_type *type;
	vuk_encoder *encoder;
	int frames;
	uint8_t byte;
};

inline fake_encoder_data *fake_data(void *data)
{
	return static_cast<fake_encoder_data *>(data);
}

// Fills and registers a type record; the type must outlive the core it is registered with.
inline void register_fake_encoder_type(fake_encoder_type &type, const char *id, vuk_encoder_type kind,
				       uint32_t caps = 0, const char *codec = "h264")
{
	type.id = id;
	type.codec = codec;
	vuk_encoder_info &info = type.info;
	info = {};
	info.id = type.id.c_str();
	info.type = kind;
	info.codec = type.codec.c_str();
	info.caps = caps;
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<fake_encoder_type *>(type_data)->id.c_str(); };
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * {
		// The record the core runs from names the type, also after a reroute.
		fake_encoder_type *t = static_cast<fake_encoder_type *>(encoder->info.type_data);
		t->note("create " + std::string(vuk_encoder_get_name(encoder)));
		if (t->create_fails)
			return nullptr;
		if (!t->reroute_to.empty())
			return vuk_encoder_create_rerouted(encoder, t->reroute_to.c_str());
		return new (bmalloc(sizeof(fake_encoder_data))) fake_encoder_data{t, encoder, 0, 0};
	};
	info.destroy = [](void *data) {
		fake_data(data)->type->note("destroy " + std::string(vuk_encoder_get_name(fake_data(data)->encoder)));
		bfree(data);
	};
	info.update = [](void *data, vuk_data *) {
		fake_data(data)->type->note("update " + std::string(vuk_encoder_get_name(fake_data(data)->encoder)));
		return true;
	};
	info.encode = [](void *data, encoder_raw_frame *frame, vuk_encoder_packet *packet, bool *received) {
		fake_encoder_data *d = fake_data(data);
		fake_encoder_type *t = d->type;
		const int number = d->frames++;
		{
			std::lock_guard lock(t->mutex);
			t->calls.push_back("encode " + std::string(vuk_encoder_get_name(d->encoder)) + " " +
					   std::to_string(number));
			t->pts.push_back(frame->pts);
			if (t->info.type == VUK_ENCODER_AUDIO)
				t->data.emplace_back(frame->data[0], frame->data[0] + frame->linesize[0]);
		}
		if (number == t->fail_at_frame)
			return false;
		d->byte = static_cast<uint8_t>(number);
		packet->data = &d->byte;
		packet->size = 1;
		packet->pts = frame->pts;
		packet->dts = frame->pts;
		packet->type = t->info.type;
		if (t->info.type == VUK_ENCODER_AUDIO) {
			packet->timebase_num = 1;
			packet->timebase_den = static_cast<int32_t>(vuk_encoder_get_sample_rate(d->encoder));
			packet->keyframe = true;
		} else {
			packet->keyframe = number % t->keyframe_interval == 0 && !(number == 0 && t->first_not_key);
		}
		*received = true;
		return true;
	};
	info.get_frame_size = [](void *data) { return fake_data(data)->type->frame_size; };
	info.get_sei_data = [](void *data, uint8_t **sei, size_t *size) {
		fake_encoder_type *t = fake_data(data)->type;
		if (t->sei.empty())
			return false;
		*sei = t->sei.data();
		*size = t->sei.size();
		return true;
	};
	info.get_audio_info = [](void *data, audio_convert_request *request) {
		const audio_convert_request &wanted = fake_data(data)->type->audio_info;
		if (wanted.samples_per_sec)
			request->samples_per_sec = wanted.samples_per_sec;
		if (wanted.format)
			request->format = wanted.format;
		if (wanted.speakers)
			request->speakers = wanted.speakers;
	};
	if (caps & VUK_ENCODER_CAP_PASS_TEXTURE)
		info.encode_texture2 = [](void *data, encoder_texture *, int64_t pts, uint64_t, uint64_t *,
					  vuk_encoder_packet *packet, bool *received) {
			fake_encoder_data *d = fake_data(data);
			d->type->note("encode_texture " + std::string(vuk_encoder_get_name(d->encoder)) + " " +
				      std::to_string(pts));
			d->byte = static_cast<uint8_t>(d->frames++);
			packet->data = &d->byte;
			packet->size = 1;
			packet->pts = packet->dts = pts;
			packet->keyframe = true;
			*received = true;
			return true;
		};
	vuk_register_encoder(&info);
}

} // namespace vuk_test
