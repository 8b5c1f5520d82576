// The core's private settings for the front end, the graphics context entry and the main
// canvas's output channels.
#include "vuk-core-internal.hpp"

// Gives access to the core's private settings, graphics context and main canvas channels. Calls
// made while no core exists do nothing or return null.
void vuk_set_private_data(vuk_data *settings)
{
	if (!vuk)
		return;
	vuk_data_clear(vuk->data.private_data);
	// Null settings just leave the record empty.
	if (settings && settings != vuk->data.private_data)
		vuk_data_apply(vuk->data.private_data, settings);
}

// Merges into the existing values without clearing them first.
void vuk_apply_private_data(vuk_data *settings)
{
	if (vuk && settings)
		vuk_data_apply(vuk->data.private_data, settings);
}

vuk_data *vuk_get_private_data(void)
{
	if (!vuk)
		return nullptr;
	// The added reference is the caller's to release.
	vuk_data_addref(vuk->data.private_data);
	return vuk->data.private_data;
}

// Each successful entry needs a matching leave on the same thread.
void vuk_enter_graphics(void)
{
	if (vuk && vuk->video.context)
		gs_enter_context(vuk->video.context);
}

void vuk_leave_graphics(void)
{
	if (vuk && vuk->video.context)
		gs_leave_context();
}

vuk_source *vuk_get_output_source(uint32_t channel)
{
	return vuk ? vuk_canvas_get_channel(vuk->data.main_canvas, channel) : nullptr;
}

void vuk_set_output_source(uint32_t channel, vuk_source *source)
{
	if (vuk)
		vuk_canvas_set_channel(vuk->data.main_canvas, channel, source);
}
