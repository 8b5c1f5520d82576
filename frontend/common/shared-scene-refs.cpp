// Scene references that the UI thread sets while the graphics thread's draws and plug-ins read them.
#include "common/shared-scene-refs.hpp"

SharedWeakSource &SharedWeakSource::operator=(vuk_weak_source *value)
{
	// A reader's strong reference is taken under the lock, so the held weak one cannot go meanwhile.
	std::lock_guard lock(mutex);
	weak = value;
	return *this;
}

VUKSourceAutoRelease SharedWeakSource::Source() const
{
	std::lock_guard lock(mutex);
	return vuk_weak_source_get_source(weak);
}

VUKWeakSource SharedWeakSource::Weak() const
{
	std::lock_guard lock(mutex);
	return weak;
}

vuk_scene *SharedScene::exchange(vuk_scene *scene)
{
	VUKWeakSourceAutoRelease sceneWeak(scene ? vuk_source_get_weak_source(vuk_scene_get_source(scene)) : nullptr);
	weak = sceneWeak.Get();
	vuk_scene *previous = current;
	current = scene;
	return previous;
}
