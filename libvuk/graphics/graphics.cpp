// The graphics context: loading the back-end, creating the device, and entering and leaving the
// context.
#include "graphics-internal.hpp"

#include "../util/bmem.h"
#include "../util/platform.h"

#include <new>

// Loads a back-end module into a graphics context, creates its device and default state, and
// controls which context is current on each thread. Creation and teardown bind the context briefly
// through DeviceScope, whereas normal use goes through enter and leave, which hold the context's
// lock and count nested entries. The current context is thread-local, so each thread has its own,
// and the lock keeps a context entered on one thread at a time.
thread_local graphics *thread_graphics = nullptr;

namespace {

constexpr size_t immediate_vertices = GS_IMMEDIATE_VERTEX_LIMIT;

gs_vertexbuffer *create_immediate_buffer(graphics *context)
{
	// Arrays are allocated at full batch capacity up front: 512 vertices, with one texture
	// coordinate set of two floats each.
	gs_vb_data *data = gs_vbdata_create();
	data->num = immediate_vertices;
	data->points = static_cast<vec3 *>(bmalloc(sizeof(vec3) * immediate_vertices));
	data->normals = static_cast<vec3 *>(bmalloc(sizeof(vec3) * immediate_vertices));
	data->colors = static_cast<uint32_t *>(bmalloc(sizeof(uint32_t) * immediate_vertices));
	data->num_tex = 1;
	data->tvarray = static_cast<gs_uv_array *>(bmalloc(sizeof(gs_uv_array)));
	data->tvarray[0].width = 2;
	data->tvarray[0].array = bmalloc(sizeof(vec2) * immediate_vertices);
	// Without GS_DUP_BUFFER the vertex buffer takes ownership of data, so it is not freed here.
	return context->funcs.device_vertexbuffer_create(context->backend_device, data, GS_DYNAMIC);
}

void set_default_blend_state(graphics *context)
{
	// Colour is weighted by source alpha but alpha itself is not: source alpha 0.5 over target
	// alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
	context->funcs.device_blend_function_separate(context->backend_device, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA,
						      GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	// This record must match what the device was just told, including the add operation set below.
	context->blend = {true,         GS_BLEND_SRCALPHA,    GS_BLEND_INVSRCALPHA,
			  GS_BLEND_ONE, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD};
	context->funcs.device_blend_op(context->backend_device, GS_BLEND_OP_ADD);
}

bool graphics_init_current(graphics *context)
{
	context->immediate_buffer = create_immediate_buffer(context);
	if (!context->immediate_buffer)
		return false;
	if (!create_unit_quad_buffers(context))
		return false;
	// Both locks already hold default attributes from their static initialiser.
	set_default_blend_state(context);
	return true;
}

// Binds `context` on this thread for creation or teardown; the caller's own context, if any, comes
// back after.
class DeviceScope {
      public:
	// Takes neither context_lock nor enter_count, so it must not be mixed up with
	// gs_enter_context.
	explicit DeviceScope(graphics *context) : previous(thread_graphics)
	{
		context->funcs.device_enter_context(context->backend_device);
		thread_graphics = context;
	}
	~DeviceScope()
	{
		// Touches only the previous context, because free_context has already destroyed this one's
		// device by the time the scope ends.
		thread_graphics = previous;
		if (previous)
			previous->funcs.device_enter_context(previous->backend_device);
	}
	DeviceScope(const DeviceScope &) = delete;
	DeviceScope &operator=(const DeviceScope &) = delete;

      private:
	graphics *previous;
};

bool graphics_init(graphics *context)
{
	matrix4 identity;
	matrix4_identity(&identity);
	// top_matrix is an index into this stack, so one entry must exist before index 0 is valid.
	da_push_back(context->matrix_stack, &identity);
	context->top_matrix = 0;

	DeviceScope scope(context);
	const bool success = graphics_init_current(context);
	// The new context is never left current, whatever happened.
	context->funcs.device_leave_context(context->backend_device);
	return success;
}

void free_pending_storage(graphics *context)
{
	for (auto &uvs : context->pending_uvs)
		da_free(uvs);
}

void free_context(graphics *context)
{
	// The device is still null when loading or device creation failed, and then there are no GPU
	// objects to release.
	if (context->backend_device) {
		DeviceScope scope(context);

		if (context->cached_effects && gs_free_cached_effects)
			gs_free_cached_effects(context);

		// GPU objects go before device_destroy, while their device still exists and this context
		// is current.
		free_immediate_batch(context);
		gs_vertexbuffer_destroy(context->unit_quad_buffer);
		gs_vertexbuffer_destroy(context->unit_quad_flipped_buffer);
		gs_vertexbuffer_destroy(context->subregion_quad_buffer);
		gs_vertexbuffer_destroy(context->immediate_buffer);
		context->funcs.device_destroy(context->backend_device);
	}

	pthread_mutex_destroy(&context->effect_cache_lock);
	pthread_mutex_destroy(&context->context_lock);
	da_free(context->matrix_stack);
	da_free(context->viewport_stack);
	da_free(context->blend_stack);
	free_pending_storage(context);

	// The module holds the code behind funcs, so it is unloaded only after the last back-end call.
	if (context->backend_module)
		os_dlclose(context->backend_module);

	// The context was built with placement new in bzalloc memory, so its destructor is run by hand
	// before bfree.
	context->~graphics();
	bfree(context);
}

} // namespace

gs_vb_data *gs_vbdata_create(void)
{
	return static_cast<gs_vb_data *>(bzalloc(sizeof(gs_vb_data)));
}

void gs_vbdata_destroy(gs_vb_data *data)
{
	if (!data)
		return;

	bfree(data->points);
	bfree(data->normals);
	bfree(data->tangents);
	bfree(data->colors);
	// Tests tvarray on each pass so that a record with num_tex set but no array is still freed
	// properly.
	for (size_t i = 0; data->tvarray && i < data->num_tex; i++)
		bfree(data->tvarray[i].array);
	bfree(data->tvarray);
	bfree(data);
}

int gs_create(graphics **out, const char *module, uint32_t adapter)
{
	if (!gs_not_null(__func__, out, "out"))
		return GS_ERROR_FAIL;

	graphics *context = new (bzalloc(sizeof(graphics))) graphics();

	// A half-built context is torn down without leaving the caller's own.
	context->backend_module = os_dlopen(module);
	if (!context->backend_module) {
		// free_context copes with each stage of a half-built context, so every failure path below
		// uses it too.
		free_context(context);
		return GS_ERROR_MODULE_NOT_FOUND;
	}

	if (!load_backend_funcs(context, module)) {
		free_context(context);
		return GS_ERROR_FAIL;
	}

	const int result = context->funcs.device_create(&context->backend_device, adapter);
	if (result != GS_SUCCESS) {
		free_context(context);
		return result;
	}

	if (!graphics_init(context)) {
		free_context(context);
		return GS_ERROR_FAIL;
	}

	*out = context;
	return GS_SUCCESS;
}

void gs_destroy(graphics *context)
{
	if (!gs_not_null(__func__, context, "graphics"))
		return;

	// Each leave drops one nested entry, so the loop runs until this thread has no current
	// context, even if that was a different one.
	while (thread_graphics)
		gs_leave_context();
	free_context(context);
}

void gs_enter_context(graphics *context)
{
	if (!gs_not_null(__func__, context, "graphics"))
		return;

	// Entering again only raises the count; locking again here would make the thread wait on
	// itself.
	if (thread_graphics == context) {
		context->enter_count.fetch_add(1);
		return;
	}

	// Switching contexts abandons all nested entries of the old one, and leaving the new one later
	// does not bring it back.
	while (thread_graphics)
		gs_leave_context();

	// Blocks while another thread has this context entered.
	pthread_mutex_lock(&context->context_lock);
	context->funcs.device_enter_context(context->backend_device);
	thread_graphics = context;
	context->enter_count.fetch_add(1);
}

void gs_leave_context(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// fetch_sub answers the value before the subtraction: with two entries the first leave sees 2
	// and returns, the second sees 1 and really leaves.
	if (context->enter_count.fetch_sub(1) != 1)
		return;

	// A clear that was held back is carried out now, while the device is still entered and the
	// lock held. The lock is released only after the device has been left, so the next thread can
	// enter it.
	make_held_clear(context);
	context->funcs.device_leave_context(context->backend_device);
	pthread_mutex_unlock(&context->context_lock);
	thread_graphics = nullptr;
}

graphics *gs_get_context(void)
{
	return thread_graphics;
}
