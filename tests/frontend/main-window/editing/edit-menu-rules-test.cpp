// Which Edit-menu entries a selection and the clipboard allow.
#include "main-window/editing/edit-menu-rules.hpp"

#include <gtest/gtest.h>

namespace {

struct EditMenuCase {
	const char *what;
	EditMenuFacts facts;
	EditMenuState state;
};

// Flags that are not listed keep their default, so a row compared with this state also checks that
// the entries it leaves out stay off.
EditMenuState State(std::initializer_list<bool EditMenuState::*> on)
{
	EditMenuState state;
	for (bool EditMenuState::*entry : on)
		state.*entry = true;
	return state;
}

} // namespace

TEST(EditMenuRules, FollowTheSelectionAndTheClipboard)
{
	using S = EditMenuState;
	// The first flag marks a video item, the second a locked one. A lock takes away transform but
	// not copyTransform, and an audio item gets neither.
	const EditMenuItem video{true, false};
	const EditMenuItem lockedVideo{true, true};
	const EditMenuItem audio{false, false};
	// After the selected items the facts are positional: the filter count, then whether a
	// clipboard source exists, whether it may be duplicated, and whether a transform and filters
	// were copied. The duplicable flag alone opens nothing: false, true yields no paste entry,
	// while true, true yields both.
	const EditMenuCase cases[] = {
		{"nothing selected", {}, State({})},
		{"two unlocked video items", {{video, video}}, State({&S::copySource, &S::order, &S::transform})},
		{"one locked video item", {{lockedVideo}}, State({&S::copySource, &S::order, &S::copyTransform})},
		{"one unlocked video item with filters and a copied transform",
		 {{video}, 2, false, true, true, false},
		 State({&S::copySource, &S::order, &S::transform, &S::editTransform, &S::copyTransform,
			&S::pasteTransform, &S::copyFilters})},
		{"an audio item", {{audio}}, State({&S::copySource, &S::order})},
		{"a clipboard source that refuses duplicates",
		 {{}, 0, true, false, false, false},
		 State({&S::pasteReference})},
		{"a clipboard of duplicable sources",
		 {{}, 0, true, true, false, false},
		 State({&S::pasteReference, &S::pasteDuplicate})},
		{"a clipboard whose sources are all gone", {{}, 0, false, true, false, false}, State({})},
		{"copied filters with a selection",
		 {{audio}, 0, false, true, false, true},
		 State({&S::copySource, &S::order, &S::pasteFilters})},
		{"copied filters without a selection", {{}, 0, false, true, false, true}, State({})},
	};
	// EXPECT_EQ lets the loop run on after a mismatch, and c.what names the row that failed.
	for (const EditMenuCase &c : cases)
		EXPECT_EQ(DecideEditMenu(c.facts), c.state) << c.what;
}
