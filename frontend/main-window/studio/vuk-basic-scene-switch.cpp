// The program switch: choosing a scene, moving a scene to the program through the transition on
// output channel 0 (with the scene's own, quick, fade-to-black and manual variants), the end of a
// transition, a removed scene's leaving the program, and the studio-mode T-bar that drives a manual
// transition by hand.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/scenes/scene-tree.hpp"

#include "ui_VUKBasic.h"

#include <QSlider>

namespace {

// A release this close to either end of the T-bar finishes or cancels the manual transition.
constexpr int tbar_snap_distance = 102;

// Turns a weak reference into a holding one, or an empty one if the source has gone. The local
// holder releases the reference that the lookup returned, after the result has been built.
VUKSource live_source(const VUKWeakSource &weak)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weak);
	return VUKSource(source.Get());
}

VUKWeakSource weak_of(vuk_source *source)
{
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(source);
	return VUKWeakSource(weak.Get());
}

VUKSource output_transition()
{
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	return VUKSource(transition.Get());
}

} // namespace

// Null is refused, so callers can pass an empty override directly. Cuts and stingers are refused
// by type id; other types are accepted.
bool TransitionSupportsTBar(vuk_source *transition)
{
	if (!transition)
		return false;
	const char *id = vuk_source_get_id(transition);
	return strcmp(id, "cut_transition") != 0 && strcmp(id, "vuk_stinger_transition") != 0;
}

// Outside studio mode the scene goes to the program; in studio mode only the preview changes, and
// the program waits for a transition. Either way the matching list row becomes current, if there
// is one.
void VUKBasic::SetCurrentScene(const VUKSource &scene, bool force)
{
	if (!previewProgramMode) {
		TransitionToScene(scene, force);
	} else {
		VUKSource previous = live_source(lastScene);
		// Keeps a single showing count on the preview's scene, with lastScene remembering who
		// holds it. Choosing the same scene again must not raise the count a second time.
		if (previous.Get() != scene.Get()) {
			if (scene)
				vuk_source_inc_showing(scene);
			if (previous)
				vuk_source_dec_showing(previous);
			lastScene = weak_of(scene);
		}
	}

	vuk_scene *current = currentScene.load();
	if (!current || vuk_scene_get_source(current) != scene.Get()) {
		for (int row = 0; row < ui->scenes->count(); row++) {
			QListWidgetItem *item = ui->scenes->item(row);
			VUKSceneAutoRelease rowScene = GetSceneFromListItem(item);
			if (!rowScene || vuk_scene_get_source(rowScene) != scene.Get())
				continue;
			{
				// Selecting the row must not send out the list's own change signals while this
				// switch is still under way.
				QSignalBlocker blocker(ui->scenes);
				currentScene = rowScene.Get();
				ui->scenes->setCurrentItem(item);
			}
			if (vcamEnabled && vcamConfig.type == VCamOutputKind::Preview && outputHandler)
				outputHandler->UpdateVirtualCamOutputSource();
			OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
			break;
		}
	}

	UpdateContextBar(true);
	UpdatePreviewProgramIndicators();
	// The log credits the user only when the switch is not forced and saving is not disabled.
	if (scene)
		blog(LOG_INFO, "%s to scene '%s'", !force && disableSaving == 0 ? "User switched" : "Switched",
		     vuk_source_get_name(scene));
}

void VUKBasic::TransitionToScene(const VUKScene &scene, bool force)
{
	TransitionToScene(VUKSource(vuk_scene_get_source(scene)), force);
}

// Works in order: in studio mode, record the program scene and perhaps duplicate it; refuse if a
// transition is running; then choose transition, duration and target, and start. A forced call
// skips the choice and shows the scene at once.
void VUKBasic::TransitionToScene(const VUKSource &requested, bool force, bool quickTransition, int quickDuration,
				 bool black, bool manual)
{
	vuk_scene *scene = vuk_scene_from_source(requested);
	if (!scene)
		return;
	VUKSource source = requested;
	VUKSceneAutoRelease duplicate;

	if (previewProgramMode) {
		// During a T-bar drag the earlier program scene is kept, because a cancelled drag returns
		// to it.
		if (!tBarActive)
			lastProgramScene = programScene.Weak();
		programScene = weak_of(source);
		if (!force && !black) {
			VUKSource last = live_source(lastProgramScene);
			// Without duplication, sending the scene already on the program would change nothing,
			// so it ends here. With duplication it goes on, since the program may hold an older
			// copy.
			if (!sceneDuplicationMode && last.Get() == source.Get())
				return;
			vuk_scene *current = currentScene.load();
			// Remembers the outgoing scene for TransitionStopped to put in the preview. With A on
			// the program and B in the preview, sending B stores A.
			if (swapScenesMode && last && (!current || last.Get() != vuk_scene_get_source(current)))
				swapScene = lastProgramScene;
		}
		if (sceneDuplicationMode) {
			// The program gets a private copy, so later changes to the layout stay in the preview.
			// In editPropertiesMode the sources are copied as well; otherwise the copy refers to
			// the same sources.
			duplicate = vuk_scene_duplicate(scene, vuk_source_get_name(source),
							editPropertiesMode ? VUK_SCENE_DUP_PRIVATE_COPY
									   : VUK_SCENE_DUP_PRIVATE_REFS);
			source = vuk_scene_get_source(duplicate);
		}
	}

	VUKSource transition = output_transition();
	if (!transition)
		return;

	if (previewProgramMode) {
		// A forced switch ends a running transition; any other waits for its end.
		const float position = vuk_transition_get_time(transition);
		if (!force && position > 0.0f && position < 1.0f)
			return;
		if (!black) {
			blog(LOG_INFO,
			     manual ? "User started manual transition to scene '%s'"
				    : "User switched Program to scene '%s'",
			     vuk_source_get_name(source));
		} else if (fadeToBlackScene) {
			blog(LOG_INFO, "User faded from black to scene '%s'", vuk_source_get_name(fadeToBlackScene));
		} else {
			VUKSourceAutoRelease shown = vuk_transition_get_active_source(transition);
			blog(LOG_INFO, "User faded from scene '%s' to black", shown ? vuk_source_get_name(shown) : "");
		}
	}

	// No transition runs on this path, so the scene change is announced here and not by
	// TransitionStopped.
	if (force) {
		vuk_transition_set(transition, source);
		OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
		return;
	}

	int duration = transitionDuration;
	VUKSource override = GetSceneTransitionOverride(source);
	// The scene's own transition gives way to a quick transition and to an override already in
	// place. Its duration falls back to the default when none has been stored.
	if (override && !overridingTransition && !quickTransition) {
		transition = override;
		VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
		vuk_data_set_default_int(settings, "transition_duration", defaultTransitionDuration);
		duration = int(vuk_data_get_int(settings, "transition_duration"));
		OverrideTransition(override);
		overridingTransition = true;
	}

	VUKSource target = source;
	// Fade to black works as a toggle. With A on the program, the first black call stores A and
	// fades to nothing; the second fades back to A and clears the store. An ordinary switch also
	// clears it.
	if (black && !fadeToBlackScene) {
		fadeToBlackScene = source;
		target = VUKSource();
	} else if (black) {
		target = fadeToBlackScene;
		fadeToBlackScene = VUKSource();
	} else {
		fadeToBlackScene = VUKSource();
	}

	if (quickTransition)
		duration = quickDuration;

	// If the start is refused, no end of transition will follow to tidy up, so the controls are
	// enabled and the selected transition is put back here.
	if (!vuk_transition_start(transition, manual ? VUK_TRANSITION_MODE_MANUAL : VUK_TRANSITION_MODE_AUTO,
				  uint32_t(duration), target)) {
		EnableTransitionWidgets(true);
		if (overridingTransition) {
			OverrideTransition(GetCurrentTransition());
			overridingTransition = false;
		}
	}
}

// The swap is begun before the output changes and ended after it, so the new transition takes over
// what the old one was showing. If it is on the output already, nothing is done.
void VUKBasic::OverrideTransition(const VUKSource &transition)
{
	VUKSource old = output_transition();
	if (old.Get() == transition.Get())
		return;
	vuk_transition_swap_begin(transition, old);
	vuk_set_output_source(0, transition);
	vuk_transition_swap_end(transition, old);
}

// Gives an empty result for a null scene, a scene with no transition stored, or a stored name that
// FindTransition no longer finds; callers take that as no override.
VUKSource VUKBasic::GetSceneTransitionOverride(vuk_source *scene) const
{
	if (!scene)
		return VUKSource();
	VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
	const char *name = vuk_data_get_string(settings, "transition");
	return name && *name ? VUKSource(FindTransition(name)) : VUKSource();
}

void VUKBasic::TransitionClicked()
{
	vuk_scene *current = currentScene.load();
	if (previewProgramMode && current)
		TransitionToScene(VUKScene(current), false);
}

void VUKBasic::TransitionStopped()
{
	// The preview moves first, so the indicators and events that follow already see the swapped
	// scene.
	if (swapScenesMode) {
		VUKSource swap = live_source(swapScene);
		if (swap)
			SetCurrentScene(swap, false);
	}
	EnableTransitionWidgets(true);
	UpdatePreviewProgramIndicators();
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_STOPPED);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	swapScene = nullptr;
}

// Clears each stored reference that could bring the scene back: through a swap, a cancelled T-bar
// drag or a return from black. The program itself is touched only if it holds the removed scene in
// studio mode.
void VUKBasic::DropRemovedSceneFromProgram(vuk_source *removed)
{
	auto holds_removed = [removed](const VUKWeakSource &weak) { return live_source(weak).Get() == removed; };
	if (holds_removed(swapScene))
		swapScene = nullptr;
	if (holds_removed(lastProgramScene))
		lastProgramScene = nullptr;
	if (fadeToBlackScene.Get() == removed)
		fadeToBlackScene = VUKSource();
	VUKSourceAutoRelease onAir = programScene.Source();
	if (!previewProgramMode || onAir.Get() != removed)
		return;

	// The program shows the preview's scene at once, as it shows the scene the list moves to outside
	// studio mode; a program faded to black, or with no scene left, shows nothing.
	if (tBarActive)
		ResetTBar();
	VUKSource transition = output_transition();
	// No active source means the program is faded to black, and then the preview's scene must not
	// appear.
	VUKSourceAutoRelease shown = transition ? vuk_transition_get_active_source(transition) : nullptr;
	vuk_scene *current = currentScene.load();
	if (shown && current) {
		TransitionToScene(VUKScene(current), true);
	} else {
		programScene = nullptr;
		if (transition)
			vuk_transition_set(transition, nullptr);
		OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	}
	UpdatePreviewProgramIndicators();
}

// Puts the selected transition back on the output after a quick transition, scene override or
// T-bar drag has replaced it.
void VUKBasic::TransitionFullyStopped()
{
	EnableTransitionWidgets(true);
	if (overridingTransition) {
		OverrideTransition(GetCurrentTransition());
		overridingTransition = false;
	}
}

// The first movement of a drag picks a transition that can be driven by hand and starts it in
// manual mode; later movements only set the position.
void VUKBasic::TBarChanged(int value)
{
	VUKSource transition = output_transition();
	if (!tBarActive) {
		vuk_scene *current = currentScene.load();
		VUKSource target(current ? vuk_scene_get_source(current) : nullptr);
		VUKSource candidate = GetSceneTransitionOverride(target);
		if (!TransitionSupportsTBar(candidate)) {
			candidate = GetCurrentTransition();
			if (!TransitionSupportsTBar(candidate))
				candidate = FindTransition(vuk_source_get_display_name("fade_transition"));
			// Without a fade of that name the drag runs on the fade itself, renamed or not, and
			// without any fade it is refused rather than emptying the program.
			if (!candidate)
				candidate = fadeTransition;
			if (!candidate) {
				ResetTBar();
				return;
			}
			OverrideTransition(candidate);
			overridingTransition = true;
			transition = candidate;
		}
		vuk_transition_set_manual_torque(transition, 8.0f, 0.05f);
		TransitionToScene(target, false, false, 0, false, true);
		// Set only after the start, so that TransitionToScene still records the outgoing scene in
		// lastProgramScene.
		tBarActive = true;
	}

	// Dragging alone never reaches either end: 512 gives 0.5, 0 gives 0.01 and 1024 gives 0.99.
	// Only the release sets exactly 0 or 1.
	const float position = std::clamp(float(value) * (1.0f / 1024.0f), 0.01f, 0.99f);
	vuk_transition_set_manual_time(transition, position);
	OnEvent(VUK_FRONTEND_EVENT_TBAR_VALUE_CHANGED);
}

void VUKBasic::ResetTBar()
{
	if (tBar) {
		// Moving the slider back to 0 must not be taken for another drag.
		QSignalBlocker blocker(tBar);
		tBar->setValue(0);
	}
	tBarActive = false;
	EnableTransitionWidgets(true);
}

void VUKBasic::TBarReleased()
{
	if (!tBar)
		return;
	const int value = tBar->value();
	VUKSource transition = output_transition();
	// With a maximum of 1023, for example, a release at 921 or above finishes and one at 102 or
	// below cancels. Anywhere between, the transition stays where it is and the drag can be
	// resumed.
	if (tBar->maximum() - value <= tbar_snap_distance) {
		vuk_transition_set_manual_time(transition, 1.0f);
		ResetTBar();
		VUKSourceAutoRelease shown = vuk_transition_get_active_source(transition);
		blog(LOG_INFO, "Manual transition to scene '%s' finished", shown ? vuk_source_get_name(shown) : "");
	} else if (value <= tbar_snap_distance) {
		vuk_transition_set_manual_time(transition, 0.0f);
		EnableTransitionWidgets(true);
		if (overridingTransition) {
			OverrideTransition(GetCurrentTransition());
			overridingTransition = false;
		}
		ResetTBar();
		// Starting the drag had already made the target the program scene, so cancelling restores
		// the one before it.
		programScene = lastProgramScene;
		blog(LOG_INFO, "Manual transition cancelled");
	}
	tBar->clearFocus();
}
