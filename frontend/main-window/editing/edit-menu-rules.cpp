// The Edit menu's rules over the selection and the clipboard.
#include "main-window/editing/edit-menu-rules.hpp"

EditMenuState DecideEditMenu(const EditMenuFacts &facts)
{
	const size_t count = facts.selected.size();
	int videoItems = 0;
	bool unlockedVideo = false;
	for (const EditMenuItem &item : facts.selected) {
		if (!item.video)
			continue;
		videoItems++;
		if (!item.locked)
			unlockedVideo = true;
	}
	const bool singleVideo = count == 1 && videoItems == 1;
	const bool topLocked = count > 0 && facts.selected.front().locked;

	EditMenuState state;
	state.copySource = count > 0;
	state.editTransform = singleVideo && !topLocked;
	state.copyTransform = singleVideo;
	state.pasteTransform = unlockedVideo && facts.hasCopiedTransform && videoItems > 0;
	state.copyFilters = facts.topFilters > 0;
	state.pasteFilters = facts.copiedFiltersSourceLive && count > 0;
	state.pasteReference = facts.clipboardFilled;
	// Decided after the expired entries are gone, so it never offers to duplicate nothing.
	state.pasteDuplicate = facts.clipboardFilled && facts.clipboardDuplicable;
	state.order = count > 0;
	state.transform = unlockedVideo;
	return state;
}
