// The values of the active effect's parameters at each draw of the recording back-end, by name,
// for tests of what a draw was given; an effect forgets its values when its technique ends.
#pragma once

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/recording-backend.hpp"
#include "libvuk/util/bmem.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

class draw_values_capture {
      public:
	explicit draw_values_capture(recording::Backend &backend) : backend(backend)
	{
		backend.on_draw = capture;
		backend.on_draw_param = this;
	}
	~draw_values_capture() { backend.on_draw = nullptr; }
	draw_values_capture(const draw_values_capture &) = delete;
	draw_values_capture &operator=(const draw_values_capture &) = delete;

	// Element `index` of a parameter at the n-th draw since the last clear; T() when absent.
	template <typename T> T value_at(size_t draw, const char *name, size_t index = 0) const
	{
		if (draw >= draws.size())
			return T();
		auto found = draws[draw].find(name);
		if (found == draws[draw].end() || (index + 1) * sizeof(T) > found->second.size())
			return T();
		T value;
		std::memcpy(&value, found->second.data() + index * sizeof(T), sizeof(T));
		return value;
	}

	float float_at(size_t draw, const char *name, size_t index = 0) const
	{
		return value_at<float>(draw, name, index);
	}

	void clear() { draws.clear(); }

	std::vector<std::map<std::string, std::vector<uint8_t>>> draws;

      private:
	static void capture(void *param)
	{
		auto *self = static_cast<draw_values_capture *>(param);
		gs_effect *effect = gs_get_effect();
		std::map<std::string, std::vector<uint8_t>> now;
		for (size_t i = 0; effect && i < gs_effect_get_num_params(effect); i++) {
			gs_effect_param *effect_param = gs_effect_get_param_by_idx(effect, i);
			gs_effect_param_info info;
			gs_effect_get_param_info(effect_param, &info);
			const size_t size = gs_effect_get_val_size(effect_param);
			auto *value = static_cast<uint8_t *>(gs_effect_get_val(effect_param));
			if (!value)
				continue;
			now[info.name] = std::vector<uint8_t>(value, value + size);
			bfree(value);
		}
		self->draws.push_back(now);
	}

	recording::Backend &backend;
};
