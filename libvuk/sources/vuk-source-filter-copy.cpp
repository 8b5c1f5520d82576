// Copying filters from one source to another, each copy named uniquely on its new parent.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "core/vuk-null-parameter-internal.hpp"

#include <string>

namespace {

bool name_taken(vuk_source *dst, const char *name)
{
	vuk_source *existing = vuk_source_get_filter_by_name(dst, name);
	vuk_source_release(existing);
	return existing != nullptr;
}

// "Blur", then "Blur 2", "Blur 3" and so on; empty when there is no name to start from.
std::string unique_filter_name(vuk_source *dst, const char *name)
{
	if (!name || !*name)
		return {};
	std::string candidate = name;
	for (int number = 2; name_taken(dst, candidate.c_str()); number++)
		candidate = std::string(name) + " " + std::to_string(number);
	return candidate;
}

void copy_filter(vuk_source *dst, vuk_source *filter, bool create_private)
{
	const std::string name = unique_filter_name(dst, vuk_source_get_name(filter));
	const bool enabled = vuk_source_enabled(filter);
	vuk_source *copy = vuk_source_duplicate(filter, name.empty() ? nullptr : name.c_str(), create_private);
	if (!copy)
		return;
	vuk_source_set_enabled(copy, enabled);
	vuk_source_filter_add(dst, copy);
	vuk_source_release(copy);
}

} // namespace

void vuk_source_copy_filters(vuk_source *dst, vuk_source *src)
{
	if (!vuk_ptr_valid(dst, "vuk_source_copy_filters", "dst") ||
	    !vuk_ptr_valid(src, "vuk_source_copy_filters", "src"))
		return;
	const std::vector<vuk_source *> held = hold_source_filters(src);
	// Each copy becomes the outermost, so innermost first keeps the source's order.
	for (auto filter = held.rbegin(); filter != held.rend(); ++filter) {
		copy_filter(dst, *filter, vuk_source_is_private(dst));
		vuk_source_release(*filter);
	}
}

void vuk_source_copy_single_filter(vuk_source *dst, vuk_source *filter)
{
	if (!vuk_ptr_valid(dst, "vuk_source_copy_single_filter", "dst") ||
	    !vuk_ptr_valid(filter, "vuk_source_copy_single_filter", "filter"))
		return;
	if (source_filter_compatible(dst, filter))
		copy_filter(dst, filter, true);
}
