// Adding sources to the main window's current scene: a new source of a type, an existing one (or
// its duplicate) with a clipboard entry's item state, and the free names they are given.
#include "common/locale-string.hpp"
#include "dialogs/vuk-basic-source-select.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"
#include "main-window/copied-source-entry.hpp"
#include "common/main-window-host.hpp"
#include "common/scene-host.hpp"

namespace {

// One add, carried into the scene's atomic update.
struct SceneItemAddRequest {
	vuk_source *source = nullptr;
	bool visible = true;
	// The raw pointers here are borrowed and must stay valid until add_to_scene returns. A null
	// one leaves the new item's own value as it is.
	const vuk_item_transform_info *transform = nullptr;
	const vuk_item_crop *crop = nullptr;
	const vuk_blending_method *blendMethod = nullptr;
	const vuk_blending_type *blendMode = nullptr;
	const vuk_scale_type *scaleFilter = nullptr;
	const char *showTransitionId = nullptr;
	const char *hideTransitionId = nullptr;
	VUKData showTransitionSettings;
	VUKData hideTransitionSettings;
	uint32_t showTransitionDuration = 300;
	uint32_t hideTransitionDuration = 300;
	VUKData privateSettings;
	// The result of the add; it stays null when the scene does not take the source.
	vuk_sceneitem *item = nullptr;
};

// Sets the transition for showing when show is true and the one for hiding when it is false. A
// null or empty id, or a type that cannot be created, leaves the item without a new one.
void set_item_transition(vuk_sceneitem *item, bool show, const char *id, vuk_data *settings)
{
	if (!id || !*id)
		return;
	VUKSourceAutoRelease transition(vuk_source_create(id, id, settings, nullptr));
	if (transition)
		vuk_sceneitem_set_transition(item, show, transition);
}

// Runs with the scene locked.
void AddItemToScene(void *data, vuk_scene *scene)
{
	auto *request = static_cast<SceneItemAddRequest *>(data);
	vuk_sceneitem *item = vuk_scene_add(scene, request->source);
	if (!item)
		return;
	if (request->transform)
		vuk_sceneitem_set_info2(item, request->transform);
	if (request->crop)
		vuk_sceneitem_set_crop(item, request->crop);
	if (request->blendMethod)
		vuk_sceneitem_set_blending_method(item, *request->blendMethod);
	if (request->blendMode)
		vuk_sceneitem_set_blending_mode(item, *request->blendMode);
	if (request->scaleFilter)
		vuk_sceneitem_set_scale_filter(item, *request->scaleFilter);
	set_item_transition(item, true, request->showTransitionId, request->showTransitionSettings);
	set_item_transition(item, false, request->hideTransitionId, request->hideTransitionSettings);
	vuk_sceneitem_set_transition_duration(item, true, request->showTransitionDuration);
	vuk_sceneitem_set_transition_duration(item, false, request->hideTransitionDuration);
	vuk_sceneitem_set_visible(item, request->visible);
	if (request->privateSettings) {
		VUKDataAutoRelease itemSettings(vuk_sceneitem_get_private_settings(item));
		// Merged into the item's private settings, so keys the request does not mention are kept.
		vuk_data_apply(itemSettings, request->privateSettings);
	}
	request->item = item;
}

void add_to_scene(vuk_scene *scene, SceneItemAddRequest &request)
{
	vuk_enter_graphics();
	// The request lives on the caller's stack and its item is read right after this function, so
	// the callback has to have run by the time this call returns.
	vuk_scene_atomic_update(scene, AddItemToScene, &request);
	vuk_leave_graphics();
}

// Null when there is no main window or no current scene; both ways of adding then do nothing.
vuk_scene *main_window_current_scene()
{
	SceneHost *main = ProgramHost<SceneHost>();
	return main ? main->CurrentScene() : nullptr;
}

bool source_name_taken(const char *name)
{
	// The lookup returns a reference of its own, which the holder drops at the end of the
	// function.
	VUKSourceAutoRelease existing(vuk_get_source_by_name(name));
	return existing.Get() != nullptr;
}

} // namespace

// The parent also decides whether the name is checked: with one, a taken name brings up a message
// and nothing is created; with null, as in a redo, the check is skipped. newSource and newItem are
// written only after the add.
bool CreateAndAddSource(QWidget *parent, const char *typeId, const char *name, bool visible, VUKSource &newSource,
			VUKSceneItem &newItem)
{
	vuk_scene *scene = main_window_current_scene();
	if (!scene)
		return false;
	if (parent && source_name_taken(name)) {
		VUKMessageBox::information(parent, LocaleString("NameExists.Title"), LocaleString("NameExists.Text"));
		return false;
	}
	// The caller's type id is turned into the latest version of that type, so a redo also creates
	// the newest one.
	VUKSourceAutoRelease source(vuk_source_create(vuk_get_latest_input_type_id(typeId), name, nullptr, nullptr));
	if (!source)
		return false;

	SceneItemAddRequest request;
	request.source = source;
	request.visible = visible;
	add_to_scene(scene, request);

	newSource = source.Get();
	newItem = request.item;
	if (vuk_source_get_output_flags(source) & VUK_SOURCE_MONITOR_BY_DEFAULT)
		vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	return true;
}

void AddExistingSource(vuk_source *source, bool visible, bool duplicate, const CopiedSourceEntry *entry)
{
	vuk_scene *scene = main_window_current_scene();
	if (!scene)
		return;
	// Declared outside the block because source points to the duplicate from there on, and the
	// copy must live until the add is done.
	VUKSourceAutoRelease copy;
	if (duplicate) {
		// A duplicate of "Camera" becomes "Camera 2", or "Camera 3" if that is taken too.
		char *name = MakeUniqueSourceName(vuk_source_get_name(source), "%s %d");
		copy = vuk_source_duplicate(source, name, false);
		bfree(name);
		if (!copy)
			return;
		source = copy;
	}

	SceneItemAddRequest request;
	request.source = source;
	request.visible = visible;
	if (entry) {
		// These point into the entry and are not copies, so the entry must outlive this call.
		// Without an entry the item keeps the request's defaults.
		request.transform = &entry->transform;
		request.crop = &entry->crop;
		request.blendMethod = &entry->blendMethod;
		request.blendMode = &entry->blendMode;
		request.scaleFilter = &entry->scaleType;
		request.showTransitionId = entry->showTransitionId.c_str();
		request.hideTransitionId = entry->hideTransitionId.c_str();
		request.showTransitionSettings = entry->showTransitionSettings.Get();
		request.hideTransitionSettings = entry->hideTransitionSettings.Get();
		request.showTransitionDuration = entry->showTransitionDuration;
		request.hideTransitionDuration = entry->hideTransitionDuration;
		request.privateSettings = entry->privateSettings.Get();
	}
	add_to_scene(scene, request);
}

void AddExistingSourceByName(const char *name, bool visible)
{
	// The source is looked up at the time of the call, so a redo after it has disappeared adds
	// nothing.
	VUKSourceAutoRelease source(vuk_get_source_by_name(name));
	if (source)
		AddExistingSource(source, visible, false, nullptr);
}

// Returns base itself when it is free, otherwise the first free numbered name: with "Image" and
// "Image 2" taken it gives "Image 3". The format must take a string and then an int. The caller
// owns the result and frees it with bfree.
char *MakeUniqueSourceName(const char *base, const char *format)
{
	dstr name = {};
	dstr_copy(&name, base);
	for (int counter = 2; source_name_taken(name.array ? name.array : ""); counter++)
		dstr_printf(&name, format, base, counter);
	// An empty name may have no buffer, so an allocated empty string is returned and callers can
	// use and free the result in the same way.
	return name.array ? name.array : bstrdup("");
}
