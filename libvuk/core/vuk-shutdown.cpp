// Tearing the core down in a fixed order: threads stop before anything they use is freed, the
// remaining objects are destroyed directly, and the destruction queue drains before it goes.
#include "vuk-typed-object-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "hotkeys/vuk-hotkey-internal.hpp"
#include "services/vuk-service-internal.hpp"
#include "video/vuk-canvas-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"
#include "vuk-cmdline-internal.hpp"
#include "modules/vuk-modules-internal.hpp"

#include "util/bmem.h"

namespace {

template <typename Info> void free_type_data(std::vector<Info> &types)
{
	for (Info &info : types)
		if (info.type_data && info.free_type_data)
			info.free_type_data(info.type_data);
}

// Every kind's destroy unlinks the object, so the head moves on after each call.
// Leftovers are destroyed without their holders: no reference can be taken any more, and the
// object's own weak reference goes with the destroy.
template <typename Destroy> void destroy_directly(vuk_context_data *context, Destroy destroy)
{
	vuk_weak_ref *control = context->control;
	bool held = control && control->strong.exchange(-1) >= 0;
	destroy(context);
	if (held)
		vuk_keep_control(control);
}

// Every kind's destroy unlinks the object, so the head moves on after each call.
template <typename Destroy> void destroy_all(vuk_context_data **first, const char *format, Destroy destroy)
{
	int count = 0;
	while (*first) {
		destroy_directly(*first, destroy);
		count++;
	}
	if (count)
		blog(LOG_INFO, format, count);
}

void destroy_services(void)
{
	vuk_core_data &data = vuk->data;
	int count = 0;
	while (vuk_context_data *context = data.first_service) {
		vuk_service *service = reinterpret_cast<vuk_service *>(context);
		leave_typed_list(service);
		service->destroy = true;
		if (!service->active)
			destroy_directly(context, [](vuk_context_data *c) {
				vuk_service_destroy(reinterpret_cast<vuk_service *>(c));
			});
		count++;
	}
	if (count)
		blog(LOG_INFO, "\t%d service(s) were remaining", count);
}

void vuk_free_core(void)
{
	vuk_core_data &data = vuk->data;
	data.valid = false;
	data.freeing = true;
	blog(LOG_INFO, "Freeing VUK context data");

	if (data.main_canvas) {
		vuk_canvas *main = data.main_canvas;
		data.main_canvas = nullptr;
		vuk_canvas_release(main);
	}

	destroy_all(&data.first_output, "\t%d output(s) were remaining",
		    [](vuk_context_data *c) { vuk_output_destroy(reinterpret_cast<vuk_output *>(c)); });
	destroy_all(&data.first_encoder, "\t%d encoder(s) were remaining",
		    [](vuk_context_data *c) { vuk_encoder_destroy(reinterpret_cast<vuk_encoder *>(c)); });
	int displays = 0;
	while (data.first_display) {
		vuk_display_destroy(data.first_display);
		displays++;
	}
	if (displays)
		blog(LOG_INFO, "\t%d display(s) were remaining", displays);
	destroy_services();

	auto destroy_source = [](vuk_context_data *c) { vuk_source_destroy(reinterpret_cast<vuk_source *>(c)); };
	destroy_all(&data.public_sources, "\t%d source(s) were remaining", destroy_source);
	destroy_all(&data.sources, "\t%d source(s) were remaining", destroy_source);
	auto destroy_canvas = [](vuk_context_data *c) { vuk_canvas_destroy(reinterpret_cast<vuk_canvas *>(c)); };
	destroy_all(&data.named_canvases, "\t%d canvas(s) were remaining", destroy_canvas);
	destroy_all(&data.canvases, "\t%d canvas(s) were remaining", destroy_canvas);

	if (vuk->destruction_task_queue)
		while (os_task_queue_wait(vuk->destruction_task_queue)) {
		}
	vuk_free_leftovers();
	data.freeing = false;

	pthread_mutex_t *mutexes[] = {&data.sources_mutex,   &data.audio_sources_mutex, &data.displays_mutex,
				      &data.outputs_mutex,   &data.encoders_mutex,      &data.services_mutex,
				      &data.callbacks_mutex, &data.canvases_mutex};
	for (int i = 0; i < data.mutexes_made; i++)
		pthread_mutex_destroy(mutexes[i]);
	data.draw_callbacks.clear();
	data.rendered_callbacks.clear();
	data.tick_callbacks.clear();
	vuk_data_release(data.private_data);
	data.private_data = nullptr;
	for (char *protocol : data.protocols)
		bfree(protocol);
	data.protocols.clear();
	data.sources_to_tick.clear();
}

void free_source_type_ids(void)
{
	for (vuk_source_info &info : vuk->source_types)
		bfree(const_cast<char *>(info.id));
	vuk->source_types.clear();
}

} // namespace

void vuk_shutdown(void)
{
	if (!vuk)
		return;

	// Without video and audio threads the barrier has nothing to wait on, but destroys released
	// on the destruction queue may still be running: they finish before anything is freed.
	if (!vuk_wait_for_destroy_queue() && vuk->destruction_task_queue)
		while (os_task_queue_wait(vuk->destruction_task_queue)) {
		}

	// The type data goes now; the id texts stay until the objects that compare them are gone.
	free_type_data(vuk->source_types);
	vuk->input_types.clear();
	vuk->filter_types.clear();
	vuk->transition_types.clear();
	free_type_data(vuk->output_types);
	free_type_data(vuk->encoder_types);
	free_type_data(vuk->service_types);
	vuk->output_types.clear();
	vuk->encoder_types.clear();
	vuk->service_types.clear();

	vuk_stop_video();
	vuk_close_audio();
	// Objects destroyed after this find their hotkeys gone.
	vuk_hotkeys_stop_thread();
	free_all_hotkeys();
	vuk_free_all_modules();

	if (vuk->data.mutexes_made)
		vuk_free_core();
	free_source_type_ids();

	vuk_free_audio();
	vuk_free_video();
	if (vuk->destruction_task_queue)
		os_task_queue_destroy(vuk->destruction_task_queue);
	vuk_hotkeys_free();
	vuk_free_graphics();

	proc_handler_destroy(vuk->procs);
	signal_handler_destroy(vuk->signals);

	vuk_free_module_lists();
	if (vuk->name_store_owned)
		profiler_name_store_free(vuk->name_store);

	bfree(vuk->module_config_path);
	bfree(vuk->locale);
	vuk_delete(vuk);
	vuk = nullptr;

	vuk_free_cmdline_args();
}
