// Which Edit-menu entries a selection of scene items and the clipboard allow.
#pragma once

#include <vector>

struct EditMenuItem {
	bool video = false;
	bool locked = false;
};

struct EditMenuFacts {
	std::vector<EditMenuItem> selected; // in the order of the selected indexes
	int topFilters = 0;                 // filters of the top selected item's source, when exactly one is selected
	bool clipboardFilled = false;       // live entries remain after the expired ones were dropped
	bool clipboardDuplicable = true;    // no live entry refuses duplication
	bool hasCopiedTransform = false;
	bool copiedFiltersSourceLive = false;
};

struct EditMenuState {
	bool copySource = false;
	bool editTransform = false;
	bool copyTransform = false;
	bool pasteTransform = false;
	bool copyFilters = false;
	bool pasteFilters = false;
	bool pasteReference = false;
	bool pasteDuplicate = false;
	bool order = false;
	bool transform = false;

	bool operator==(const EditMenuState &) const = default;
};

EditMenuState DecideEditMenu(const EditMenuFacts &facts);
