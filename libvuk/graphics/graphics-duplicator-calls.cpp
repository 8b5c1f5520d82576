// Monitor duplicators: optional back-end entries, answering their failure values when missing.
#include "graphics-calls-internal.hpp"

// Monitor duplication is passed to the back end only where the entry exists, so each call tests
// that pointer as well as the context. The duplicator made by gs_duplicator_create, which may be
// null, is what the update, texture, colour space and white level calls take, until
// gs_duplicator_destroy ends it.
bool gs_get_duplicator_monitor_info(int monitor_idx, gs_monitor_info *monitor_info)
{
	if (!gs_valid_p(__func__, monitor_info, "monitor_info") || !backend().device_get_duplicator_monitor_info)
		return false;
	return backend().device_get_duplicator_monitor_info(device(), monitor_idx, monitor_info);
}

int gs_duplicator_get_monitor_index(void *monitor)
{
	if (!gs_valid(__func__) || !backend().device_duplicator_get_monitor_index)
		return 0;
	return backend().device_duplicator_get_monitor_index(device(), monitor);
}

gs_duplicator *gs_duplicator_create(int monitor_idx)
{
	if (!gs_valid(__func__) || !backend().device_duplicator_create)
		return nullptr;
	return backend().device_duplicator_create(device(), monitor_idx);
}

// Null is passed over by a plain test, so the result of a failed create can be handed in.
void gs_duplicator_destroy(gs_duplicator *duplicator)
{
	if (gs_valid(__func__) && duplicator && backend().gs_duplicator_destroy)
		backend().gs_duplicator_destroy(duplicator);
}

bool gs_duplicator_update_frame(gs_duplicator *duplicator)
{
	if (!gs_valid_p(__func__, duplicator, "duplicator") || !backend().gs_duplicator_update_frame)
		return false;
	return backend().gs_duplicator_update_frame(duplicator);
}

gs_texture *gs_duplicator_get_texture(gs_duplicator *duplicator)
{
	if (!gs_valid_p(__func__, duplicator, "duplicator") || !backend().gs_duplicator_get_texture)
		return nullptr;
	return backend().gs_duplicator_get_texture(duplicator);
}

gs_color_space gs_duplicator_get_color_space(gs_duplicator *duplicator)
{
	if (!gs_valid_p(__func__, duplicator, "duplicator") || !backend().gs_duplicator_get_color_space)
		return GS_CS_SRGB;
	return backend().gs_duplicator_get_color_space(duplicator);
}

// As with the colour space above, failure gives an ordinary value, here 80.0, so a caller cannot
// tell it from a real answer.
float gs_duplicator_get_sdr_white_level(gs_duplicator *duplicator)
{
	if (!gs_valid_p(__func__, duplicator, "duplicator") || !backend().gs_duplicator_get_sdr_white_level)
		return 80.0f;
	return backend().gs_duplicator_get_sdr_white_level(duplicator);
}
