// The profiler name of a pipe's thread. The profiler keeps the pointer until its report, which
// comes after the pipe is gone, so with a core running the core's name store holds the text;
// without one (a pipe on its own) the pipe owns it.
#pragma once

#include "util/bmem.h"
#include "util/dstr.h"
#include "util/profiler.h"
#include "vuk.h"

struct media_profile_name {
	const char *text = nullptr;
	char *owned = nullptr;
};

inline media_profile_name make_media_profile_name(const char *thread, const char *name)
{
	media_profile_name result;
	if (profiler_name_store *store = vuk_get_profiler_name_store()) {
		result.text = profile_store_name(store, "%s(%s)", thread, name);
		return result;
	}
	struct dstr text = {};
	dstr_printf(&text, "%s(%s)", thread, name);
	result.owned = text.array;
	result.text = text.array;
	return result;
}

inline void free_media_profile_name(media_profile_name &name)
{
	bfree(name.owned);
	name = {};
}
