// "color_key_filter": cuts out the pixels near the key colour itself, brightness included.
#include "basic-filters.hpp"
#include "key-filter.hpp"

void register_color_key_filter()
{
	static const key_filter_kind kind = {
		"color_key_filter", "ColorKeyFilter", "color_key_filter.effect", false, 80, 50};
	register_key_filter(kind);
}
