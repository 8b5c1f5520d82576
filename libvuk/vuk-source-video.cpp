// A source's picture side as far as the core drives it: its size, the show and activation counts
// of its tree, the per-frame tick with the deferred update, and the custom draw.
#include "vuk-internal.hpp"
#include "vuk-source-profiler-internal.hpp"

namespace {

// Gives a descendant the same counts as the root: type 1 raises both, any other type only the show
// count. A source reached along two paths is counted once for each path.
void add_tree_counts(vuk_source *, vuk_source *child, void *param)
{
	int type = *static_cast<int *>(param);
	child->show_refs.fetch_add(1);
	if (type == 1)
		child->activate_refs.fetch_add(1);
}

// Kept apart from the activation count because deactivation checks and lowers the two separately.
void remove_tree_show(vuk_source *, vuk_source *child, void *)
{
	child->show_refs.fetch_sub(1);
}

void remove_tree_activation(vuk_source *, vuk_source *child, void *)
{
	child->activate_refs.fetch_sub(1);
}

// Carries the caller's callback and param through the recursion, since an enumeration passes on a
// single pointer.
struct tree_walk {
	vuk_source_enum_proc_t callback;
	void *param;
};

void walk_tree(vuk_source *parent, vuk_source *child, void *param)
{
	tree_walk *walk = static_cast<tree_walk *>(param);
	// Descends before reporting, so children come before their parents: with R holding A and A
	// holding B, the calls are (A, B), then (R, A). Visited sources are not remembered, so the
	// tree must have no cycle.
	vuk_source_enum_active_sources(child, walk_tree, walk);
	walk->callback(parent, child, walk->param);
}

} // namespace

uint32_t vuk_source_get_width(vuk_source *source)
{
	// The data is null when the type's create callback gave nothing; such a source measures 0.
	if (!vuk_source_valid(source, "vuk_source_get_width") || !source->context.data || !source->info.get_width)
		return 0;
	return source->info.get_width(source->context.data);
}

uint32_t vuk_source_get_height(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_height") || !source->context.data || !source->info.get_height)
		return 0;
	return source->info.get_height(source->context.data);
}

bool vuk_source_showing(const vuk_source *source)
{
	return source && source->show_refs > 0;
}

bool vuk_source_active(const vuk_source *source)
{
	return source && source->activate_refs > 0;
}

void vuk_source_enum_active_sources(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_sources") || !source->context.data ||
	    !source->info.enum_active_sources)
		return;
	source->info.enum_active_sources(source->context.data, callback, param);
}

// The root itself is never passed as a child, which is why activation and deactivation change its
// counts on their own.
void vuk_source_enum_active_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_tree"))
		return;
	tree_walk walk = {callback, param};
	vuk_source_enum_active_sources(source, walk_tree, &walk);
}

void vuk_source_activate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_activate"))
		return;
	// Activation always shows as well: after one call with type 1 and one with type 0, the show
	// count is up by 2 and the activation count by 1.
	source->show_refs.fetch_add(1);
	if (type == 1)
		source->activate_refs.fetch_add(1);
	vuk_source_enum_active_tree(source, add_tree_counts, &type);
}

void vuk_source_deactivate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_deactivate"))
		return;
	// Only the root's count is checked against zero; descendants are lowered along with it. Call
	// this with the type used to activate, so that both counts return to where they were.
	if (source->show_refs > 0) {
		source->show_refs.fetch_sub(1);
		vuk_source_enum_active_tree(source, remove_tree_show, nullptr);
	}
	if (type == 1 && source->activate_refs > 0) {
		source->activate_refs.fetch_sub(1);
		vuk_source_enum_active_tree(source, remove_tree_activation, nullptr);
	}
}

void vuk_source_video_tick(vuk_source *source, float seconds)
{
	if (!vuk_source_valid(source, "vuk_source_video_tick"))
		return;
	// Comes before the type's tick, so that the tick already works with the new settings.
	source_apply_deferred_update(source);
	if (source->context.data && source->info.video_tick)
		source->info.video_tick(source->context.data, seconds);
}

void vuk_source_video_render(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_video_render"))
		return;
	// The added reference keeps the source alive while its callback draws; when none can be had,
	// nothing is drawn.
	vuk_source *held = vuk_source_get_ref(source);
	if (!held)
		return;
	const source_profiler_render_scope profiled(held);
	// Types without the custom draw flag draw nothing through this call.
	if (held->context.data && (held->info.output_flags & VUK_SOURCE_CUSTOM_DRAW) && held->info.video_render)
		held->info.video_render(held->context.data, nullptr);
	vuk_source_release(held);
}
