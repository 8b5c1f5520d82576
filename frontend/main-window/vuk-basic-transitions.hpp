// The main window's transition table and quick transitions, kept until the transitions dock
// builds its own widgets over them.
#pragma once

#include "main-window/core-refs.hpp"
#include "libvuk/vuk-data.h"

#include <map>
#include <string>
#include <vector>

using VUKDataArray = VUKRef<vuk_data_array, vuk_data_array_addref, vuk_data_array_release>;

// One quick transition button: its transition, hotkey bindings, duration, id and fade-to-black flag.
struct QuickTransition {
	VUKWeakSource source;
	// The bindings as loaded, written back until the buttons register their hotkeys.
	VUKDataArray savedHotkeys;
	int duration = 300;
	int id = 0;
	bool fadeToBlack = false;
};

// The transitions of the current collection: keyed by uuid, with their names and order.
struct TransitionTable {
	std::string currentKey;
	std::map<std::string, VUKSource> sources;
	std::map<std::string, std::string> keysByName;
	std::vector<std::string> orderedKeys;
	// Saved entries of transitions that could not be created in safe mode, written back as read.
	std::vector<VUKData> keptEntries;

	void Add(const VUKSource &transition);
	void Clear();
};

// The shortest and longest transition the window accepts, in milliseconds.
inline constexpr int minTransitionDuration = 50;
inline constexpr int maxTransitionDuration = 20000;
