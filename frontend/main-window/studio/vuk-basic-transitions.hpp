// The main window's transition records: the quick-transition presets of studio mode and the limits
// of a transition's duration.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "libvuk/vuk-hotkey.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QPushButton;

// The shortest and longest transition the window accepts, in milliseconds.
inline constexpr int minTransitionDuration = 50;
inline constexpr int maxTransitionDuration = 20000;
inline constexpr int defaultTransitionDuration = 300;

// Whether the T-bar may drive the transition by hand: not a cut, not a stinger, not none.
bool TransitionSupportsTBar(vuk_source *transition);

// What a preset's "rename" hook needs on the thread that renames its transition: the hotkey to
// describe and the parts of the name that do not come from the transition.
struct QuickTransitionRenameHook {
	std::atomic<vuk_hotkey_id> hotkey{VUK_INVALID_HOTKEY_ID};
	int duration = 0;
	bool fadeToBlack = false;
	bool fixed = false;
	VUKSignal renamed;
};

// One studio-mode preset: a transition (or a fade to black) with its own duration, button and hotkey.
struct QuickTransition {
	QPointer<QPushButton> button;
	VUKSource source;
	vuk_hotkey_id hotkey = VUK_INVALID_HOTKEY_ID;
	int duration = 0;
	int id = 0;
	bool fadeToBlack = false;
	// Shared by the copies of the record; the last one to go disconnects it.
	std::shared_ptr<QuickTransitionRenameHook> renameHook;

	QuickTransition() = default;
	QuickTransition(vuk_source *transition, int duration, int id, bool fadeToBlack);

	QString GetName() const;
	static void SourceRenamed(void *data, calldata *params);
};

// A preset's button text and hotkey words: "FadeToBlack" or the transition's name, then the duration
// unless the transition runs for a fixed time.
QString QuickTransitionName(const char *transitionName, bool fadeToBlack, bool fixed, int duration);

// The hotkey description of a preset with that display name.
QString QuickTransitionHotkeyDescription(const QString &displayName);
