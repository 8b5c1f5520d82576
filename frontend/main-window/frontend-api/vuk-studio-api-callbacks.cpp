// The plug-ins' callback lists and what the window sends through them: events and the
// collection's save and load notifications.
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/vuk-basic.hpp"

VUKOutputFlags &OutputFlags()
{
	static VUKOutputFlags flags;
	return flags;
}

void VUKStudioAPI::vuk_frontend_add_event_callback(vuk_frontend_event_cb callback, void *private_data)
{
	eventCallbacks.Add(callback, private_data);
}

void VUKStudioAPI::vuk_frontend_remove_event_callback(vuk_frontend_event_cb callback, void *private_data)
{
	eventCallbacks.Remove(callback, private_data);
}

void VUKStudioAPI::vuk_frontend_add_save_callback(vuk_frontend_save_cb callback, void *private_data)
{
	saveCallbacks.Add(callback, private_data);
}

void VUKStudioAPI::vuk_frontend_remove_save_callback(vuk_frontend_save_cb callback, void *private_data)
{
	saveCallbacks.Remove(callback, private_data);
}

void VUKStudioAPI::vuk_frontend_add_preload_callback(vuk_frontend_save_cb callback, void *private_data)
{
	preloadCallbacks.Add(callback, private_data);
}

void VUKStudioAPI::vuk_frontend_remove_preload_callback(vuk_frontend_save_cb callback, void *private_data)
{
	preloadCallbacks.Remove(callback, private_data);
}

namespace {

void notify_collection(const VUKCallbackList<vuk_frontend_save_cb> &list, vuk_data *settings, bool saving)
{
	list.WalkBackwards([settings, saving](const VUKCallbackPair<vuk_frontend_save_cb> &pair) {
		pair.callback(settings, saving, pair.private_data);
	});
}

} // namespace

void VUKStudioAPI::on_load(vuk_data *settings)
{
	notify_collection(saveCallbacks, settings, false);
}

void VUKStudioAPI::on_preload(vuk_data *settings)
{
	notify_collection(preloadCallbacks, settings, false);
}

void VUKStudioAPI::on_save(vuk_data *settings)
{
	notify_collection(saveCallbacks, settings, true);
}

void VUKStudioAPI::on_event(enum vuk_frontend_event event)
{
	// While saving is deferred only the exit and the collection's cleanup still reach plug-ins.
	if (main->disableSaving.load() != 0 && event != VUK_FRONTEND_EVENT_EXIT &&
	    event != VUK_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP)
		return;
	eventCallbacks.WalkBackwards([event](const VUKCallbackPair<vuk_frontend_event_cb> &pair) {
		pair.callback(event, pair.private_data);
	});
}

void VUKBasic::OnEvent(enum vuk_frontend_event event)
{
	// Each event may change what the previews show besides the core's pictures: a scene, studio
	// mode, a transition, a collection.
	RedrawPreviews();
	if (api)
		api->on_event(event);
}
