// The main window's transitions until the transitions dock lands: the default cut and fade, the
// current one on output channel 0, the duration, the quick transitions and the scene switch.
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "main-window/scene-tree.hpp"

#include "ui_VUKBasic.h"

namespace {

// These constants are compared in two ways: InitDefaultTransitions compares the pointers,
// TransitionToScene compares the text.
constexpr const char *cut_transition_id = "cut_transition";
constexpr const char *fade_transition_id = "fade_transition";

// The auto-release wrapper holds the reference that the create call returned, and the caller gets
// a VUKSource of its own. The result is empty when creation failed, which InitDefaultTransitions
// checks.
VUKSource create_default_transition(const char *id)
{
	VUKSourceAutoRelease created = vuk_source_create_private(id, vuk_source_get_display_name(id), nullptr);
	return VUKSource(created.Get());
}

// Empty once the source behind the weak reference is gone; SaveQuickTransitions relies on that to
// skip such entries.
VUKSource source_of(const VUKWeakSource &weak)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weak);
	return VUKSource(source.Get());
}

} // namespace

// Adding a known uuid again replaces the source but keeps its place in the order. Names need not
// be unique: with two transitions called "Fade", both stay in the table and the name leads to the
// one added last.
void TransitionTable::Add(const VUKSource &transition)
{
	const std::string key = vuk_source_get_uuid(transition);
	if (!sources.count(key))
		orderedKeys.push_back(key);
	sources[key] = transition;
	keysByName[vuk_source_get_name(transition)] = key;
}

// Also drops the kept entries, so anything that should reach the file must be saved before this.
// Output channel 0 is not touched.
void TransitionTable::Clear()
{
	currentKey.clear();
	sources.clear();
	keysByName.clear();
	orderedKeys.clear();
	keptEntries.clear();
}

void VUKBasic::InitDefaultTransitions()
{
	// The loop variable copies the constant's pointer, so comparing pointers below is enough to
	// pick the member. A type that cannot be created leaves its member unset.
	for (const char *id : {cut_transition_id, fade_transition_id}) {
		VUKSource transition = create_default_transition(id);
		if (!transition)
			continue;
		transitions.Add(transition);
		VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(transition);
		(id == cut_transition_id ? cutTransition : fadeTransition) = weak.Get();
	}
}

// Appends three presets: cut, fade, and fade through black at index 2. It copies the weak
// references, so InitDefaultTransitions has to run first. With the counter at 4, the new ids are
// 4, 5 and 6.
void VUKBasic::AddQuickTransition()
{
	const VUKWeakSource defaults[] = {cutTransition, fadeTransition, fadeTransition};
	for (size_t i = 0; i < std::size(defaults); i++) {
		QuickTransition quick;
		quick.source = defaults[i];
		quick.duration = 300;
		quick.id = nextQuickTransitionId++;
		quick.fadeToBlack = i == 2;
		quickTransitions.push_back(quick);
	}
}

// Output channel 0 is the authority here, not the table's currentKey.
VUKSource VUKBasic::GetCurrentTransition() const
{
	VUKSourceAutoRelease current = vuk_get_output_source(0);
	return VUKSource(current.Get());
}

// Looks up in two steps, name to uuid and uuid to source; a null or unknown name gives an empty
// result.
VUKSource VUKBasic::FindTransition(const char *name) const
{
	if (!name)
		return VUKSource();
	const auto key = transitions.keysByName.find(name);
	if (key == transitions.keysByName.end())
		return VUKSource();
	const auto found = transitions.sources.find(key->second);
	return found == transitions.sources.end() ? VUKSource() : found->second;
}

void VUKBasic::SetTransition(const VUKSource &transition)
{
	if (!transition)
		return;
	// The new transition takes over the source the old one is showing before it goes on channel 0,
	// so the program picture carries on through the exchange. Setting the same transition again
	// skips this.
	VUKSource previous = GetCurrentTransition();
	if (previous && previous != transition.Get()) {
		VUKSourceAutoRelease shown = vuk_transition_get_active_source(previous);
		vuk_transition_set(transition, shown);
	}
	vuk_set_output_source(0, transition);
	// Stored before the signal and the event, so listeners that read the table already see the new
	// key.
	transitions.currentKey = vuk_source_get_uuid(transition);
	emit CurrentTransitionChanged(QString::fromUtf8(transitions.currentKey.c_str()));
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_CHANGED);
}

void VUKBasic::SetTransitionDuration(int duration)
{
	// Clamping comes before the comparison: a request for 20 becomes 50, and if 50 is already set
	// nothing is announced.
	duration = std::clamp(duration, minTransitionDuration, maxTransitionDuration);
	if (duration == transitionDuration)
		return;
	transitionDuration = duration;
	emit TransitionDurationChanged(duration);
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_DURATION_CHANGED);
}

// In an unrestricted run an unknown type is still passed to the core; in a restricted run it is
// not created and its saved entry is kept, so SaveTransitions can write it back.
void VUKBasic::LoadTransitions(vuk_data_array *array, vuk_missing_files_t *missingFiles)
{
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(array, i);
		VUKDataAutoRelease settings = vuk_data_get_obj(entry, "settings");
		const char *id = vuk_data_get_string(entry, "id");
		// A type counts as known when the core has a display name for it.
		const bool known = id && vuk_source_get_display_name(id);
		const bool restricted = startupOptions.safeMode || startupOptions.onlyBundledPlugins;
		// The core stands in for an unknown type with an empty source, which would save nothing.
		VUKSourceAutoRelease transition =
			known || !restricted
				? vuk_source_create_private(id, vuk_data_get_string(entry, "name"), settings)
				: nullptr;
		if (!transition) {
			// What a restricted run could not create stays in the file for a full run.
			if (restricted)
				transitions.keptEntries.push_back(VUKData(entry.Get()));
			continue;
		}
		AddMissingFiles(missingFiles, transition);
		transitions.Add(VUKSource(transition.Get()));
	}
}

// The caller owns the returned array. Live transitions come first in table order, then the kept
// entries, so a restricted run can move the latter to the end. Transitions that are not
// configurable are left out.
vuk_data_array *VUKBasic::SaveTransitions() const
{
	vuk_data_array *array = vuk_data_array_create();
	for (const std::string &key : transitions.orderedKeys) {
		const auto found = transitions.sources.find(key);
		vuk_source *transition = found == transitions.sources.end() ? nullptr : found->second.Get();
		if (!transition || !vuk_source_configurable(transition))
			continue;
		VUKDataAutoRelease entry = vuk_data_create();
		VUKDataAutoRelease settings = vuk_source_get_settings(transition);
		vuk_data_set_string(entry, "name", vuk_source_get_name(transition));
		vuk_data_set_string(entry, "id", vuk_obj_get_id(transition));
		vuk_data_set_obj(entry, "settings", settings);
		vuk_data_array_push_back(array, entry);
	}
	for (const VUKData &kept : transitions.keptEntries)
		vuk_data_array_push_back(array, kept);
	return array;
}

// Finds transitions by name, so the defaults and the saved transitions must be in the table first;
// an entry whose name is not found is dropped.
void VUKBasic::LoadQuickTransitions(vuk_data_array *array)
{
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(array, i);
		VUKSource transition = FindTransition(vuk_data_get_string(entry, "name"));
		if (!transition)
			continue;
		QuickTransition quick;
		VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(transition);
		quick.source = weak.Get();
		quick.duration = int(vuk_data_get_int(entry, "duration"));
		quick.id = int(vuk_data_get_int(entry, "id"));
		quick.fadeToBlack = vuk_data_get_bool(entry, "fade_to_black");
		VUKDataArrayAutoRelease hotkeys = vuk_data_get_array(entry, "hotkeys");
		quick.savedHotkeys = hotkeys.Get();
		// Keeps new ids clear of loaded ones: after loading ids 2 and 7 the counter stands at 8 or
		// higher.
		nextQuickTransitionId = std::max(nextQuickTransitionId, quick.id + 1);
		quickTransitions.push_back(quick);
	}
}

vuk_data_array *VUKBasic::SaveQuickTransitions() const
{
	vuk_data_array *array = vuk_data_array_create();
	for (const QuickTransition &quick : quickTransitions) {
		VUKSource transition = source_of(quick.source);
		if (!transition)
			continue;
		VUKDataAutoRelease entry = vuk_data_create();
		// Made only when no bindings were loaded, so the entry gets a "hotkeys" array in either
		// case.
		VUKDataArrayAutoRelease empty = quick.savedHotkeys ? nullptr : vuk_data_array_create();
		vuk_data_set_string(entry, "name", vuk_source_get_name(transition));
		vuk_data_set_int(entry, "duration", quick.duration);
		vuk_data_set_array(entry, "hotkeys", quick.savedHotkeys ? quick.savedHotkeys.Get() : empty.Get());
		vuk_data_set_int(entry, "id", quick.id);
		vuk_data_set_bool(entry, "fade_to_black", quick.fadeToBlack);
		vuk_data_array_push_back(array, entry);
	}
	return array;
}

// The id counter is not reset, so presets added later continue the numbering.
void VUKBasic::ClearQuickTransitions()
{
	quickTransitions.clear();
}

void VUKBasic::TransitionToScene(const VUKScene &scene, bool force)
{
	TransitionToScene(VUKSource(vuk_scene_get_source(scene)), force);
}

// The unnamed parameters have no effect here. A positive quickDuration wins over the window's
// duration: 500 runs for 500, while 0 uses transitionDuration. If the transition refuses to start,
// the scene is set directly, so the switch still happens.
void VUKBasic::TransitionToScene(const VUKSource &scene, bool force, bool, int quickDuration, bool, bool)
{
	VUKSource transition = GetCurrentTransition();
	if (!scene || !transition)
		return;
	const uint32_t duration = uint32_t(quickDuration > 0 ? quickDuration : transitionDuration);
	// A forced switch lands at once; a cut has no run to wait for either.
	if (force || strcmp(vuk_obj_get_id(transition), cut_transition_id) == 0 ||
	    !vuk_transition_start(transition, VUK_TRANSITION_MODE_AUTO, duration, scene))
		vuk_transition_set(transition, scene);
}

// Outside studio mode the scene goes to the program first; in studio mode only the preview
// selection changes. The list and currentScene are updated only when the source is a scene other
// than the current one.
void VUKBasic::SetCurrentScene(const VUKSource &scene, bool force)
{
	if (!previewProgramMode)
		TransitionToScene(scene, force);

	vuk_scene *target = vuk_scene_from_source(scene);
	if (target && target != currentScene.load()) {
		// Selecting the row would otherwise signal a change of the current item and could lead
		// back into this scene switch.
		QSignalBlocker blocker(ui->scenes);
		for (int row = 0; row < ui->scenes->count(); row++) {
			QListWidgetItem *item = ui->scenes->item(row);
			VUKSceneAutoRelease rowScene = GetSceneFromListItem(item);
			if (rowScene.Get() == target) {
				ui->scenes->setCurrentItem(item);
				break;
			}
		}
		// Stored before the event, so a plug-in that asks for the preview scene in its handler
		// gets the new one.
		currentScene = target;
		OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	}
	UpdateContextBar(true);
	// The log names the user only for an unforced switch while saving is not suspended.
	if (scene)
		blog(LOG_INFO, "%s to scene '%s'", !force && disableSaving == 0 ? "User switched" : "Switched",
		     vuk_source_get_name(scene));
}
