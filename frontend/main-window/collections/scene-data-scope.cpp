// A load or clear delivers posted events and may run a modal window: a close or shutdown that
// arrives there is queued for when the outermost load or clear has returned.
#include "main-window/collections/scene-data-scope.hpp"

#include "main-window/vuk-basic.hpp"

#include <utility>

SceneDataScope::SceneDataScope(VUKBasic &window) : window(window)
{
	window.sceneDataBusy++;
}

SceneDataScope::~SceneDataScope()
{
	if (--window.sceneDataBusy > 0)
		return;
	// Queued, not run here: the caller of the load still uses the window when the scope ends.
	if (std::exchange(window.shutdownPostponed, false))
		QMetaObject::invokeMethod(&window, &VUKBasic::Shutdown, Qt::QueuedConnection);
	else if (std::exchange(window.closePostponed, false))
		QMetaObject::invokeMethod(&window, &VUKBasic::close, Qt::QueuedConnection);
}
