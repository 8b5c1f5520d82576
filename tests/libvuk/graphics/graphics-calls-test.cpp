// The gs_* calls: forwarding to the back-end, the no-context and null-argument conventions,
// optional entries, and the rules the core applies before the back-end sees a request.
#include "graphics-test-support.hpp"

#include "util/bmem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

using namespace graphics_test;

namespace {

// One row of the no-context table. The function makes the call itself and returns true when the
// answer is the failure value expected of it. For calls that return nothing it is true regardless,
// so those rows rest on the log and recorder checks in the test that walks the table.
struct CallFailureCase {
	// It must match the prefix of the logged text exactly, so a row whose call reports under
	// another function's name has to carry that other name.
	const char *name; // the name the message carries
	std::function<bool()> returns_failure;
};

// Gives a non-null pointer for calls that must stop before they look inside the handle. Each type
// T gets its own static int, so repeated calls for one type return the same address while
// different types get different ones. There is just an int behind it, so code that reads it as a
// real T, or frees it, breaks the test.
template <typename T> T *fake_handle()
{
	static int storage;
	return reinterpret_cast<T *>(&storage);
}

// Builds the table by value. The handle pointers are captured by copy and the other arguments are
// static locals, so the functions stay usable after this one has returned.
std::vector<CallFailureCase> calls_needing_a_context()
{
	auto *tex = fake_handle<gs_texture>();
	auto *stage = fake_handle<gs_stagesurface>();
	auto *vb = fake_handle<gs_vertexbuffer>();
	auto *ib = fake_handle<gs_indexbuffer>();
	auto *shader = fake_handle<gs_shader>();
	auto *param = fake_handle<gs_shader_param>();
	auto *timer = fake_handle<gs_timer>();
	auto *range = fake_handle<gs_timer_range>();
	auto *duplicator = fake_handle<gs_duplicator>();
	// These are static because the lambdas run after this function has returned, and because a
	// lambda with an empty capture list can name a static local but not read an ordinary one.
	static gs_init_data init = {};
	static gs_sampler_info sampler = {};
	// It stays null, and gs_texture_set_image is called with it below. The one message expected
	// there is the missing context, so the context has to be checked before the arguments.
	static uint8_t *mapped;
	static uint32_t linesize;
	static uint64_t ticks;
	static bool disjoint;
	static gs_rectangle rect;
	static gs_texture *tex_y;
	static gs_texture *tex_uv;
	static vec4 value;
	static const float color[4] = {1, 1, 1, 1};
	static gs_monitor_info monitor;

	// Adapts a call without a result to the bool signature of the table. The inner lambda holds
	// its own copy of the call, so the wrapper can outlive the expression that made it.
	auto none = [](auto call) {
		return [call] {
			call();
			return true;
		};
	};

	// Some failure answers are also ordinary values: GS_CS_SRGB for a color space, GS_TEXTURE_2D
	// for a texture type, GS_UNSIGNED_SHORT for an index type and 80.0f for the white level. A
	// caller cannot tell these from a real answer. The gs_debug_marker_begin_format row carries
	// the name gs_debug_marker_begin, since the message is expected under that name. Several
	// destroy rows pass null and still expect the message, because without a context a null handle
	// is not enough to keep a call quiet.
	return {
		{"gs_get_device_name", [] { return gs_get_device_name() == nullptr; }},
		{"gs_get_device_type", [] { return gs_get_device_type() == -1; }},
		{"gs_get_driver_version", [] { return gs_get_driver_version() == nullptr; }},
		{"gs_get_renderer", [] { return gs_get_renderer() == nullptr; }},
		{"gs_get_gpu_dmem", [] { return gs_get_gpu_dmem() == 0; }},
		{"gs_get_gpu_smem", [] { return gs_get_gpu_smem() == 0; }},
		{"gs_get_adapter_count", [] { return gs_get_adapter_count() == 0; }},
		{"gs_enum_adapters",
		 none([] { gs_enum_adapters([](void *, const char *, uint32_t) { return true; }, nullptr); })},
		{"gs_get_device_obj", [] { return gs_get_device_obj() == nullptr; }},
		{"gs_get_effect", [] { return gs_get_effect() == nullptr; }},
		{"gs_get_linear_srgb", [] { return !gs_get_linear_srgb(); }},
		{"gs_set_linear_srgb", [] { return !gs_set_linear_srgb(true); }},
		{"gs_swapchain_create", [] { return gs_swapchain_create(&init) == nullptr; }},
		{"gs_resize", none([] { gs_resize(1, 1); })},
		{"gs_update_color_space", none([] { gs_update_color_space(); })},
		{"gs_get_size", none([] { gs_get_size(&linesize, &linesize); })},
		{"gs_get_width", [] { return gs_get_width() == 0; }},
		{"gs_get_height", [] { return gs_get_height() == 0; }},
		{"gs_get_color_space", [] { return gs_get_color_space() == GS_CS_SRGB; }},
		{"gs_texture_create", [] { return !gs_texture_create(4, 4, GS_RGBA, 1, nullptr, 0); }},
		{"gs_cubetexture_create", [] { return !gs_cubetexture_create(4, GS_RGBA, 1, nullptr, 0); }},
		{"gs_voltexture_create", [] { return !gs_voltexture_create(4, 4, 4, GS_RGBA, 1, nullptr, 0); }},
		{"gs_zstencil_create", [] { return !gs_zstencil_create(4, 4, GS_Z24_S8); }},
		{"gs_stagesurface_create", [] { return !gs_stagesurface_create(4, 4, GS_RGBA); }},
		{"gs_samplerstate_create", [] { return !gs_samplerstate_create(&sampler); }},
		{"gs_vertexshader_create", [] { return !gs_vertexshader_create("x", "f", nullptr); }},
		{"gs_pixelshader_create", [] { return !gs_pixelshader_create("x", "f", nullptr); }},
		{"gs_vertexshader_create_from_file", [] { return !gs_vertexshader_create_from_file("f", nullptr); }},
		{"gs_pixelshader_create_from_file", [] { return !gs_pixelshader_create_from_file("f", nullptr); }},
		{"gs_vertexbuffer_create", [] { return !gs_vertexbuffer_create(nullptr, 0); }},
		{"gs_indexbuffer_create", [] { return !gs_indexbuffer_create(GS_UNSIGNED_SHORT, nullptr, 0, 0); }},
		{"gs_timer_create", [] { return !gs_timer_create(); }},
		{"gs_timer_range_create", [] { return !gs_timer_range_create(); }},
		{"gs_texture_create_nv12", [] { return !gs_texture_create_nv12(&tex_y, &tex_uv, 2, 2, 0); }},
		{"gs_texture_create_p010", [] { return !gs_texture_create_p010(&tex_y, &tex_uv, 2, 2, 0); }},
		{"gs_stagesurface_create_nv12", [] { return !gs_stagesurface_create_nv12(2, 2); }},
		{"gs_stagesurface_create_p010", [] { return !gs_stagesurface_create_p010(2, 2); }},
		{"gs_nv12_available", [] { return !gs_nv12_available(); }},
		{"gs_p010_available", [] { return !gs_p010_available(); }},
		{"gs_can_adapter_fast_clear", [] { return !gs_can_adapter_fast_clear(); }},
		{"gs_gdi_texture_available", [] { return !gs_gdi_texture_available(); }},
		{"gs_shared_texture_available", [] { return !gs_shared_texture_available(); }},
		{"gs_texture_create_gdi", [] { return !gs_texture_create_gdi(2, 2); }},
		{"gs_texture_open_shared", [] { return !gs_texture_open_shared(1); }},
		{"gs_texture_open_nt_shared", [] { return !gs_texture_open_nt_shared(1); }},
		{"gs_texture_wrap_obj", [] { return !gs_texture_wrap_obj(nullptr); }},
		{"gs_texture_get_shared_handle",
		 [=] { return gs_texture_get_shared_handle(tex) == GS_INVALID_HANDLE; }},
		{"gs_texture_acquire_sync", [=] { return gs_texture_acquire_sync(tex, 1, 1) == -1; }},
		{"gs_texture_release_sync", [=] { return gs_texture_release_sync(tex, 1) == -1; }},
		{"gs_is_monitor_hdr", [] { return !gs_is_monitor_hdr(nullptr); }},
		{"gs_get_texture_type", [=] { return gs_get_texture_type(tex) == GS_TEXTURE_2D; }},
		{"gs_load_vertexbuffer", none([=] { gs_load_vertexbuffer(vb); })},
		{"gs_load_indexbuffer", none([=] { gs_load_indexbuffer(ib); })},
		{"gs_load_texture", none([=] { gs_load_texture(tex, 0); })},
		{"gs_load_samplerstate", none([] { gs_load_samplerstate(nullptr, 0); })},
		{"gs_load_vertexshader", none([=] { gs_load_vertexshader(shader); })},
		{"gs_load_pixelshader", none([=] { gs_load_pixelshader(shader); })},
		{"gs_load_default_samplerstate", none([] { gs_load_default_samplerstate(false, 0); })},
		{"gs_get_vertex_shader", [] { return !gs_get_vertex_shader(); }},
		{"gs_get_pixel_shader", [] { return !gs_get_pixel_shader(); }},
		{"gs_get_render_target", [] { return !gs_get_render_target(); }},
		{"gs_get_zstencil_target", [] { return !gs_get_zstencil_target(); }},
		{"gs_set_render_target", none([=] { gs_set_render_target(tex, nullptr); })},
		{"gs_set_render_target_with_color_space",
		 none([=] { gs_set_render_target_with_color_space(tex, nullptr, GS_CS_SRGB); })},
		{"gs_set_cube_render_target", none([=] { gs_set_cube_render_target(tex, 0, nullptr); })},
		{"gs_enable_framebuffer_srgb", none([] { gs_enable_framebuffer_srgb(true); })},
		{"gs_framebuffer_srgb_enabled", [] { return !gs_framebuffer_srgb_enabled(); }},
		{"gs_copy_texture", none([=] { gs_copy_texture(tex, tex); })},
		{"gs_copy_texture_region", none([=] { gs_copy_texture_region(tex, 0, 0, tex, 0, 0, 1, 1); })},
		{"gs_stage_texture", none([=] { gs_stage_texture(stage, tex); })},
		{"gs_begin_frame", none([] { gs_begin_frame(); })},
		{"gs_begin_scene", none([] { gs_begin_scene(); })},
		{"gs_draw", none([] { gs_draw(GS_TRIS, 0, 0); })},
		{"gs_end_scene", none([] { gs_end_scene(); })},
		{"gs_load_swapchain", none([] { gs_load_swapchain(nullptr); })},
		{"gs_clear", none([] { gs_clear(GS_CLEAR_COLOR, &value, 1, 0); })},
		{"gs_is_present_ready", [] { return !gs_is_present_ready(); }},
		{"gs_present", none([] { gs_present(); })},
		{"gs_flush", none([] { gs_flush(); })},
		{"gs_set_cull_mode", none([] { gs_set_cull_mode(GS_FRONT); })},
		{"gs_get_cull_mode", [] { return gs_get_cull_mode() == GS_NEITHER; }},
		{"gs_enable_depth_test", none([] { gs_enable_depth_test(true); })},
		{"gs_enable_stencil_test", none([] { gs_enable_stencil_test(true); })},
		{"gs_enable_stencil_write", none([] { gs_enable_stencil_write(true); })},
		{"gs_enable_color", none([] { gs_enable_color(true, true, true, true); })},
		{"gs_depth_function", none([] { gs_depth_function(GS_LESS); })},
		{"gs_stencil_function", none([] { gs_stencil_function(GS_STENCIL_BOTH, GS_LESS); })},
		{"gs_stencil_op", none([] { gs_stencil_op(GS_STENCIL_BOTH, GS_KEEP, GS_KEEP, GS_KEEP); })},
		{"gs_set_viewport", none([] { gs_set_viewport(0, 0, 1, 1); })},
		{"gs_get_viewport", none([] { gs_get_viewport(&rect); })},
		{"gs_set_scissor_rect", none([] { gs_set_scissor_rect(&rect); })},
		{"gs_ortho", none([] { gs_ortho(0, 1, 0, 1, -1, 1); })},
		{"gs_frustum", none([] { gs_frustum(0, 1, 0, 1, -1, 1); })},
		{"gs_projection_push", none([] { gs_projection_push(); })},
		{"gs_projection_pop", none([] { gs_projection_pop(); })},
		{"gs_debug_marker_begin", none([] { gs_debug_marker_begin(color, "marker"); })},
		{"gs_debug_marker_begin", none([] { gs_debug_marker_begin_format(color, "marker %d", 1); })},
		{"gs_debug_marker_end", none([] { gs_debug_marker_end(); })},
		{"gs_register_loss_callbacks", none([] { gs_register_loss_callbacks(nullptr); })},
		{"gs_unregister_loss_callbacks", none([] { gs_unregister_loss_callbacks(nullptr); })},
		{"gs_swapchain_destroy", none([] { gs_swapchain_destroy(nullptr); })},
		{"gs_texture_destroy", none([=] { gs_texture_destroy(tex); })},
		{"gs_texture_get_width", [=] { return gs_texture_get_width(tex) == 0; }},
		{"gs_texture_get_height", [=] { return gs_texture_get_height(tex) == 0; }},
		{"gs_texture_get_color_format", [=] { return gs_texture_get_color_format(tex) == GS_UNKNOWN; }},
		{"gs_texture_map", [=] { return !gs_texture_map(tex, &mapped, &linesize); }},
		{"gs_texture_unmap", none([=] { gs_texture_unmap(tex); })},
		{"gs_texture_is_rect", [=] { return !gs_texture_is_rect(tex); }},
		{"gs_texture_get_obj", [=] { return !gs_texture_get_obj(tex); }},
		{"gs_texture_set_image", none([=] { gs_texture_set_image(tex, mapped, 4, false); })},
		{"gs_texture_get_dc", [=] { return !gs_texture_get_dc(tex); }},
		{"gs_texture_release_dc", none([=] { gs_texture_release_dc(tex); })},
		{"gs_cubetexture_destroy", none([=] { gs_cubetexture_destroy(tex); })},
		{"gs_cubetexture_get_size", [=] { return gs_cubetexture_get_size(tex) == 0; }},
		{"gs_cubetexture_get_color_format", [=] { return gs_cubetexture_get_color_format(tex) == GS_UNKNOWN; }},
		{"gs_voltexture_destroy", none([=] { gs_voltexture_destroy(tex); })},
		{"gs_voltexture_get_width", [=] { return gs_voltexture_get_width(tex) == 0; }},
		{"gs_voltexture_get_height", [=] { return gs_voltexture_get_height(tex) == 0; }},
		{"gs_voltexture_get_depth", [=] { return gs_voltexture_get_depth(tex) == 0; }},
		{"gs_voltexture_get_color_format", [=] { return gs_voltexture_get_color_format(tex) == GS_UNKNOWN; }},
		{"gs_stagesurface_destroy", none([=] { gs_stagesurface_destroy(stage); })},
		{"gs_stagesurface_get_width", [=] { return gs_stagesurface_get_width(stage) == 0; }},
		{"gs_stagesurface_get_height", [=] { return gs_stagesurface_get_height(stage) == 0; }},
		{"gs_stagesurface_get_color_format",
		 [=] { return gs_stagesurface_get_color_format(stage) == GS_UNKNOWN; }},
		{"gs_stagesurface_map", [=] { return !gs_stagesurface_map(stage, &mapped, &linesize); }},
		{"gs_stagesurface_unmap", none([=] { gs_stagesurface_unmap(stage); })},
		{"gs_zstencil_destroy", none([] { gs_zstencil_destroy(nullptr); })},
		{"gs_samplerstate_destroy", none([] { gs_samplerstate_destroy(nullptr); })},
		{"gs_vertexbuffer_destroy", none([=] { gs_vertexbuffer_destroy(vb); })},
		{"gs_vertexbuffer_flush", none([=] { gs_vertexbuffer_flush(vb); })},
		{"gs_vertexbuffer_flush_direct", none([=] { gs_vertexbuffer_flush_direct(vb, nullptr); })},
		{"gs_vertexbuffer_get_data", [=] { return !gs_vertexbuffer_get_data(vb); }},
		{"gs_indexbuffer_destroy", none([=] { gs_indexbuffer_destroy(ib); })},
		{"gs_indexbuffer_flush", none([=] { gs_indexbuffer_flush(ib); })},
		{"gs_indexbuffer_flush_direct", none([=] { gs_indexbuffer_flush_direct(ib, nullptr); })},
		{"gs_indexbuffer_get_data", [=] { return !gs_indexbuffer_get_data(ib); }},
		{"gs_indexbuffer_get_num_indices", [=] { return gs_indexbuffer_get_num_indices(ib) == 0; }},
		{"gs_indexbuffer_get_type", [=] { return gs_indexbuffer_get_type(ib) == GS_UNSIGNED_SHORT; }},
		{"gs_timer_destroy", none([=] { gs_timer_destroy(timer); })},
		{"gs_timer_begin", none([=] { gs_timer_begin(timer); })},
		{"gs_timer_end", none([=] { gs_timer_end(timer); })},
		{"gs_timer_get_data", [=] { return !gs_timer_get_data(timer, &ticks); }},
		{"gs_timer_range_destroy", none([=] { gs_timer_range_destroy(range); })},
		{"gs_timer_range_begin", none([=] { gs_timer_range_begin(range); })},
		{"gs_timer_range_end", none([=] { gs_timer_range_end(range); })},
		{"gs_timer_range_get_data", [=] { return !gs_timer_range_get_data(range, &disjoint, &ticks); }},
		{"gs_shader_destroy", none([=] { gs_shader_destroy(shader); })},
		{"gs_shader_get_num_params", [=] { return gs_shader_get_num_params(shader) == 0; }},
		{"gs_shader_get_param_by_idx", [=] { return !gs_shader_get_param_by_idx(shader, 0); }},
		{"gs_shader_get_param_by_name", [=] { return !gs_shader_get_param_by_name(shader, "x"); }},
		{"gs_shader_get_viewproj_matrix", [=] { return !gs_shader_get_viewproj_matrix(shader); }},
		{"gs_shader_get_world_matrix", [=] { return !gs_shader_get_world_matrix(shader); }},
		{"gs_shader_get_param_info", none([=] {
			 // A local is enough here because the lambda uses it within its own body. Nothing
			 // fills or reads it, as the call has to stop at the context check.
			 gs_shader_param_info info;
			 gs_shader_get_param_info(param, &info);
		 })},
		{"gs_shader_set_bool", none([=] { gs_shader_set_bool(param, true); })},
		{"gs_shader_set_float", none([=] { gs_shader_set_float(param, 1); })},
		{"gs_shader_set_int", none([=] { gs_shader_set_int(param, 1); })},
		{"gs_shader_set_vec4", none([=] { gs_shader_set_vec4(param, &value); })},
		{"gs_shader_set_texture", none([=] { gs_shader_set_texture(param, tex); })},
		{"gs_shader_set_val", none([=] { gs_shader_set_val(param, &value, 4); })},
		{"gs_shader_set_default", none([=] { gs_shader_set_default(param); })},
		{"gs_shader_set_next_sampler", none([=] { gs_shader_set_next_sampler(param, nullptr); })},
		{"gs_get_duplicator_monitor_info", [] { return !gs_get_duplicator_monitor_info(0, &monitor); }},
		{"gs_duplicator_get_monitor_index", [] { return gs_duplicator_get_monitor_index(nullptr) == 0; }},
		{"gs_duplicator_create", [] { return !gs_duplicator_create(0); }},
		{"gs_duplicator_destroy", none([=] { gs_duplicator_destroy(duplicator); })},
		{"gs_duplicator_update_frame", [=] { return !gs_duplicator_update_frame(duplicator); }},
		{"gs_duplicator_get_texture", [=] { return !gs_duplicator_get_texture(duplicator); }},
		{"gs_duplicator_get_color_space",
		 [=] { return gs_duplicator_get_color_space(duplicator) == GS_CS_SRGB; }},
		{"gs_duplicator_get_sdr_white_level",
		 [=] { return gs_duplicator_get_sdr_white_level(duplicator) == 80.0f; }},
	};
}

} // namespace

// A context exists here but is not entered, which is the state the message describes. Each row
// must return its failure value, log exactly one debug line and leave the back-end untouched.
TEST(GraphicsCalls, WithoutAContextEachCallOnlyLogsAndFails)
{
	BackendModule module("complete");
	graphics *context = nullptr;
	ASSERT_EQ(gs_create(&context, module.path.c_str(), 0), 0);
	// Creating the context may already have reached the module. Clearing the list here makes the
	// final check speak for the table alone.
	module.recorder->calls.clear();

	for (const auto &c : calls_needing_a_context()) {
		// A new capture for each row starts the line count from zero, so an extra or missing line
		// is blamed on the right call.
		LogCapture log;
		EXPECT_TRUE(c.returns_failure()) << c.name;
		// Asserted rather than expected, because the next two checks index the first line and
		// would read past the end of an empty list.
		ASSERT_EQ(log.lines.size(), 1u) << c.name;
		EXPECT_EQ(log.lines[0].level, LOG_DEBUG) << c.name;
		EXPECT_EQ(log.lines[0].text, std::string(c.name) + ": called while not in a graphics context");
	}
	// Checked once after the whole table and before gs_destroy, so that calls made while the
	// context is torn down cannot disturb it.
	EXPECT_TRUE(module.recorder->calls.empty());

	gs_destroy(context);
}

// Holds one live object of each kind that the tests below pass around. They are made through the
// public gs_* calls, so they are handles the recorder knows and can label.
class GraphicsCallsTest : public GraphicsTest {
      protected:
	void SetUp() override
	{
		// The base has to go first: the creation calls below need a current context and would
		// otherwise return null and log.
		GraphicsTest::SetUp();
		// The size matters to later tests. Width 2 and height 3 differ, so swapped getters would
		// show, and 2 pixels of 4 bytes give the three mapped rows of 8 bytes that the set-image
		// test expects.
		tex = gs_texture_create(2, 3, GS_RGBA, 1, nullptr, 0);
		tex2 = gs_texture_create(8, 8, GS_BGRA, 1, nullptr, 0);
		zs = gs_zstencil_create(8, 8, GS_Z24_S8);
		stage = gs_stagesurface_create(4, 4, GS_RGBA);
		shader = gs_vertexshader_create("text", "file", nullptr);
		// The parameter is reached through the shader and has no destroy call of its own, so it
		// must not be used once the shader is gone.
		param = gs_shader_get_param_by_idx(shader, 0);
		timer = gs_timer_create();
		range = gs_timer_range_create();
		duplicator = gs_duplicator_create(0);
		sampler = gs_samplerstate_create(&sampler_info);
		// Without GS_DUP_BUFFER the buffer keeps the very data block it is given, so nothing else
		// here holds or releases that block.
		vb = gs_vertexbuffer_create(gs_vbdata_create(), 0);
		// Drops the creation calls so that each test starts with an empty list. The labels outlive
		// the clearing, which is why L still works on these handles.
		rec().calls.clear();
	}

	// Releases the objects while the context is still current and leaves the base teardown for
	// last. In the opposite order the destroy calls would just log that there is no context.
	void TearDown() override
	{
		gs_texture_destroy(tex);
		gs_texture_destroy(tex2);
		gs_zstencil_destroy(zs);
		gs_stagesurface_destroy(stage);
		gs_shader_destroy(shader);
		gs_timer_destroy(timer);
		gs_timer_range_destroy(range);
		gs_duplicator_destroy(duplicator);
		gs_samplerstate_destroy(sampler);
		gs_vertexbuffer_destroy(vb);
		GraphicsTest::TearDown();
	}

	// Returns the recorder's text for a handle, in the same form as it appears in recorded
	// arguments, so expected strings can be built without knowing addresses.
	std::string L(const void *handle) { return rec().label(handle); }

	// The handles start as null. Destroying null is silent inside a context, so TearDown needs no
	// checks when a creation call has failed.
	gs_texture *tex = nullptr;
	gs_texture *tex2 = nullptr;
	gs_zstencil *zs = nullptr;
	gs_stagesurface *stage = nullptr;
	gs_shader *shader = nullptr;
	gs_shader_param *param = nullptr;
	gs_timer *timer = nullptr;
	gs_timer_range *range = nullptr;
	gs_duplicator *duplicator = nullptr;
	gs_samplerstate *sampler = nullptr;
	gs_sampler_info sampler_info = {};
	gs_vertexbuffer *vb = nullptr;
};

// Checks the forwarding itself: which back-end entry a call ends in, and that its arguments arrive
// unchanged and in the right places. Arguments are given different values where possible, such as
// 1 to 6 in the region copy, so that two swapped ones would be noticed.
TEST_F(GraphicsCallsTest, CallsReachTheBackendWithTheirArgumentsInOrder)
{
	vec4 color;
	vec4_set(&color, 0.25f, 0.5f, 0.75f, 1.0f);
	const float marker_color[4] = {1, 0, 0, 1};
	const gs_rectangle scissor = {1, 2, 3, 4};
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	bool disjoint = true;
	uint64_t frequency = 0;

	// One row holds the public call, the back-end entry it must reach and the recorder's printed
	// form of the arguments. Entries do not always share the prefix of the public call: gs_resize
	// ends in device_resize, while gs_texture_map keeps its name.
	struct Case {
		std::function<void()> call;
		std::string name;
		std::string args;
	};
	// The recorder's label for the device. Most device_* entries receive it first, but
	// device_get_texture_type and device_texture_acquire_sync receive just the texture.
	const std::string D = "device1";
	// Enums and flags are printed as numbers, so GS_CLEAR_COLOR | GS_CLEAR_DEPTH appears as 3 and
	// GS_GEQUAL as 4. Marker rows list the name before the color, the reverse of the public call,
	// and a null name arrives as "(null)". A formatted marker is cut: of 100 letters 63 arrive.
	// Output pointers, such as those of the map calls, are not printed. The expected strings are
	// built here, before the loop starts to clear the call list.
	const Case cases[] = {
		{[] { gs_resize(640, 480); }, "device_resize", D + ", 640, 480"},
		{[] { gs_update_color_space(); }, "device_update_color_space", D},
		{[&] { gs_load_texture(tex, 3); }, "device_load_texture", D + ", " + L(tex) + ", 3"},
		{[&] { gs_load_samplerstate(sampler, 2); }, "device_load_samplerstate", D + ", " + L(sampler) + ", 2"},
		{[&] { gs_load_vertexbuffer(vb); }, "device_load_vertexbuffer", D + ", " + L(vb)},
		{[] { gs_load_indexbuffer(nullptr); }, "device_load_indexbuffer", D + ", null"},
		{[&] { gs_load_pixelshader(shader); }, "device_load_pixelshader", D + ", " + L(shader)},
		{[] { gs_load_default_samplerstate(true, 5); }, "device_load_default_samplerstate", D + ", true, 5"},
		{[&] { gs_set_render_target(tex, zs); }, "device_set_render_target", D + ", " + L(tex) + ", " + L(zs)},
		{[&] { gs_set_render_target_with_color_space(tex, zs, GS_CS_709_SCRGB); },
		 "device_set_render_target_with_color_space", D + ", " + L(tex) + ", " + L(zs) + ", 3"},
		{[&] { gs_set_cube_render_target(tex2, 2, zs); }, "device_set_cube_render_target",
		 D + ", " + L(tex2) + ", 2, " + L(zs)},
		{[] { gs_enable_framebuffer_srgb(true); }, "device_enable_framebuffer_srgb", D + ", true"},
		{[&] { gs_copy_texture(tex, tex2); }, "device_copy_texture", D + ", " + L(tex) + ", " + L(tex2)},
		{[&] { gs_copy_texture_region(tex, 1, 2, tex2, 3, 4, 5, 6); }, "device_copy_texture_region",
		 D + ", " + L(tex) + ", 1, 2, " + L(tex2) + ", 3, 4, 5, 6"},
		{[&] { gs_stage_texture(stage, tex); }, "device_stage_texture", D + ", " + L(stage) + ", " + L(tex)},
		{[] { gs_begin_frame(); }, "device_begin_frame", D},
		{[] { gs_begin_scene(); }, "device_begin_scene", D},
		{[] { gs_draw(GS_LINES, 4, 8); }, "device_draw", D + ", 1, 4, 8"},
		{[] { gs_end_scene(); }, "device_end_scene", D},
		{[] { gs_load_swapchain(nullptr); }, "device_load_swapchain", D + ", null"},
		{[&] { gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH, &color, 1.0f, 7); }, "device_clear",
		 D + ", 3, [0.25 0.5 0.75 1], 1, 7"},
		{[] { gs_present(); }, "device_present", D},
		{[] { gs_flush(); }, "device_flush", D},
		{[] { gs_set_cull_mode(GS_FRONT); }, "device_set_cull_mode", D + ", 1"},
		{[] { gs_enable_depth_test(true); }, "device_enable_depth_test", D + ", true"},
		{[] { gs_enable_stencil_test(false); }, "device_enable_stencil_test", D + ", false"},
		{[] { gs_enable_stencil_write(true); }, "device_enable_stencil_write", D + ", true"},
		{[] { gs_enable_color(true, false, true, false); }, "device_enable_color",
		 D + ", true, false, true, false"},
		{[] { gs_depth_function(GS_GEQUAL); }, "device_depth_function", D + ", 4"},
		{[] { gs_stencil_function(GS_STENCIL_FRONT, GS_LEQUAL); }, "device_stencil_function", D + ", 1, 2"},
		{[] { gs_stencil_op(GS_STENCIL_BOTH, GS_KEEP, GS_INCR, GS_REPLACE); }, "device_stencil_op",
		 D + ", 3, 0, 3, 2"},
		{[] { gs_set_viewport(1, 2, 3, 4); }, "device_set_viewport", D + ", 1, 2, 3, 4"},
		{[&] { gs_set_scissor_rect(&scissor); }, "device_set_scissor_rect", D + ", {1 2 3 4}"},
		{[] { gs_set_scissor_rect(nullptr); }, "device_set_scissor_rect", D + ", null"},
		{[] { gs_ortho(0, 10, 0, 20, -100, 100); }, "device_ortho", D + ", 0, 10, 0, 20, -100, 100"},
		{[] { gs_frustum(-1, 1, -2, 2, 1, 50); }, "device_frustum", D + ", -1, 1, -2, 2, 1, 50"},
		{[] { gs_projection_push(); }, "device_projection_push", D},
		{[] { gs_projection_pop(); }, "device_projection_pop", D},
		{[&] { gs_debug_marker_begin(marker_color, "scene"); }, "device_debug_marker_begin",
		 D + ", \"scene\", [1 0 0 1]"},
		{[&] { gs_debug_marker_begin(marker_color, nullptr); }, "device_debug_marker_begin",
		 D + ", \"(null)\", [1 0 0 1]"},
		{[&] { gs_debug_marker_begin_format(marker_color, "%s %d", "frame", 12); }, "device_debug_marker_begin",
		 D + ", \"frame 12\", [1 0 0 1]"},
		{[&] { gs_debug_marker_begin_format(marker_color, "%s", std::string(100, 'a').c_str()); },
		 "device_debug_marker_begin", D + ", \"" + std::string(63, 'a') + "\", [1 0 0 1]"},
		{[] { gs_debug_marker_end(); }, "device_debug_marker_end", D},
		{[&] { gs_get_texture_type(tex); }, "device_get_texture_type", L(tex)},
		{[&] { gs_texture_map(tex, &mapped, &linesize); }, "gs_texture_map", L(tex)},
		{[&] { gs_texture_unmap(tex); }, "gs_texture_unmap", L(tex)},
		{[&] { gs_stagesurface_map(stage, &mapped, &linesize); }, "gs_stagesurface_map", L(stage)},
		{[&] { gs_vertexbuffer_flush(vb); }, "gs_vertexbuffer_flush", L(vb)},
		{[&] { gs_timer_begin(timer); }, "gs_timer_begin", L(timer)},
		{[&] { gs_timer_range_get_data(range, &disjoint, &frequency); }, "gs_timer_range_get_data", L(range)},
		{[&] { gs_shader_get_param_by_name(shader, "World"); }, "gs_shader_get_param_by_name",
		 L(shader) + ", \"World\""},
		{[&] { gs_shader_set_int(param, -9); }, "gs_shader_set_int", L(param) + ", -9"},
		{[&] { gs_shader_set_val(param, &color, 16); }, "gs_shader_set_val", L(param) + ", 16"},
		{[&] { gs_shader_set_next_sampler(param, sampler); }, "gs_shader_set_next_sampler",
		 L(param) + ", " + L(sampler)},
		{[&] { gs_duplicator_update_frame(duplicator); }, "gs_duplicator_update_frame", L(duplicator)},
		{[] { gs_texture_open_shared(42); }, "device_texture_open_shared", D + ", 42"},
		{[&] { gs_texture_acquire_sync(tex, 5, 100); }, "device_texture_acquire_sync", L(tex) + ", 5, 100"},
	};
	// Compares the last recorded call of each row, so a row would still pass if other back-end
	// calls came before it.
	for (const auto &c : cases) {
		rec().calls.clear();
		c.call();
		// Must end the test on failure, because back() on an empty vector is undefined behavior.
		ASSERT_FALSE(rec().calls.empty()) << c.name;
		EXPECT_EQ(rec().calls.back().name, c.name);
		EXPECT_EQ(rec().calls.back().args, c.args) << c.name;
	}
	// Also covers the rows that pass null for an index buffer, a swap chain, a scissor rectangle
	// or a marker name: null is a valid argument there and must not be reported.
	EXPECT_TRUE(log.lines.empty());
}

// Checks the way back. Nearly all of the expected answers differ from what the same call gives
// without a context, for example 7 against -1 for the device type and 203 against 80 for the white
// level, so a call that failed quietly could not pass. The GDI query is the exception: the
// recorder answers false, which is also its failure value.
TEST_F(GraphicsCallsTest, ResultsComeBackFromTheBackend)
{
	EXPECT_STREQ(gs_get_device_name(), "Recording");
	EXPECT_EQ(gs_get_device_type(), 7);
	EXPECT_STREQ(gs_get_driver_version(), "1.2.3");
	EXPECT_STREQ(gs_get_renderer(), "Recording renderer");
	EXPECT_EQ(gs_get_gpu_dmem(), 1024u);
	EXPECT_EQ(gs_get_gpu_smem(), 2048u);
	EXPECT_EQ(gs_get_adapter_count(), 2u);
	EXPECT_EQ(gs_get_width(), 1920u);
	EXPECT_EQ(gs_get_height(), 1080u);
	// Set first so that the getter has something other than GS_NEITHER to return, which is the
	// answer without a context.
	gs_set_cull_mode(GS_FRONT);
	EXPECT_EQ(gs_get_cull_mode(), GS_FRONT);
	EXPECT_EQ(gs_texture_get_width(tex), 2u);
	EXPECT_EQ(gs_texture_get_height(tex), 3u);
	EXPECT_EQ(gs_texture_get_color_format(tex2), GS_BGRA);
	EXPECT_EQ(gs_texture_get_shared_handle(tex), 77u);
	EXPECT_EQ(gs_duplicator_get_sdr_white_level(duplicator), 203.0f);
	EXPECT_EQ(gs_duplicator_get_color_space(duplicator), GS_CS_709_EXTENDED);
	// Starts at zero, so 1234 can only come from the back-end writing through the pointer.
	uint64_t ticks = 0;
	EXPECT_TRUE(gs_timer_get_data(timer, &ticks));
	EXPECT_EQ(ticks, 1234u);
	EXPECT_TRUE(gs_nv12_available());
	EXPECT_TRUE(gs_shared_texture_available());
	EXPECT_FALSE(gs_gdi_texture_available());
}

// A call with a missing required argument logs one debug line naming the function and the
// parameter, and then returns without reaching the back-end. The parameter names are part of the
// expected text, so renaming a parameter in the core can change what these rows need.
TEST_F(GraphicsCallsTest, MissingArgumentsAreReportedByName)
{
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	uint64_t ticks = 0;
	bool disjoint = false;
	vec4 value = {};
	gs_shader_param_info info;

	struct Case {
		std::function<void()> call;
		std::string message;
	};
	// Rows with several nulls fix which one is reported: gs_copy_texture names 'dst' before 'src',
	// and gs_texture_map names 'tex' before its output pointers. With gs_timer_range_get_data both
	// the range and disjoint are null, yet the message names 'disjoint'.
	const Case cases[] = {
		{[] { gs_enum_adapters(nullptr, nullptr); }, "gs_enum_adapters: Null 'callback' parameter"},
		{[] { gs_swapchain_create(nullptr); }, "gs_swapchain_create: Null 'data' parameter"},
		{[] { gs_samplerstate_create(nullptr); }, "gs_samplerstate_create: Null 'info' parameter"},
		{[] { gs_vertexshader_create(nullptr, "f", nullptr); },
		 "gs_vertexshader_create: Null 'shader' parameter"},
		{[] { gs_pixelshader_create(nullptr, "f", nullptr); },
		 "gs_pixelshader_create: Null 'shader' parameter"},
		{[] { gs_vertexshader_create_from_file(nullptr, nullptr); },
		 "gs_vertexshader_create_from_file: Null 'file' parameter"},
		{[] { gs_get_texture_type(nullptr); }, "gs_get_texture_type: Null 'texture' parameter"},
		{[&] { gs_copy_texture(nullptr, tex); }, "gs_copy_texture: Null 'dst' parameter"},
		{[&] { gs_copy_texture(tex, nullptr); }, "gs_copy_texture: Null 'src' parameter"},
		{[] { gs_copy_texture(nullptr, nullptr); }, "gs_copy_texture: Null 'dst' parameter"},
		{[&] { gs_copy_texture_region(nullptr, 0, 0, tex, 0, 0, 1, 1); },
		 "gs_copy_texture_region: Null 'dst' parameter"},
		{[] { gs_get_viewport(nullptr); }, "gs_get_viewport: Null 'rect' parameter"},
		{[] { gs_texture_get_width(nullptr); }, "gs_texture_get_width: Null 'tex' parameter"},
		{[&] { gs_texture_map(tex, nullptr, &linesize); }, "gs_texture_map: Null 'ptr' parameter"},
		{[&] { gs_texture_map(tex, &mapped, nullptr); }, "gs_texture_map: Null 'linesize' parameter"},
		{[] { gs_texture_map(nullptr, nullptr, nullptr); }, "gs_texture_map: Null 'tex' parameter"},
		{[&] { gs_texture_set_image(tex, nullptr, 8, false); }, "gs_texture_set_image: Null 'data' parameter"},
		{[] { gs_cubetexture_get_size(nullptr); }, "gs_cubetexture_get_size: Null 'cubetex' parameter"},
		{[] { gs_voltexture_get_depth(nullptr); }, "gs_voltexture_get_depth: Null 'voltex' parameter"},
		{[&] { gs_stagesurface_map(stage, nullptr, &linesize); }, "gs_stagesurface_map: Null 'data' parameter"},
		{[] { gs_stagesurface_get_width(nullptr); }, "gs_stagesurface_get_width: Null 'stagesurf' parameter"},
		{[] { gs_vertexbuffer_flush(nullptr); }, "gs_vertexbuffer_flush: Null 'vertbuffer' parameter"},
		{[&] { gs_vertexbuffer_flush_direct(vb, nullptr); },
		 "gs_vertexbuffer_flush_direct: Null 'data' parameter"},
		{[] { gs_indexbuffer_get_num_indices(nullptr); },
		 "gs_indexbuffer_get_num_indices: Null 'indexbuffer' parameter"},
		{[&] { gs_timer_get_data(nullptr, &ticks); }, "gs_timer_get_data: Null 'timer' parameter"},
		{[&] { gs_timer_get_data(timer, nullptr); }, "gs_timer_get_data: Null 'ticks' parameter"},
		{[&] { gs_timer_range_get_data(nullptr, nullptr, &ticks); },
		 "gs_timer_range_get_data: Null 'disjoint' parameter"},
		{[&] { gs_timer_range_get_data(range, &disjoint, nullptr); },
		 "gs_timer_range_get_data: Null 'frequency' parameter"},
		{[] { gs_shader_get_num_params(nullptr); }, "gs_shader_get_num_params: Null 'shader' parameter"},
		{[&] { gs_shader_get_param_by_name(shader, nullptr); },
		 "gs_shader_get_param_by_name: Null 'name' parameter"},
		{[&] { gs_shader_get_param_info(nullptr, &info); }, "gs_shader_get_param_info: Null 'param' parameter"},
		{[&] { gs_shader_get_param_info(param, nullptr); }, "gs_shader_get_param_info: Null 'info' parameter"},
		{[] { gs_shader_set_float(nullptr, 1.0f); }, "gs_shader_set_float: Null 'param' parameter"},
		{[&] { gs_shader_set_vec4(param, nullptr); }, "gs_shader_set_vec4: Null 'val' parameter"},
		{[&] { gs_shader_set_val(param, nullptr, 4); }, "gs_shader_set_val: Null 'val' parameter"},
		{[&] { gs_shader_set_vec4(nullptr, &value); }, "gs_shader_set_vec4: Null 'param' parameter"},
		{[] { gs_duplicator_update_frame(nullptr); },
		 "gs_duplicator_update_frame: Null 'duplicator' parameter"},
		{[] { gs_texture_get_dc(nullptr); }, "gs_texture_get_dc: Null 'gdi_tex' parameter"},
		{[] { gs_get_duplicator_monitor_info(0, nullptr); },
		 "gs_get_duplicator_monitor_info: Null 'monitor_info' parameter"},
	};
	for (const auto &c : cases) {
		log.clear();
		rec().calls.clear();
		c.call();
		// Comparing whole lists checks the number of messages as well as the text, so reporting a
		// second missing argument would fail too.
		const std::vector<std::string> expected = {c.message};
		EXPECT_EQ(log.texts(LOG_DEBUG), expected);
		EXPECT_TRUE(rec().calls.empty()) << c.message;
	}
}

// Inside a context, destroying null is allowed and leaves no trace in the log or the back-end.
// That differs from the no-context case, where the same destroy calls log a line.
TEST_F(GraphicsCallsTest, DestroyingNothingIsSilent)
{
	gs_swapchain_destroy(nullptr);
	gs_texture_destroy(nullptr);
	gs_cubetexture_destroy(nullptr);
	gs_voltexture_destroy(nullptr);
	gs_stagesurface_destroy(nullptr);
	gs_zstencil_destroy(nullptr);
	gs_samplerstate_destroy(nullptr);
	gs_vertexbuffer_destroy(nullptr);
	gs_indexbuffer_destroy(nullptr);
	gs_timer_destroy(nullptr);
	gs_timer_range_destroy(nullptr);
	gs_shader_destroy(nullptr);
	gs_duplicator_destroy(nullptr);
	// Beginning and ending a null timer follow the silent convention as well, although
	// gs_timer_get_data reports a null timer by name.
	gs_timer_begin(nullptr);
	gs_timer_end(nullptr);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_TRUE(rec().calls.empty());
}

// The numeric fields are the request. The last field is what the back-end must see after the core
// has adjusted it, without the leading device label. A null warning means that no warning may be
// logged.
struct MipmapCase {
	uint32_t width, height, levels, flags;
	const char *warning;
	std::string backend_args;
};

// The core decides about mipmaps before the back-end is asked. When it refuses them, the texture
// is still created, but with one level and without GS_BUILD_MIPMAPS.
TEST_F(GraphicsCallsTest, MipmapsAreDroppedWhereTheyCannotWork)
{
	const char *npot = "Cannot use mipmaps with a non-power-of-two texture.  Disabling mipmaps "
			   "for this texture.";
	const char *rt = "Cannot use mipmaps with render targets.  Disabling mipmaps for this texture.";
	// The recorded arguments are width, height, format, levels, data and flags. A 300x256 request
	// with GS_BUILD_MIPMAPS (1) goes on with one level and flags 0. A 256x256 render target (4)
	// asking for two levels goes on with one, so a level count above one is enough to count as
	// mipmaps. A 1x1 texture is treated like a size that is not a power of two. The 300x300 target
	// asks for no mipmaps and so draws no warning. Sides may differ, as 256x128 shows.
	const MipmapCase cases[] = {
		{256, 256, 0, GS_BUILD_MIPMAPS, nullptr, "256, 256, 3, 0, null, 1"},
		{256, 128, 3, 0, nullptr, "256, 128, 3, 3, null, 0"},
		{256, 256, 1, 0, nullptr, "256, 256, 3, 1, null, 0"},
		{300, 256, 1, GS_BUILD_MIPMAPS, npot, "300, 256, 3, 1, null, 0"},
		{1, 1, 1, GS_BUILD_MIPMAPS, npot, "1, 1, 3, 1, null, 0"},
		{256, 256, 1, GS_BUILD_MIPMAPS | GS_RENDER_TARGET, rt, "256, 256, 3, 1, null, 4"},
		{256, 256, 2, GS_RENDER_TARGET, rt, "256, 256, 3, 1, null, 4"},
		{300, 300, 1, GS_RENDER_TARGET, nullptr, "300, 300, 3, 1, null, 4"},
	};
	for (const auto &c : cases) {
		log.clear();
		gs_texture *created = gs_texture_create(c.width, c.height, GS_RGBA, c.levels, nullptr, c.flags);
		EXPECT_EQ(rec().last("device_texture_create"), "device1, " + c.backend_args);
		const auto warnings = log.texts(LOG_WARNING);
		if (c.warning) {
			// The first warning is indexed next, so an empty list has to end the test here.
			ASSERT_EQ(warnings.size(), 1u) << c.backend_args;
			EXPECT_EQ(warnings[0], c.warning);
		} else {
			EXPECT_TRUE(warnings.empty()) << c.backend_args;
		}
		gs_texture_destroy(created);
	}
}

// Cube textures follow the same mipmap rules, but the render-target case also withholds the
// caller's data. The first call passes levels 0 and a data array, and the back-end sees one level
// and null. The 300-sized cube loses its mipmaps yet keeps its data, and the third asks for one
// level and is passed on unchanged.
TEST_F(GraphicsCallsTest, CubeRenderTargetsWithMipmapsLoseTheirData)
{
	// Four bytes are far fewer than a face of 256x256 pixels needs, so the test works only while
	// the data pointer is handed on without its pixels being read.
	uint8_t pixels[4] = {};
	const uint8_t *levels[] = {pixels};

	gs_texture_destroy(gs_cubetexture_create(256, GS_RGBA, 0, levels, GS_RENDER_TARGET));
	EXPECT_EQ(rec().last("device_cubetexture_create"), "device1, 256, 3, 1, null, 4");
	gs_texture_destroy(gs_cubetexture_create(300, GS_RGBA, 0, levels, GS_BUILD_MIPMAPS));
	EXPECT_EQ(rec().last("device_cubetexture_create"), "device1, 300, 3, 1, foreign, 0");
	gs_texture_destroy(gs_cubetexture_create(256, GS_RGBA, 1, levels, GS_RENDER_TARGET));
	EXPECT_EQ(rec().last("device_cubetexture_create"), "device1, 256, 3, 1, foreign, 4");
	// One warning each from the first two calls and none from the third.
	EXPECT_EQ(log.texts(LOG_WARNING).size(), 2u);
}

// Compares the two ownership modes on the same data block. With GS_DUP_BUFFER the buffer holds a
// deep copy and the caller keeps the original; without it the buffer takes the original over.
TEST_F(GraphicsCallsTest, DuplicatedVertexDataStaysWithTheCaller)
{
	gs_vb_data *data = gs_vbdata_create();
	data->num = 3;
	// The arrays come from the bmem allocator because the second buffer ends up owning them and
	// has to be able to release them. bzalloc also zeroes them, so the elements not set below have
	// known contents.
	data->points = static_cast<vec3 *>(bzalloc(sizeof(vec3) * 3));
	data->colors = static_cast<uint32_t *>(bzalloc(sizeof(uint32_t) * 3));
	data->num_tex = 1;
	data->tvarray = static_cast<gs_uv_array *>(bzalloc(sizeof(gs_uv_array)));
	data->tvarray[0].width = 2;
	// Two floats for each of the three vertices, hence six.
	data->tvarray[0].array = bzalloc(sizeof(float) * 6);
	// Marks the last point, and further down the last texture coordinate, so that a copy that
	// stopped short would be caught.
	vec3_set(&data->points[2], 1, 2, 3);
	data->colors[1] = 0xFF00FF00;
	static_cast<float *>(data->tvarray[0].array)[5] = 0.5f;

	// The copy must have its own structure and its own arrays. Normals were never given, so the
	// copy has to keep them null and not try to duplicate them.
	gs_vertexbuffer *copied = gs_vertexbuffer_create(data, GS_DUP_BUFFER);
	const gs_vb_data *held = gs_vertexbuffer_get_data(copied);
	ASSERT_NE(held, nullptr);
	EXPECT_NE(held, data);
	EXPECT_EQ(held->num, 3u);
	EXPECT_EQ(held->normals, nullptr);
	EXPECT_NE(held->points, data->points);
	EXPECT_EQ(held->points[2].z, 3.0f);
	EXPECT_EQ(held->colors[1], 0xFF00FF00u);
	ASSERT_EQ(held->num_tex, 1u);
	EXPECT_EQ(static_cast<float *>(held->tvarray[0].array)[5], 0.5f);
	// Releases just the copy. The original must still be intact, since the next buffer is built
	// from it.
	gs_vertexbuffer_destroy(copied);

	// With flags 0 the buffer returns the very pointer it was given. Destroying it ends the life
	// of the data too, which is why the test never frees the block itself.
	gs_vertexbuffer *owning = gs_vertexbuffer_create(data, 0);
	EXPECT_EQ(gs_vertexbuffer_get_data(owning), data);
	gs_vertexbuffer_destroy(owning);
}

// The indices live on the stack, so the buffer has to work on a copy that it can release by
// itself.
TEST_F(GraphicsCallsTest, DuplicatedIndicesAreCopied)
{
	uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
	gs_indexbuffer *buffer = gs_indexbuffer_create(GS_UNSIGNED_LONG, indices, 6, GS_DUP_BUFFER);
	const void *held = gs_indexbuffer_get_data(buffer);
	EXPECT_NE(held, static_cast<void *>(indices));
	// Six indices of four bytes each make the 24 bytes compared. Using 2 bytes per index would
	// copy only half of them.
	EXPECT_EQ(memcmp(held, indices, 24), 0);
	EXPECT_EQ(gs_indexbuffer_get_num_indices(buffer), 6u);
	EXPECT_EQ(gs_indexbuffer_get_type(buffer), GS_UNSIGNED_LONG);
	gs_indexbuffer_destroy(buffer);
}

// A request for zero back buffers reaches the back-end as one, while larger counts pass unchanged.
TEST_F(GraphicsCallsTest, SwapChainsGetAtLeastOneBackBuffer)
{
	gs_init_data data = {{nullptr, 99}, 640, 480, 0, GS_BGRA, GS_ZS_NONE, 0};
	gs_swapchain *first = gs_swapchain_create(&data);
	EXPECT_EQ(rec().last("device_swapchain_create"),
		  "device1, {window 99, 640x480, backbuffers 1, format 5, zs 0, adapter 0}");
	// The caller's structure still says zero, so the core must raise the count in its own copy and
	// not through the pointer it was given.
	EXPECT_EQ(data.num_backbuffers, 0u);

	data.num_backbuffers = 3;
	gs_swapchain *second = gs_swapchain_create(&data);
	EXPECT_EQ(rec().last("device_swapchain_create"),
		  "device1, {window 99, 640x480, backbuffers 3, format 5, zs 0, adapter 0}");
	gs_swapchain_destroy(first);
	gs_swapchain_destroy(second);
}

namespace {

// Enumeration callback: the parameter is the vector to fill, and each adapter becomes name#id, so
// one comparison covers names, ids and order. It answers true every time, and the test expects
// both adapters to arrive with that answer.
bool collect_adapter(void *param, const char *name, uint32_t id)
{
	static_cast<std::vector<std::string> *>(param)->push_back(std::string(name) + "#" + std::to_string(id));
	return true;
}

} // namespace

// When the back-end lists its adapters, they are passed through as they are. When it answers
// false, the callback still runs once, with the name "Default" and id 0, so a caller has at least
// one entry to offer.
TEST_F(GraphicsCallsTest, AdaptersFallBackToOneDefault)
{
	std::vector<std::string> adapters;
	gs_enum_adapters(collect_adapter, &adapters);
	EXPECT_EQ(adapters, (std::vector<std::string>{"Recording adapter 0#0", "Recording adapter 1#1"}));

	adapters.clear();
	rec().enum_adapters_answer = false;
	gs_enum_adapters(collect_adapter, &adapters);
	EXPECT_EQ(adapters, (std::vector<std::string>{"Default#0"}));
}

// The chroma plane has half the width and half the height, so an odd side cannot be split evenly.
// The cases cover an odd width, an odd height and a staging surface. Each must fail with one error
// naming its format.
TEST_F(GraphicsCallsTest, TwoPlaneTexturesNeedEvenSizes)
{
	gs_texture *y = nullptr, *uv = nullptr;
	EXPECT_FALSE(gs_texture_create_nv12(&y, &uv, 1919, 1080, 0));
	EXPECT_FALSE(gs_texture_create_p010(&y, &uv, 1920, 1081, 0));
	EXPECT_EQ(gs_stagesurface_create_nv12(3, 2), nullptr);
	const std::vector<std::string> expected = {
		"NV12 textures must have dimensions divisible by 2.",
		"P010 textures must have dimensions divisible by 2.",
		"NV12 textures must have dimensions divisible by 2.",
	};
	EXPECT_EQ(log.texts(LOG_ERROR), expected);
	EXPECT_EQ(rec().count("device_texture_create_nv12"), 0u);
	// A refused size must not slip through the fallback to two ordinary textures either.
	EXPECT_EQ(rec().count("device_texture_create"), 0u);

	// An even size goes straight to the two-plane entry with its flags, and as that succeeds no
	// ordinary textures are created.
	ASSERT_TRUE(gs_texture_create_nv12(&y, &uv, 1920, 1080, GS_RENDER_TARGET));
	EXPECT_EQ(rec().last("device_texture_create_nv12"), "device1, 1920, 1080, 4");
	EXPECT_EQ(rec().count("device_texture_create"), 0u);
	// The two planes are separate handles and each needs its own destroy call.
	gs_texture_destroy(y);
	gs_texture_destroy(uv);
}

// The create member points to the public call under test. The two strings are the arguments
// expected for the ordinary textures that replace the planes.
struct TwoPlaneCase {
	bool (*create)(gs_texture **, gs_texture **, uint32_t, uint32_t, uint32_t);
	std::string luma_args;
	std::string chroma_args;
};

// If the back-end does not supply a two-plane texture, the core builds the pair itself: first luma
// at full size, then chroma at half of each side. For 1920x1080 that gives a 960x540 chroma
// texture. The caller's flags go to both, and the formats depend on the call: 2 and 18 for NV12, 8
// and 22 for P010.
TEST_F(GraphicsCallsTest, TwoPlaneTexturesFallBackToOrdinaryOnes)
{
	const TwoPlaneCase cases[] = {
		{gs_texture_create_nv12, "device1, 1920, 1080, 2, 1, null, 2", "device1, 960, 540, 18, 1, null, 2"},
		{gs_texture_create_p010, "device1, 1920, 1080, 8, 1, null, 2", "device1, 960, 540, 22, 1, null, 2"},
	};
	rec().texture_create_nv12_answer = false;
	for (const auto &c : cases) {
		rec().calls.clear();
		gs_texture *y = nullptr, *uv = nullptr;
		ASSERT_TRUE(c.create(&y, &uv, 1920, 1080, GS_DYNAMIC));
		std::vector<std::string> created;
		// Picks out the ordinary creations and keeps their order, because the failed two-plane
		// attempt may be recorded among them.
		for (const auto &call : rec().calls)
			if (call.name == "device_texture_create")
				created.push_back(call.args);
		EXPECT_EQ(created, (std::vector<std::string>{c.luma_args, c.chroma_args}));
		EXPECT_EQ(gs_texture_get_width(uv), 960u);
		gs_texture_destroy(y);
		gs_texture_destroy(uv);
	}

	rec().fail_texture_create = true;
	// Both start at a valid handle, so the null checks below prove that the failing call cleared
	// them. The texture itself belongs to the fixture and must survive, since TearDown destroys
	// it.
	gs_texture *y = tex, *uv = tex;
	EXPECT_FALSE(gs_texture_create_nv12(&y, &uv, 4, 4, 0));
	EXPECT_EQ(y, nullptr);
	EXPECT_EQ(uv, nullptr);
}

// The destination is the fixture's 2x3 texture, so its row length is fixed at 8 and only the
// source row length varies.
struct SetImageCase {
	uint32_t source_linesize;
	bool flip;
	std::vector<uint8_t> expected; // three mapped rows of 8 bytes
};

// Source and mapped rows may differ in length. The copy takes the shorter length for each row,
// while each side advances by its own.
TEST_F(GraphicsCallsTest, SetImageCopiesRowsWithinBothLineSizes)
{
	// Sized for the longest row length used, 12 bytes times 3 rows. The values run from 1 to 36
	// and are never zero, so a zero in the result marks a byte that was not written.
	std::vector<uint8_t> source(12 * 3);
	for (size_t i = 0; i < source.size(); i++)
		source[i] = uint8_t(i + 1);

	// Builds one expected destination row: the given number of bytes from the start of a source
	// row, padded with zeros to 8. For example row(4, 1, 4) gives 5 6 7 8 0 0 0 0.
	auto row = [&](uint32_t linesize, uint32_t index, uint32_t bytes) {
		std::vector<uint8_t> out(8, 0);
		std::copy_n(source.begin() + linesize * index, bytes, out.begin());
		return out;
	};
	// Joins the rows in destination order, so a flipped image is written by listing source row 2
	// first.
	auto rows = [](std::initializer_list<std::vector<uint8_t>> parts) {
		std::vector<uint8_t> out;
		for (const auto &part : parts)
			out.insert(out.end(), part.begin(), part.end());
		return out;
	};

	// With 12-byte source rows the last 4 bytes of each are skipped: the rows start at values 1,
	// 13 and 25. With 4-byte rows the second half of each mapped row stays zero. Flipping reverses
	// the order of the rows but not the bytes within them.
	const SetImageCase cases[] = {
		{8, false, rows({row(8, 0, 8), row(8, 1, 8), row(8, 2, 8)})},
		{8, true, rows({row(8, 2, 8), row(8, 1, 8), row(8, 0, 8)})},
		{12, false, rows({row(12, 0, 8), row(12, 1, 8), row(12, 2, 8)})},
		{4, false, rows({row(4, 0, 4), row(4, 1, 4), row(4, 2, 4)})},
		{12, true, rows({row(12, 2, 8), row(12, 1, 8), row(12, 0, 8)})},
	};
	for (const auto &c : cases) {
		recording::FakeObject *texture = rec().find(tex);
		// Wipes what the previous case wrote, which could otherwise hide bytes that this one fails
		// to copy.
		std::fill(texture->pixels.begin(), texture->pixels.end(), 0);
		gs_texture_set_image(tex, source.data(), c.source_linesize, c.flip);
		EXPECT_EQ(texture->pixels, c.expected) << c.source_linesize << " " << c.flip;
		EXPECT_EQ(rec().last("gs_texture_unmap"), L(tex));
	}

	rec().calls.clear();
	// If mapping fails there is nothing to copy into, and the texture must not be unmapped because
	// it never was mapped. The call gives up without a message.
	rec().fail_map = true;
	gs_texture_set_image(tex, source.data(), 8, false);
	EXPECT_EQ(rec().count("gs_texture_unmap"), 0u);
	EXPECT_TRUE(log.lines.empty());
}

// The setter returns the value it replaces, so a caller can switch the flag for a while and then
// restore it. The flag is off at the start.
TEST_F(GraphicsCallsTest, LinearSrgbSetterAnswersThePreviousValue)
{
	EXPECT_FALSE(gs_get_linear_srgb());
	EXPECT_FALSE(gs_set_linear_srgb(true));
	EXPECT_TRUE(gs_get_linear_srgb());
	EXPECT_TRUE(gs_set_linear_srgb(false));
	EXPECT_FALSE(gs_get_linear_srgb());
}

// The core reads the file and hands its text to the back-end, along with the path as the file
// name. A file that cannot be read yields null and an error that tells vertex from pixel shaders.
TEST_F(GraphicsCallsTest, ShaderFilesAreReadAndHandedOver)
{
	// Must be a writable array, because mkstemp replaces the X characters in place with the name
	// it chose.
	char path[] = "/tmp/vuk-shader-XXXXXX";
	const int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const char text[] = "float4 main() : TARGET { return 1; }";
	// Leaves out the terminating zero, so the file holds just the text. The exact match below then
	// shows that the loaded string is terminated by the core.
	ASSERT_EQ(write(fd, text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
	close(fd);

	gs_shader *vertex = gs_vertexshader_create_from_file(path, nullptr);
	EXPECT_NE(vertex, nullptr);
	EXPECT_EQ(rec().last("device_vertexshader_create"),
		  "device1, \"" + std::string(text) + "\", \"" + path + "\", null");
	gs_shader *pixel = gs_pixelshader_create_from_file(path, nullptr);
	EXPECT_EQ(rec().last("device_pixelshader_create"),
		  "device1, \"" + std::string(text) + "\", \"" + path + "\", null");
	gs_shader_destroy(vertex);
	gs_shader_destroy(pixel);
	// Removed only after both shaders have been created, since each of them reads the file anew.
	unlink(path);

	EXPECT_EQ(gs_vertexshader_create_from_file("/nonexistent/a.shader", nullptr), nullptr);
	EXPECT_EQ(gs_pixelshader_create_from_file("/nonexistent/b.shader", nullptr), nullptr);
	const std::vector<std::string> expected = {
		"Could not load vertex shader file '/nonexistent/a.shader'",
		"Could not load pixel shader file '/nonexistent/b.shader'",
	};
	EXPECT_EQ(log.texts(LOG_ERROR), expected);
}

// Callers may print or free the message whenever it is not null, so the pointer must not keep an
// old value. It has to be null after success, and also after failures that end before the back-end
// is asked, such as a null text or an unreadable file.
TEST_F(GraphicsCallsTest, ShaderMessagesAreNullUnlessTheBackendHasOne)
{
	// Only its address is used, as a recognizable non-null value. It is not heap memory, so
	// nothing may free it.
	char stale = 0;
	const struct {
		const char *name;
		// A plain function pointer is enough, because the lambdas in the table capture nothing.
		gs_shader *(*create)(char **error_string);
		bool created;
	} cases[] = {
		{"vertex text", [](char **error) { return gs_vertexshader_create("float4 main();", "a", error); },
		 true},
		{"pixel text", [](char **error) { return gs_pixelshader_create("float4 main();", "b", error); }, true},
		{"missing text", [](char **error) { return gs_vertexshader_create(nullptr, "c", error); }, false},
		{"unreadable vertex file",
		 [](char **error) { return gs_vertexshader_create_from_file("/nonexistent/d", error); }, false},
		{"unreadable pixel file",
		 [](char **error) { return gs_pixelshader_create_from_file("/nonexistent/e", error); }, false},
	};
	for (const auto &c : cases) {
		// Reset for each row, as the previous one should have left it null and would make the
		// check pass by itself.
		char *error = &stale;
		gs_shader *shader = c.create(&error);
		EXPECT_EQ(shader != nullptr, c.created) << c.name;
		EXPECT_EQ(error, nullptr) << c.name;
		// Rows that fail pass null here, which is silent inside a context.
		gs_shader_destroy(shader);
	}
}

// Uses a back-end module that lacks the optional entries. It builds on ContextFixture and not on
// GraphicsCallsTest, whose SetUp creates objects such as duplicators that this module cannot
// provide.
class GraphicsOptionalTest : public ContextFixture {
      protected:
	GraphicsOptionalTest() : ContextFixture("lacking-optional") {}
};

// A missing optional entry gives the same failure value as a missing context, but without a log
// line: callers may probe for a feature, and its absence is no error.
TEST_F(GraphicsOptionalTest, MissingOptionalEntriesAnswerTheirFailureValuesSilently)
{
	gs_texture *tex = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, 0);
	// gs_duplicator_create returns null with this module, so a stand-alone pointer takes the place
	// of a real handle. It gets past the null check, and nothing may look behind it.
	auto *duplicator = fake_handle<gs_duplicator>();
	gs_monitor_info monitor;
	const gs_device_loss callbacks = {nullptr, nullptr, nullptr};
	rec().calls.clear();

	// These names also exist in the core; the missing module entries must not resolve to them.
	EXPECT_FALSE(gs_texture_is_rect(tex));
	// Without the module entry the count is 0, although enumeration further down still reports one
	// default adapter. The two calls need not agree.
	EXPECT_EQ(gs_get_adapter_count(), 0u);
	EXPECT_FALSE(gs_duplicator_update_frame(duplicator));
	EXPECT_EQ(gs_duplicator_get_sdr_white_level(duplicator), 80.0f);
	EXPECT_EQ(gs_texture_get_dc(tex), nullptr);

	EXPECT_EQ(gs_get_driver_version(), nullptr);
	EXPECT_EQ(gs_get_renderer(), nullptr);
	EXPECT_EQ(gs_get_gpu_dmem(), 0u);
	EXPECT_FALSE(gs_nv12_available());
	EXPECT_FALSE(gs_p010_available());
	EXPECT_FALSE(gs_can_adapter_fast_clear());
	EXPECT_EQ(gs_duplicator_create(0), nullptr);
	EXPECT_FALSE(gs_get_duplicator_monitor_info(0, &monitor));
	EXPECT_EQ(gs_texture_create_gdi(4, 4), nullptr);
	EXPECT_EQ(gs_texture_open_shared(1), nullptr);
	EXPECT_EQ(gs_texture_get_shared_handle(tex), GS_INVALID_HANDLE);
	EXPECT_EQ(gs_texture_acquire_sync(tex, 0, 0), -1);
	EXPECT_EQ(gs_texture_release_sync(tex, 0), -1);
	EXPECT_EQ(gs_stagesurface_create_nv12(4, 4), nullptr);
	gs_register_loss_callbacks(&callbacks);
	// The handle points to static storage, so this passes only if nothing tries to release it.
	gs_duplicator_destroy(duplicator);

	std::vector<std::string> adapters;
	gs_enum_adapters(collect_adapter, &adapters);
	EXPECT_EQ(adapters, (std::vector<std::string>{"Default#0"}));

	// Checked before the two-plane creation below, which does reach the back-end through ordinary
	// textures.
	EXPECT_TRUE(log.lines.empty());
	EXPECT_TRUE(rec().calls.empty());

	gs_texture *y = nullptr, *uv = nullptr;
	// The missing two-plane entry leads to the same fallback as a refusal. An 8x4 request gives a
	// GS_R8 luma texture of full size and a GS_R8G8 chroma texture of 4x2, hence the height of 2.
	ASSERT_TRUE(gs_texture_create_nv12(&y, &uv, 8, 4, 0));
	EXPECT_EQ(gs_texture_get_color_format(y), GS_R8);
	EXPECT_EQ(gs_texture_get_color_format(uv), GS_R8G8);
	EXPECT_EQ(gs_texture_get_height(uv), 2u);
	gs_texture_destroy(y);
	gs_texture_destroy(uv);
	gs_texture_destroy(tex);
}
