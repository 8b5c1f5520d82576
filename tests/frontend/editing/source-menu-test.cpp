// The sources list's and the preview's context menu: which entries a source's kind gets, and the
// render options and colour presets it offers.
#include "editing-fixture.hpp"

#include "dialogs/color-select.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills the context menu for a chosen row, finds entries by their shown text and triggers them,
// then compares the item, the source and the undo stack with what the entry promises. The menu is
// never opened on screen: FillSourceContextMenu writes into a QMenu the test owns, and the tests
// read its actions. An item has to be in the sources list before its row can be asked for, which
// is why the helper refills and selects first. A menu shows the state at the time it was built, so
// tests build a new one to see a changed tick.
class SourceMenu : public EditingTest {
      protected:
	void SetUp() override
	{
		EditingTest::SetUp();
		// Two extra kinds, each adding one flag that decides an entry: asynchronous video brings
		// deinterlacing, and interaction brings Interact.
		CoreSources::Register("menu_async", VUK_SOURCE_ASYNC_VIDEO);
		CoreSources::Register("menu_interactive", VUK_SOURCE_VIDEO | VUK_SOURCE_INTERACTION);
	}

	int RowOf(vuk_sceneitem *item) const { return window->Form()->sources->GetModel()->RowOf(item); }

	// The menu for the item's row, the item made current and selected.
	std::unique_ptr<QMenu> MenuFor(vuk_sceneitem *item, bool preview = false)
	{
		// Has to come before RowOf, because it refills the list and a row number from before could
		// be stale or missing.
		SelectItems({item});
		auto menu = std::make_unique<QMenu>();
		window->FillSourceContextMenu(*menu, item ? RowOf(item) : -1, preview);
		return menu;
	}

	// Lists the top level only, where a submenu counts as one entry under its title. Separators
	// are left out, so positions are good for comparing order but not for indexing menu.actions().
	static QStringList Texts(const QMenu &menu)
	{
		QStringList texts;
		for (QAction *action : menu.actions())
			if (!action->isSeparator())
				texts.append(action->text());
		return texts;
	}

	// Needs the exact text and gives the first match, or null, so callers check before triggering.
	static QAction *Find(const QMenu &menu, const QString &text)
	{
		for (QAction *action : menu.actions())
			if (action->text() == text)
				return action;
		return nullptr;
	}

	// Null stands both for a missing entry and for one that has no submenu.
	static QMenu *Submenu(const QMenu &menu, const QString &text)
	{
		QAction *action = Find(menu, text);
		return action ? action->menu() : nullptr;
	}

	struct CheckedEntry {
		QString text;
		bool checked;
	};
	// Separators are kept here as "-", so an index matches the action's place in the menu.
	static std::vector<CheckedEntry> Entries(const QMenu &menu)
	{
		std::vector<CheckedEntry> entries;
		for (QAction *action : menu.actions())
			entries.push_back({action->isSeparator() ? QString("-") : action->text(), action->isChecked()});
		return entries;
	}
};

} // namespace

TEST_F(SourceMenu, EntriesFollowTheSourcesKind)
{
	struct KindCase {
		const char *type;
		QStringList present;
		QStringList absent;
	};
	// Each row names entries that must be there and entries that must not. The last two rows list
	// little more than what their flag changes.
	const KindCase cases[] = {
		{"fake_audio",
		 {"Set Color", "Hide in Mixer", "Copy Filters", "Paste Filters", "Filters", "Properties"},
		 {"Source Projector", "Screenshot (Source)", "Scale Filtering", "Blending Mode", "Blending Method",
		  "Deinterlacing", "Show Transition", "Hide Transition", "Resize output (canvas) to source size",
		  "Interact"}},
		{"editing_box",
		 {"Source Projector", "Screenshot (Source)", "Scale Filtering", "Blending Mode", "Blending Method",
		  "Show Transition", "Hide Transition", "Resize output (canvas) to source size", "Copy Filters",
		  "Set Color"},
		 {"Hide in Mixer", "Deinterlacing", "Interact"}},
		{"menu_async", {"Scale Filtering", "Deinterlacing"}, {"Interact"}},
		{"menu_interactive", {"Interact"}, {"Deinterlacing"}},
	};
	for (const KindCase &c : cases) {
		SCOPED_TRACE(c.type);
		vuk_sceneitem *item = vuk_scene_add(scene, AddSource(c.type, c.type));
		auto menu = MenuFor(item);
		const QStringList texts = Texts(*menu);
		for (const QString &text : c.present)
			EXPECT_TRUE(texts.contains(text)) << text.toStdString();
		for (const QString &text : c.absent)
			EXPECT_FALSE(texts.contains(text)) << text.toStdString();
		EXPECT_FALSE(texts.contains("Screenshot (Preview)"));
		// Takes the item out so the next case starts with an empty scene. The source itself lives
		// until teardown.
		vuk_sceneitem_remove(item);
	}
}

TEST_F(SourceMenu, ThePreviewsMenuHasItsSwitchesAndNoColourOrMixerEntries)
{
	// In the list's menu an audio source gets both "Set Color" and "Hide in Mixer", so their
	// absence here comes from the preview flag and not from the source's kind.
	vuk_sceneitem *item = vuk_scene_add(scene, AddSource("Sound", "fake_audio"));
	auto menu = MenuFor(item, true);
	const QStringList texts = Texts(*menu);
	EXPECT_TRUE(texts.contains("Enable Preview"));
	EXPECT_TRUE(texts.contains("Preview Projector"));
	EXPECT_TRUE(texts.contains("Screenshot (Preview)"));
	EXPECT_FALSE(texts.contains("Set Color"));
	EXPECT_FALSE(texts.contains("Hide in Mixer"));
}

TEST_F(SourceMenu, EmptySpaceOffersOnlyAddingAndPasting)
{
	// A source that exists but is in no scene, so the scene is still empty while the core is not.
	AddSource("Unused");
	auto menu = std::make_unique<QMenu>();
	window->FillSourceContextMenu(*menu, -1, false);
	QStringList texts = Texts(*menu);
	ASSERT_FALSE(texts.isEmpty());
	EXPECT_EQ(texts.first(), "Add Source");
	texts.removeFirst();
	// An exact comparison, so one more entry for empty space would fail. The paste texts are read
	// from the form's own actions.
	EXPECT_EQ(texts, (QStringList{window->Form()->actionPasteRef->text(), window->Form()->actionPasteDup->text()}));
}

TEST_F(SourceMenu, ChoosingAShowOrHideTransitionSetsItOnTheItem)
{
	vuk_source_info wipe = {};
	// The type is registered before the menu is built, since the transition submenus list the
	// types known at that time.
	wipe.id = "menu_wipe";
	wipe.type = VUK_SOURCE_TYPE_TRANSITION;
	wipe.output_flags = VUK_SOURCE_VIDEO;
	wipe.get_name = [](void *) { return "Wipe"; };
	wipe.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	wipe.destroy = [](void *) {};
	wipe.video_render = [](void *, gs_effect *) {};
	wipe.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	vuk_register_source(&wipe);

	vuk_sceneitem *item = vuk_scene_add(scene, AddSource("Picture"));
	// Both directions use the same item. In the second round "Wipe" must still be unticked under
	// "Hide Transition", which shows that the show choice did not carry over.
	for (const bool show : {true, false}) {
		SCOPED_TRACE(show ? "show" : "hide");
		auto menu = MenuFor(item);
		const QStringList texts = Texts(*menu);
		// After the render options, before the resize entry.
		const int at = texts.indexOf(show ? "Show Transition" : "Hide Transition");
		// indexOf gives -1 for a missing text, and -1 is greater than no index, so this also fails
		// when the transition entry is absent.
		ASSERT_GT(at, texts.indexOf("Blending Method"));
		EXPECT_LT(at, texts.indexOf("Resize output (canvas) to source size"));
		QMenu *transitions = Submenu(*menu, show ? "Show Transition" : "Hide Transition");
		ASSERT_NE(transitions, nullptr);
		QAction *entry = Find(*transitions, "Wipe");
		ASSERT_NE(entry, nullptr);
		EXPECT_FALSE(entry->isChecked());
		entry->trigger();
		vuk_source *chosen = vuk_sceneitem_get_transition(item, show);
		ASSERT_NE(chosen, nullptr);
		EXPECT_STREQ(vuk_source_get_id(chosen), "menu_wipe");
		// Ticks are set when the menu is built, so a new one is needed. It lives until the end of
		// the expression, long enough for isChecked().
		EXPECT_TRUE(Find(*Submenu(*MenuFor(item), show ? "Show Transition" : "Hide Transition"), "Wipe")
				    ->isChecked());
	}
	EXPECT_EQ(window->undoStack.UndoCount(), 2u);
	// The hide transition was chosen last, so one undo clears it and leaves the show transition in
	// place.
	window->undoStack.undo();
	EXPECT_EQ(vuk_sceneitem_get_transition(item, false), nullptr);
	EXPECT_NE(vuk_sceneitem_get_transition(item, true), nullptr);
}

TEST_F(SourceMenu, ItsSubmenusOutliveTheMenuUntilTheNextOneIsBuilt)
{
	vuk_sceneitem *item = vuk_scene_add(scene, AddSource("Picture"));
	// A QPointer turns null when its object is deleted, so these can be checked after the menu is
	// gone without touching freed memory.
	std::vector<QPointer<QMenu>> kept;
	{
		// This menu is destroyed at the end of the block. The submenus must survive that, so they
		// cannot be its children.
		auto menu = MenuFor(item);
		for (const char *title :
		     {"Source Projector", "Set Color", "Scale Filtering", "Blending Mode", "Blending Method"}) {
			kept.emplace_back(Submenu(*menu, title));
			EXPECT_TRUE(kept.back()) << title;
		}
	}
	for (const QPointer<QMenu> &menu : kept)
		EXPECT_TRUE(menu) << "kept after the menu closed";
	// Building the next menu is what deletes the kept submenus, so a pointer to one is good only
	// until then.
	auto next = MenuFor(item);
	for (const QPointer<QMenu> &menu : kept)
		EXPECT_FALSE(menu) << "deleted by the next build";
	EXPECT_NE(Submenu(*next, "Scale Filtering"), nullptr);
}

TEST_F(SourceMenu, ResizeToTheSourceNeedsAtLeast32PixelsEachWay)
{
	struct SizeCase {
		const char *type;
		TypeSize width;
		TypeSize height;
		bool enabled;
	};
	// 31 on either side disables the entry even when the other side is 100, and 32 by 32 enables
	// it, so the limit itself is included.
	const SizeCase cases[] = {
		{"menu_short", [](void *) -> uint32_t { return 100; }, [](void *) -> uint32_t { return 31; }, false},
		{"menu_narrow", [](void *) -> uint32_t { return 31; }, [](void *) -> uint32_t { return 100; }, false},
		{"menu_just_big", [](void *) -> uint32_t { return 32; }, [](void *) -> uint32_t { return 32; }, true},
	};
	for (const SizeCase &c : cases) {
		SCOPED_TRACE(c.type);
		// The size callbacks belong to the type and not to the instance, so each size needs a type
		// of its own.
		RegisterEditingType(
			c.type, [](void *) { return "Sized"; }, VUK_SOURCE_VIDEO, c.width, c.height);
		vuk_sceneitem *item = vuk_scene_add(scene, AddSource(c.type, c.type));
		auto menu = MenuFor(item);
		QAction *resize = Find(*menu, "Resize output (canvas) to source size");
		// The entry is there for a small source too, only disabled.
		ASSERT_NE(resize, nullptr);
		EXPECT_EQ(resize->isEnabled(), c.enabled);
		vuk_sceneitem_remove(item);
	}
}

TEST_F(SourceMenu, ScaleFiltersListBilinearBeforeBicubicAndStoreTheirValues)
{
	vuk_sceneitem *item = vuk_scene_add(scene, AddSource("Picture"));
	// Starts from a filter that is not the first entry, so the tick has to come from the item.
	vuk_sceneitem_set_scale_filter(item, VUK_SCALE_LANCZOS);
	auto menu = MenuFor(item);
	QMenu *filters = Submenu(*menu, "Scale Filtering");
	ASSERT_NE(filters, nullptr);
	const std::vector<CheckedEntry> entries = Entries(*filters);
	const QStringList expected = {"Disable", "Point", "Bilinear", "Bicubic", "Lanczos", "Area"};
	ASSERT_EQ(entries.size(), size_t(expected.size()));
	for (size_t i = 0; i < entries.size(); i++) {
		EXPECT_EQ(entries[i].text, expected[int(i)]);
		EXPECT_EQ(entries[i].checked, expected[int(i)] == "Lanczos") << i;
	}

	struct FilterCase {
		const char *text;
		vuk_scale_type stored;
	};
	// The steps go from Lanczos to Bilinear, Bicubic and Area, with one undo step each. The first
	// undo below gives Bicubic, two more give Lanczos, and one redo gives Bilinear.
	for (const FilterCase &c : {FilterCase{"Bilinear", VUK_SCALE_BILINEAR},
				    FilterCase{"Bicubic", VUK_SCALE_BICUBIC}, FilterCase{"Area", VUK_SCALE_AREA}}) {
		Find(*filters, c.text)->trigger();
		EXPECT_EQ(vuk_sceneitem_get_scale_filter(item), c.stored) << c.text;
	}
	ASSERT_EQ(window->undoStack.UndoCount(), 3u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Scale filter change on 'Picture' in 'Stage'");

	// Undo finds the item by its scene, also after another scene became current.
	vuk_scene *other = AddScene("Elsewhere");
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(other)), true);
	window->undoStack.undo();
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(item), VUK_SCALE_BICUBIC);
	window->undoStack.undo();
	window->undoStack.undo();
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(item), VUK_SCALE_LANCZOS);
	window->undoStack.redo();
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(item), VUK_SCALE_BILINEAR);
}

TEST_F(SourceMenu, BlendingChoicesAreWrittenToTheItemAndUndoneInsideAGroup)
{
	vuk_sceneitem *member = vuk_scene_add(scene, AddSource("Member"));
	vuk_sceneitem *members[] = {member};
	vuk_sceneitem *group = vuk_scene_insert_group(scene, "Group", members, 1);
	ASSERT_NE(group, nullptr);
	// Grouping puts the source into the group's own scene, so its item is looked up there and the
	// earlier pointer is not used again.
	vuk_sceneitem *grouped = vuk_scene_find_source(vuk_sceneitem_group_get_scene(group), "Member");
	ASSERT_NE(grouped, nullptr);
	SourceTree *list = window->Form()->sources;
	// The row exists only after a refill, since the group was made behind the list's back.
	list->GetModel()->SceneChanged();
	const int row = list->GetModel()->RowOf(grouped);
	ASSERT_GE(row, 0);
	list->selectionModel()->select(list->GetModel()->index(row), QItemSelectionModel::ClearAndSelect);
	list->setCurrentIndex(list->GetModel()->index(row));

	QMenu menu;
	window->FillSourceContextMenu(menu, row, false);
	QMenu *modes = Submenu(menu, "Blending Mode");
	QMenu *methods = Submenu(menu, "Blending Method");
	ASSERT_NE(modes, nullptr);
	ASSERT_NE(methods, nullptr);
	EXPECT_EQ(Texts(*modes),
		  (QStringList{"Normal", "Additive", "Subtract", "Screen", "Multiply", "Lighten", "Darken"}));
	EXPECT_EQ(Texts(*methods), (QStringList{"Default", "sRGB Off"}));

	Find(*modes, "Multiply")->trigger();
	Find(*methods, "sRGB Off")->trigger();
	EXPECT_EQ(vuk_sceneitem_get_blending_mode(grouped), VUK_BLEND_MULTIPLY);
	EXPECT_EQ(vuk_sceneitem_get_blending_method(grouped), VUK_BLEND_METHOD_SRGB_OFF);
	// The newest step comes first, so back() is the blending mode, chosen before the method. Its
	// name gives the group as the scene, because that is where the item lives.
	EXPECT_EQ(window->undoStack.UndoItems().back().name, "Blending mode change on 'Member' in 'Group'");

	window->undoStack.undo();
	window->undoStack.undo();
	EXPECT_EQ(vuk_sceneitem_get_blending_mode(grouped), VUK_BLEND_NORMAL);
	EXPECT_EQ(vuk_sceneitem_get_blending_method(grouped), VUK_BLEND_METHOD_DEFAULT);
}

TEST_F(SourceMenu, DeinterlacingIsWrittenToTheSourceWithItsFieldOrder)
{
	vuk_source *camera = AddSource("Camera", "menu_async");
	vuk_sceneitem *item = vuk_scene_add(scene, camera);
	auto menu = MenuFor(item);
	QMenu *deinterlacing = Submenu(*menu, "Deinterlacing");
	ASSERT_NE(deinterlacing, nullptr);
	const std::vector<CheckedEntry> entries = Entries(*deinterlacing);
	// The separator at index 9 parts two independent choices: the modes at 0 to 8 and the field
	// orders at 10 and 11. That is why two entries, 0 and 10, are ticked at the start.
	const QStringList expected = {"Disable",  "Discard", "Retro",           "Blend",
				      "Blend 2x", "Linear",  "Linear 2x",       "Yadif",
				      "Yadif 2x", "-",       "Top Field First", "Bottom Field First"};
	ASSERT_EQ(entries.size(), size_t(expected.size()));
	for (size_t i = 0; i < entries.size(); i++)
		EXPECT_EQ(entries[i].text, expected[int(i)]);
	EXPECT_TRUE(entries[0].checked);
	EXPECT_TRUE(entries[10].checked);

	Find(*deinterlacing, "Yadif 2x")->trigger();
	Find(*deinterlacing, "Retro")->trigger();
	Find(*deinterlacing, "Bottom Field First")->trigger();
	// "Retro" is the shown name of the mode stored as DISCARD_2X.
	EXPECT_EQ(vuk_source_get_deinterlace_mode(camera), VUK_DEINTERLACE_MODE_DISCARD_2X);
	EXPECT_EQ(vuk_source_get_deinterlace_field_order(camera), VUK_DEINTERLACE_FIELD_ORDER_BOTTOM);
	// The step names no scene, because deinterlacing is kept on the source and not on one of its
	// items.
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Deinterlacing field order change on 'Camera'");

	// Three choices were made. Two undos take back the field order and then "Retro", which leaves
	// "Yadif 2x" from the first.
	window->undoStack.undo();
	window->undoStack.undo();
	EXPECT_EQ(vuk_source_get_deinterlace_field_order(camera), VUK_DEINTERLACE_FIELD_ORDER_TOP);
	EXPECT_EQ(vuk_source_get_deinterlace_mode(camera), VUK_DEINTERLACE_MODE_YADIF_2X);
}

TEST_F(SourceMenu, TheColourMenuShowsTheItemsPreset)
{
	struct PresetCase {
		long long preset;
		bool clearChecked;
		bool customChecked;
		int framedButton; // 0 for none
	};
	// Preset 0 ticks Clear and 1 ticks Custom Color. From 2 on, the framed button is the preset
	// less one: 2 frames button 1 and 9 frames button 8.
	const PresetCase cases[] = {
		{0, true, false, 0}, {1, false, true, 0}, {2, false, false, 1}, {9, false, false, 8}};
	for (const PresetCase &c : cases) {
		SCOPED_TRACE(c.preset);
		vuk_sceneitem *item = vuk_scene_add(scene, AddSource("Tinted"));
		VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
		// Written before the menu is built, because the ticks and the frame are taken from the
		// item's private settings at that point.
		vuk_data_set_int(settings, "color-preset", c.preset);
		auto menu = MenuFor(item);
		QMenu *colours = Submenu(*menu, "Set Color");
		ASSERT_NE(colours, nullptr);
		EXPECT_TRUE(colours->styleSheet().contains("*[bgColor=\"3\"]{background-color:rgba(68,255,68,33%);}"));
		QAction *clear = Find(*colours, "Clear");
		QAction *custom = Find(*colours, "Custom Color");
		ASSERT_NE(clear, nullptr);
		ASSERT_NE(custom, nullptr);
		EXPECT_EQ(clear->isChecked(), c.clearChecked);
		EXPECT_EQ(custom->isChecked(), c.customChecked);
		EXPECT_EQ(clear->property("bgColor").toInt(), 0);
		EXPECT_EQ(custom->property("bgColor").toInt(), 1);
		// The colour buttons are a widget inside the last action. Each cast gives null on another
		// type, so a changed layout fails here and not further down.
		auto *widgetAction = qobject_cast<QWidgetAction *>(colours->actions().last());
		ASSERT_NE(widgetAction, nullptr);
		auto *select = qobject_cast<ColorSelect *>(widgetAction->defaultWidget());
		ASSERT_NE(select, nullptr);
		for (int n = 1; n <= 8; n++) {
			auto *button = select->findChild<QPushButton *>(QString("preset%1").arg(n));
			ASSERT_NE(button, nullptr);
			EXPECT_EQ(button->property("bgColor").toInt(), n);
			// Compares two truths, so the right button must have the frame and the other seven
			// must not. With 0 no n matches, and no button may be framed.
			EXPECT_EQ(button->styleSheet() == "border: 2px solid black", n == c.framedButton) << n;
		}
		vuk_sceneitem_remove(item);
	}
}

TEST_F(SourceMenu, HideInMixerFlipsTheSettingAndTellsTheMixer)
{
	vuk_source *sound = AddSource("Sound", "fake_audio");
	vuk_sceneitem *item = vuk_scene_add(scene, sound);
	QStringList told;
	// The connection ends when this object goes. It is declared after the list, so it is destroyed
	// first, and the window, which outlives the test body, cannot write to a dead list.
	QObject listener;
	QObject::connect(window.get(), &VUKBasic::mixerStatusChanged, &listener,
			 [&](const QString &uuid) { told.append(uuid); });
	// The first click hides and the second shows again. Before each click the tick has to show the
	// opposite of the value the click will store.
	for (bool expected : {true, false}) {
		auto menu = MenuFor(item);
		QAction *hide = Find(*menu, "Hide in Mixer");
		ASSERT_NE(hide, nullptr);
		EXPECT_EQ(hide->isChecked(), !expected);
		hide->trigger();
		VUKDataAutoRelease settings = vuk_source_get_private_settings(sound);
		EXPECT_EQ(vuk_data_get_bool(settings, "mixer_hidden"), expected);
	}
	// One signal for each click, in both directions, carrying the source's uuid.
	EXPECT_EQ(told, (QStringList{vuk_source_get_uuid(sound), vuk_source_get_uuid(sound)}));
}
