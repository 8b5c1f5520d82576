// Whether a source is showing and active: the two counts, how they spread through the tree of
// active children, the tree walks, and the loop check that keeps a source out of its own tree.
#include "vuk-source-internal.hpp"
#include "vuk-source-tree-internal.hpp"

namespace {

// What one walk carries down through the recursion. With full set, a type's enum_all_sources is
// preferred and its enum_active_sources is the fallback; otherwise just the active children are
// followed.
struct tree_walk {
	vuk_source_enum_proc_t callback;
	void *param;
	bool full;
};

void walk_children(vuk_source *source, tree_walk *walk);

// Goes down before it reports, and so recurses with walk_children. If a root holds A and B and
// both hold C, the reports are (A, C), (root, A), (B, C), (root, B): C comes twice, so a counting
// step moves it by 2. The root is not reported as a child.
void walk_child(vuk_source *parent, vuk_source *child, void *param)
{
	tree_walk *walk = static_cast<tree_walk *>(param);
	walk_children(child, walk);
	walk->callback(parent, child, walk->param);
}

// Children come before their parents; a source reachable twice is reported twice.
void walk_children(vuk_source *source, tree_walk *walk)
{
	if (!source || !source->context.data)
		return;
	auto enumerate = walk->full && source->info.enum_all_sources ? source->info.enum_all_sources
								     : source->info.enum_active_sources;
	const bool transition = source->info.type == VUK_SOURCE_TYPE_TRANSITION;
	if (!enumerate && !transition)
		return;
	// Held so that the source cannot be destroyed while its own enumeration is running callbacks.
	// A source already past its last reference cannot be held, and its subtree is skipped.
	vuk_source *held = vuk_source_get_ref(source);
	if (!held) {
		// The null is passed on purpose, to have the failure reported under the name of the walk
		// that was asked for.
		vuk_ptr_valid(nullptr, walk->full ? "vuk_source_enum_full_tree" : "vuk_source_enum_active_tree",
			      "source");
		return;
	}
	if (transition)
		transition_enum_sources(held, walk_child, walk);
	if (enumerate)
		enumerate(held->context.data, walk_child, walk);
	vuk_source_release(held);
}

void raise_showing(vuk_source *, vuk_source *child, void *)
{
	child->show_refs.fetch_add(1);
}

void lower_showing(vuk_source *, vuk_source *child, void *)
{
	// There is no floor here. The balance rests on lowering the same tree that was raised, so a
	// change of children must go through vuk_source_add_active_child and
	// vuk_source_remove_active_child.
	child->show_refs.fetch_sub(1);
}

void raise_active(vuk_source *, vuk_source *child, void *)
{
	child->activate_refs.fetch_add(1);
}

void lower_active(vuk_source *, vuk_source *child, void *)
{
	child->activate_refs.fetch_sub(1);
}

// Raises one count on the source and on its active tree. The source is raised here because the
// walk reports children alone; tree_step must move the same count that is passed as the member
// pointer, or the source and its tree drift apart.
void spread(vuk_source *source, std::atomic<int32_t> vuk_source::*count, vuk_source_enum_proc_t tree_step)
{
	(source->*count).fetch_add(1);
	vuk_source_enum_active_tree(source, tree_step, nullptr);
}

// Never below 0 for the source itself; its tree follows only when the source's count moved.
void withdraw(vuk_source *source, std::atomic<int32_t> vuk_source::*count, vuk_source_enum_proc_t tree_step)
{
	// Without this stop, a surplus decrement would go on into the tree and take away counts that
	// the children owe to other parents.
	if ((source->*count).load() <= 0)
		return;
	(source->*count).fetch_sub(1);
	vuk_source_enum_active_tree(source, tree_step, nullptr);
}

struct loop_search {
	const vuk_source *target;
	bool found;
};

// Finding the target does not end the walk; the remaining reports just leave found as it is.
void find_in_tree(vuk_source *parent, vuk_source *child, void *param)
{
	loop_search *search = static_cast<loop_search *>(param);
	if (parent == search->target || child == search->target)
		search->found = true;
}

} // namespace

bool vuk_source_showing(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_showing") && source->show_refs.load() != 0;
}

bool vuk_source_active(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_active") && source->activate_refs.load() != 0;
}

// Reports direct children alone and in one pass, where the tree walks below go all the way down.
void vuk_source_enum_active_sources(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_sources") || !source->context.data)
		return;
	if (source->info.type == VUK_SOURCE_TYPE_TRANSITION)
		transition_enum_sources(source, callback, param);
	if (source->info.enum_active_sources)
		source->info.enum_active_sources(source->context.data, callback, param);
}

void vuk_source_enum_active_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_tree"))
		return;
	tree_walk walk = {callback, param, false};
	walk_children(source, &walk);
}

void vuk_source_enum_full_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_full_tree") ||
	    (!source->info.enum_active_sources && source->info.type != VUK_SOURCE_TYPE_TRANSITION))
		return;
	tree_walk walk = {callback, param, true};
	walk_children(source, &walk);
}

void vuk_source_inc_showing(vuk_source *source)
{
	if (vuk_source_valid(source, "vuk_source_inc_showing"))
		spread(source, &vuk_source::show_refs, raise_showing);
}

void vuk_source_dec_showing(vuk_source *source)
{
	if (vuk_source_valid(source, "vuk_source_dec_showing"))
		withdraw(source, &vuk_source::show_refs, lower_showing);
}

// Active implies showing, so both counts rise, and vuk_source_dec_active lowers both. Pairing this
// with vuk_source_dec_showing would leave the active count one too high.
void vuk_source_inc_active(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_inc_active"))
		return;
	spread(source, &vuk_source::show_refs, raise_showing);
	spread(source, &vuk_source::activate_refs, raise_active);
}

void vuk_source_dec_active(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_dec_active"))
		return;
	withdraw(source, &vuk_source::show_refs, lower_showing);
	withdraw(source, &vuk_source::activate_refs, lower_active);
}

// Type 1 moves the active count as well as the showing count; other values move showing alone. The
// matching vuk_source_deactivate must get the same type.
void vuk_source_activate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_activate"))
		return;
	spread(source, &vuk_source::show_refs, raise_showing);
	if (type == 1)
		spread(source, &vuk_source::activate_refs, raise_active);
}

void vuk_source_deactivate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_deactivate"))
		return;
	withdraw(source, &vuk_source::show_refs, lower_showing);
	if (type == 1)
		withdraw(source, &vuk_source::activate_refs, lower_active);
}

// A root without children produces no reports, so it is not found even when it is the target
// itself. That is why vuk_source_add_active_child compares parent and child on its own first.
bool source_tree_contains(vuk_source *root, const vuk_source *target)
{
	loop_search search = {target, false};
	vuk_source_enum_full_tree(root, find_in_tree, &search);
	return search.found;
}

bool vuk_source_add_active_child(vuk_source *parent, vuk_source *child)
{
	if (!vuk_ptr_valid(parent, "vuk_source_add_active_child", "parent") ||
	    !vuk_ptr_valid(child, "vuk_source_add_active_child", "child"))
		return false;
	if (parent == child) {
		blog(LOG_WARNING, "vuk_source_add_active_child: parent == child");
		return false;
	}
	// If the parent is already somewhere below the child, the link would close a loop and the tree
	// walks would recurse without end. The full tree is searched, so children that are inactive at
	// the moment count too.
	if (source_tree_contains(child, parent))
		return false;

	// Raises made on the parent earlier reached just the children it had then, so the new child
	// has to catch up. With showing at 3 and active at 1, the child and its tree gain 3 showing
	// and 1 active. The loop relies on active not exceeding showing.
	const int32_t showing = parent->show_refs.load();
	const int32_t active = parent->activate_refs.load();
	for (int32_t i = 0; i < showing; i++) {
		spread(child, &vuk_source::show_refs, raise_showing);
		if (i < active)
			spread(child, &vuk_source::activate_refs, raise_active);
	}
	return true;
}

void vuk_source_remove_active_child(vuk_source *parent, vuk_source *child)
{
	if (!vuk_ptr_valid(parent, "vuk_source_remove_active_child", "parent") ||
	    !vuk_ptr_valid(child, "vuk_source_remove_active_child", "child"))
		return;
	// The mirror of the catch-up in vuk_source_add_active_child, taken from the parent's counts as
	// they are now: raises made on the parent since the child joined reached the child through the
	// tree walk, so they are withdrawn here too.
	const int32_t showing = parent->show_refs.load();
	const int32_t active = parent->activate_refs.load();
	for (int32_t i = 0; i < showing; i++) {
		withdraw(child, &vuk_source::show_refs, lower_showing);
		if (i < active)
			withdraw(child, &vuk_source::activate_refs, lower_active);
	}
}
