// The callback list of a fader or a meter: pairs added and removed under its own mutex, called
// from the last added to the first.
#pragma once

#include "util/darray.h"
#include "util/mutex-lock-internal.hpp"

#include <pthread.h>

namespace libvuk::audio_controls {

template <typename Callback> struct callback_list {
	struct entry {
		Callback callback;
		void *param;
	};
	pthread_mutex_t mutex;
	DARRAY(entry) entries;

	bool init()
	{
		da_init(entries);
		return pthread_mutex_init(&mutex, nullptr) == 0;
	}

	void free()
	{
		da_free(entries);
		pthread_mutex_destroy(&mutex);
	}

	void add(Callback callback, void *param)
	{
		const entry item = {callback, param};
		mutex_lock lock(&mutex);
		da_push_back(entries, &item);
	}

	void remove(Callback callback, void *param)
	{
		mutex_lock lock(&mutex);
		for (size_t i = 0; i < entries.num; i++) {
			if (entries.array[i].callback == callback && entries.array[i].param == param) {
				da_erase(entries, i);
				return;
			}
		}
	}

	template <typename... Args> void call(Args... args)
	{
		mutex_lock lock(&mutex);
		for (size_t i = entries.num; i > 0; i--)
			entries.array[i - 1].callback(entries.array[i - 1].param, args...);
	}
};

} // namespace libvuk::audio_controls
