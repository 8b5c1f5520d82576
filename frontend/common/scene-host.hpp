// What the source and scene windows ask of the main window: the current scene, its scene list,
// the undo history, the filters clipboard and the context bar.
#pragma once

#include "common/core-refs.hpp"
#include "common/profile-host.hpp"
#include "common/undo-host.hpp"

#include <QString>

#include <functional>
#include <vector>

class SceneHost : public virtual ProfileHost, public virtual UndoHost {
      public:
	// Borrowed; null when the window shows no scene.
	virtual vuk_scene *CurrentScene() const = 0;
	virtual void SetCurrentScene(const VUKSource &scene, bool force = false) = 0;
	// The scene list's scenes, top to bottom; null for an entry that holds none.
	virtual std::vector<VUKScene> ListedScenes() const = 0;
	// The filter the filters windows' Copy took, borrowed; it outlives the window it was copied in.
	virtual vuk_weak_source *CopiedFilter() const = 0;
	virtual void SetCopiedFilter(vuk_weak_source *filter) = 0;
	// Runs the paste onto the destination and records it under the text, with its chain before and after.
	virtual void PasteFiltersWithUndo(const QString &text, vuk_source *destination,
					  const std::function<void()> &paste) = 0;
	virtual void UpdateContextBarDeferred(bool force = false) = 0;
	// The Reset of the transform of the selected items, as the Edit menu's.
	virtual void on_actionResetTransform_triggered() = 0;
	// The duration of the window's transitions, in milliseconds.
	virtual int TransitionDuration() const = 0;
};
