// Source types made by a test: each instance's plug-in data points back at its type's record, which
// counts and logs every call the core makes (with the thread), so tests read what happened and where.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/util/bmem.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vuk_test {

struct fake_source_type {
	std::string id;
	vuk_source_info info = {};
	mutable std::mutex mutex;
	std::vector<std::string> calls; // "create Name", "update Name", "destroy Name", ...
	std::thread::id destroy_thread;
	bool create_fails = false;

	std::vector<std::string> call_log() const
	{
		std::lock_guard lock(mutex);
		return calls;
	}

	size_t count(const std::string &call) const
	{
		size_t n = 0;
		for (const std::string &c : call_log())
			n += c == call;
		return n;
	}

	void note(const char *what, vuk_source *source)
	{
		const char *name = vuk_source_get_name(source);
		std::lock_guard lock(mutex);
		calls.push_back(std::string(what) + " " + (name ? name : "(none)"));
	}
};

struct fake_source_data {
	fake_source_type *type;
	vuk_source *source;
};

inline fake_source_type *type_of(void *data)
{
	return static_cast<fake_source_data *>(data)->type;
}

// Fills and registers a type record; the type must outlive the core it is registered with.
inline void register_fake_source_type(fake_source_type &type, const char *id, vuk_source_type kind, uint32_t flags,
				      uint32_t version = 0)
{
	type.id = id;
	vuk_source_info &info = type.info;
	info = {};
	info.id = type.id.c_str();
	info.type = kind;
	info.output_flags = flags;
	info.version = version;
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<fake_source_type *>(type_data)->id.c_str(); };
	info.create = [](vuk_data *, vuk_source *source) -> void * {
		fake_source_type *t = static_cast<fake_source_type *>(source->info.type_data);
		t->note("create", source);
		if (t->create_fails)
			return nullptr;
		return new (bmalloc(sizeof(fake_source_data))) fake_source_data{t, source};
	};
	info.destroy = [](void *data) {
		fake_source_type *t = type_of(data);
		t->note("destroy", static_cast<fake_source_data *>(data)->source);
		{
			std::lock_guard lock(t->mutex);
			t->destroy_thread = std::this_thread::get_id();
		}
		bfree(data);
	};
	info.update = [](void *data, vuk_data *) {
		type_of(data)->note("update", static_cast<fake_source_data *>(data)->source);
	};
	info.save = [](void *data, vuk_data *) {
		type_of(data)->note("save", static_cast<fake_source_data *>(data)->source);
	};
	info.load = [](void *data, vuk_data *) {
		type_of(data)->note("load", static_cast<fake_source_data *>(data)->source);
	};
	if (kind == VUK_SOURCE_TYPE_INPUT || kind == VUK_SOURCE_TYPE_SCENE) {
		info.get_width = [](void *) -> uint32_t { return 16; };
		info.get_height = [](void *) -> uint32_t { return 9; };
	}
	if (kind == VUK_SOURCE_TYPE_SCENE || kind == VUK_SOURCE_TYPE_TRANSITION)
		info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) {
			return false;
		};
	vuk_register_source(&info);
}

} // namespace vuk_test
