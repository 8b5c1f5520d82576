// Objects still alive at shutdown are destroyed without their holders, in a fixed order, so one
// leftover may still release another that is already destroyed: until every destroy has run,
// their records and control records stay allocated.
#include "vuk-core-internal.hpp"

#include <mutex>

namespace {

std::mutex leftovers_mutex;
std::vector<vuk_callback_entry<void (*)(void *)>> deferred_frees;
std::vector<vuk_weak_ref *> kept_controls;

} // namespace

void vuk_free_record(void (*free_record)(void *), void *object)
{
	if (vuk && !vuk->data.valid && vuk->data.freeing) {
		std::lock_guard lock(leftovers_mutex);
		deferred_frees.push_back({free_record, object});
		return;
	}
	free_record(object);
}

void vuk_keep_control(vuk_weak_ref *control)
{
	std::lock_guard lock(leftovers_mutex);
	kept_controls.push_back(control);
}

void vuk_free_leftovers(void)
{
	std::vector<vuk_callback_entry<void (*)(void *)>> frees;
	std::vector<vuk_weak_ref *> controls;
	{
		std::lock_guard lock(leftovers_mutex);
		frees.swap(deferred_frees);
		controls.swap(kept_controls);
	}
	for (auto &entry : frees)
		entry.function(entry.param);
	for (vuk_weak_ref *control : controls)
		vuk_ref_release_weak(control);
}
