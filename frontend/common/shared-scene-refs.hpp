// Scene references that the UI thread sets while the graphics thread's draws and plug-ins read
// them: a reader takes its own strong reference under the holder's lock, never a freed one.
#pragma once

#include "common/core-refs.hpp"

#include <mutex>

// A weak source reference that the UI thread sets and any thread takes the source from.
class SharedWeakSource {
      public:
	SharedWeakSource() = default;
	SharedWeakSource(const SharedWeakSource &) = delete;
	SharedWeakSource &operator=(const SharedWeakSource &) = delete;

	// Holds its own reference to the given weak reference, none for null.
	SharedWeakSource &operator=(vuk_weak_source *weak);
	SharedWeakSource &operator=(const VUKWeakSource &weak) { return *this = weak.Get(); }
	// A new reference to the source, null when none is held or it is being destroyed.
	VUKSourceAutoRelease Source() const;
	VUKWeakSource Weak() const;

      private:
	mutable std::mutex mutex;
	VUKWeakSource weak;
};

// A scene that the UI thread sets and reads by its plain pointer, the scene list keeping the scene
// alive; other threads take it through Source(), as the list may let it go meanwhile.
class SharedScene {
      public:
	SharedScene() = default;
	SharedScene(const SharedScene &) = delete;
	SharedScene &operator=(const SharedScene &) = delete;

	SharedScene &operator=(vuk_scene *scene)
	{
		exchange(scene);
		return *this;
	}
	// Sets the scene and answers the one it replaced.
	vuk_scene *exchange(vuk_scene *scene);
	vuk_scene *load() const { return current; }
	operator vuk_scene *() const { return current; }
	VUKSourceAutoRelease Source() const { return weak.Source(); }

      private:
	vuk_scene *current = nullptr;
	SharedWeakSource weak;
};
