// CEA-708 caption data of a source, handed to its caption callbacks, the last added first.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "core/vuk-null-parameter-internal.hpp"
#include "util/mutex-lock-internal.hpp"

#include <algorithm>

void vuk_source_output_cea708(vuk_source *source, const cea708_caption_data *captions)
{
	// A source already being destroyed no longer reaches its listeners.
	if (!source || !captions || vuk_source_destroying(source))
		return;
	// Held through the whole walk, so entries cannot be added or removed while the callbacks run.
	mutex_lock lock(&vuk_source_video(source).caption_mutex);
	const std::vector<caption_entry> &callbacks = vuk_source_video(source).caption_callbacks;
	for (auto entry = callbacks.rbegin(); entry != callbacks.rend(); ++entry)
		entry->callback(entry->param, source, captions);
}

void vuk_source_add_caption_callback(vuk_source *source, vuk_source_caption_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_add_caption_callback"))
		return;
	mutex_lock lock(&vuk_source_video(source).caption_mutex);
	// Duplicates are kept: a pair added twice is called twice and takes two removals.
	vuk_source_video(source).caption_callbacks.push_back({callback, param});
}

void vuk_source_remove_caption_callback(vuk_source *source, vuk_source_caption_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_remove_caption_callback"))
		return;
	mutex_lock lock(&vuk_source_video(source).caption_mutex);
	std::vector<caption_entry> &callbacks = vuk_source_video(source).caption_callbacks;
	// Both callback and param must match, as several listeners may share one function. The oldest
	// match goes first, and an unknown pair changes nothing.
	auto found = std::find_if(callbacks.begin(), callbacks.end(), [&](const caption_entry &entry) {
		return entry.callback == callback && entry.param == param;
	});
	if (found != callbacks.end())
		callbacks.erase(found);
}
