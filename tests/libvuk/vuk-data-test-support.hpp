// Helpers of the settings object tests: an owning handle and the item order.
#pragma once

#include "libvuk/vuk-data.h"

#include <string>
#include <vector>

struct data_ptr {
	vuk_data *data;
	explicit data_ptr(vuk_data *owned = vuk_data_create()) : data(owned) {}
	~data_ptr() { vuk_data_release(data); }
	data_ptr(const data_ptr &) = delete;
	data_ptr &operator=(const data_ptr &) = delete;
	operator vuk_data *() const { return data; }
};

inline std::vector<std::string> item_names(vuk_data *data)
{
	std::vector<std::string> names;
	for (vuk_data_item *item = vuk_data_first(data); item; vuk_data_item_next(&item))
		names.push_back(vuk_data_item_get_name(item));
	return names;
}
