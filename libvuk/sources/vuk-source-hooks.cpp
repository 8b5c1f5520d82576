// The plug-in's save and load hooks with their signals, and its missing-files query and replace.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

void vuk_source_save(vuk_source *source)
{
	// A source without plug-in data sends no signal either, since this return comes before both
	// the signal and the hook.
	if (!vuk_source_valid(source, "vuk_source_save") || !source->context.data)
		return;
	// The signal goes out before the hook here but after it in vuk_source_load, and in both it is
	// sent even if the plug-in has no hook.
	emit_source_signal(source, "source_save", "save");
	if (source->info.save)
		source->info.save(source->context.data, source->context.settings);
}

void vuk_source_load(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_load") || !source->context.data)
		return;
	if (source->info.load)
		source->info.load(source->context.data, source->context.settings);
	emit_source_signal(source, "source_load", "load");
}

void vuk_source_load2(vuk_source *source)
{
	vuk_source_load(source);
	if (!source)
		return;
	// The list comes with a reference to each filter, given back in the loop, so leaving the loop
	// early would leak the rest.
	const std::vector<vuk_source *> filters = hold_source_filters(source);
	// Innermost first, the order in which the filters are applied.
	for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
		vuk_source_load(*filter);
		vuk_source_release(*filter);
	}
}

vuk_missing_files_t *vuk_source_get_missing_files(const vuk_source *source)
{
	if (vuk_source_valid(source, "vuk_source_get_missing_files") && source->context.data &&
	    source->info.missing_files)
		return source->info.missing_files(source->context.data);
	// Without a plug-in answer the caller gets a newly created list instead of null.
	return vuk_missing_files_create();
}

void vuk_source_replace_missing_file(vuk_missing_file_cb callback, vuk_source *source, const char *new_path, void *data)
{
	if (vuk_source_valid(source, "vuk_source_replace_missing_file") && source->context.data)
		callback(source->context.data, new_path, data);
}
