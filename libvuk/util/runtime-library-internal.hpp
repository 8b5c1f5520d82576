// A system library the core loads at run time instead of linking it, so that the core still runs
// where the library is missing.
#pragma once

#include <dlfcn.h>

#include <utility>

namespace libvuk::os {

class runtime_library {
      public:
	// An empty handle when the library is missing.
	explicit runtime_library(const char *file) : handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
	~runtime_library()
	{
		if (handle)
			dlclose(handle);
	}
	runtime_library(runtime_library &&other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
	runtime_library(const runtime_library &) = delete;
	runtime_library &operator=(const runtime_library &) = delete;
	runtime_library &operator=(runtime_library &&) = delete;

	bool loaded() const { return handle != nullptr; }

	// Sets the function to the library's export of that name; false, and null, where it has none.
	template <typename Function> bool resolve(const char *name, Function &function) const
	{
		function = handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
		return function != nullptr;
	}

	// Leaves the library loaded for the rest of the process, for functions resolved from it.
	void keep() { handle = nullptr; }

      private:
	void *handle;
};

} // namespace libvuk::os
