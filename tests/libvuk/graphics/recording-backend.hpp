// What the recording graphics back-end remembers and answers; shared by the module and the tests
// that load it.
#pragma once

#include "graphics/graphics.h"
#include "util/bmem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recording {

struct Call {
	std::string name;
	std::string args;
};

// Every handle the back-end gives out is one of these; the label names it in the recorded
// arguments.
struct FakeObject {
	std::string label;
	gs_texture_type texture_type = GS_TEXTURE_2D;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t depth = 0;
	gs_color_format format = GS_UNKNOWN;
	uint32_t levels = 0;
	uint32_t flags = 0;
	bool is_rect = false;
	bool had_data = false;
	std::vector<uint8_t> pixels;
	uint32_t linesize = 0;
	gs_vb_data *vertex_data = nullptr;
	// What the last flush of a vertex buffer uploaded.
	std::vector<vec3> flushed_points;
	std::vector<uint32_t> flushed_colors;
	std::vector<vec2> flushed_uvs;
	size_t flushed_num = 0;
	void *indices = nullptr;
	size_t num_indices = 0;
	gs_index_type index_type = GS_UNSIGNED_SHORT;

	FakeObject() = default;
	FakeObject(const FakeObject &) = delete;
	FakeObject &operator=(const FakeObject &) = delete;
	// Buffers own what the core handed over.
	~FakeObject()
	{
		gs_vbdata_destroy(vertex_data);
		bfree(indices);
	}
};

struct Backend {
	bool recording = true;
	std::vector<Call> calls;
	std::vector<std::unique_ptr<FakeObject>> objects;
	int next_id = 1;

	// Answers and device state.
	uint32_t width = 1920;
	uint32_t height = 1080;
	gs_rectangle viewport = {0, 0, 1920, 1080};
	void *render_target = nullptr;
	void *zstencil_target = nullptr;
	gs_color_space color_space = GS_CS_SRGB;
	int projection_depth = 0;
	std::string projection = "none";
	gs_cull_mode cull_mode = GS_BACK;
	bool next_texture_is_rect = false;
	bool fail_texture_create = false;
	bool fail_zstencil_create = false;
	bool fail_map = false;
	uint32_t map_linesize = 0; // 0: four bytes per texel
	bool enum_adapters_answer = true;
	bool texture_create_nv12_answer = true;
	bool viewport_copy_answer = true;
	// Textures still made before creation fails; -1 for no limit.
	int texture_creates_left = -1;
	// Each map of a stage surface fills it with one byte, the number of maps before it, so that
	// consecutive frames read differently.
	bool stage_pattern = false;
	uint32_t stage_maps = 0;
	// What the timers measure: ticks of a timer, and whether a timer range reads as disjoint.
	uint64_t timer_ticks = 1234;
	bool timer_disjoint = false;
	// 1 asks the core for its rectangle-texture effects.
	int device_type = 7;
	bool fast_clear = true;
	bool present_ready = true;
	bool two_plane_textures = true;
	// The core's current matrix when the last draw was issued, as a back-end reads it for
	// "ViewProj".
	matrix4 draw_matrix = {};
	// Called at each draw, while the effect's values of that draw are still set.
	void (*on_draw)(void *param) = nullptr;
	void *on_draw_param = nullptr;

	void reset() { *this = Backend(); }

	FakeObject *make(const char *kind)
	{
		auto object = std::make_unique<FakeObject>();
		object->label = kind + std::to_string(next_id++);
		objects.push_back(std::move(object));
		return objects.back().get();
	}

	FakeObject *find(const void *handle) const
	{
		for (const auto &object : objects)
			if (object.get() == handle)
				return object.get();
		return nullptr;
	}

	std::string label(const void *handle) const
	{
		if (!handle)
			return "null";
		const FakeObject *object = find(handle);
		return object ? object->label : "foreign";
	}

	// Live objects whose label starts with the kind.
	size_t live(const std::string &kind) const
	{
		size_t total = 0;
		for (const auto &object : objects)
			total += object->label.rfind(kind, 0) == 0;
		return total;
	}

	size_t count(const std::string &name) const
	{
		size_t total = 0;
		for (const auto &call : calls)
			total += call.name == name;
		return total;
	}

	// Arguments of the last call of that name, or "<none>".
	std::string last(const std::string &name) const
	{
		for (auto call = calls.rbegin(); call != calls.rend(); ++call)
			if (call->name == name)
				return call->args;
		return "<none>";
	}

	std::vector<std::string> names() const
	{
		std::vector<std::string> result;
		for (const auto &call : calls)
			result.push_back(call.name);
		return result;
	}

	void destroy(const void *handle)
	{
		for (auto object = objects.begin(); object != objects.end(); ++object) {
			if (object->get() == handle) {
				objects.erase(object);
				return;
			}
		}
	}
};

} // namespace recording

extern "C" recording::Backend *recording_backend(void);
