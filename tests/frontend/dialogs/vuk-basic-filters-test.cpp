// The filters window: its layout by the source's media, the two lists that separate effect from
// audio and asynchronous filters and follow the core's chain, the properties pane, the add menu and
// the window's life with its source.
#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "vuk-basic-filters-fixture.hpp"

#include <QAction>
#include <QPushButton>
#include <QSplitterHandle>

#include <memory>

namespace {

using FiltersWindow = FiltersWindowTest;

// Texts come back in menu order, so comparing them with a list checks the sorting as well as the
// content.
QStringList menu_texts(QMenu *menu)
{
	QStringList texts;
	for (QAction *action : menu->actions())
		texts << action->text();
	return texts;
}

} // namespace

TEST_F(FiltersWindow, TheLayoutFollowsTheSourcesMedia)
{
	struct LayoutCase {
		const char *type;
		bool asyncShown;
		bool effectShown;
		// A locale key, not the shown text; the check below translates it before comparing.
		const char *asyncLabel;
		bool previewShown;
		int topMargin;
	};
	// Each row is one combination of media. The audio-only row is the one without an effect list
	// and preview, and the one with a top margin of 13 instead of 0.
	const LayoutCase cases[] = {
		{"filters_test_video", false, true, "Basic.Filters.AsyncFilters", true, 0},
		{"filters_test_audio", true, false, "Basic.Filters.AudioFilters", false, 13},
		{"filters_test_async_av", true, true, "Basic.Filters.AsyncFilters", true, 0},
		{"filters_test_async_video", true, true, "Basic.Filters.AsyncFilters", true, 0},
		{"filters_test_video_audio", true, true, "Basic.Filters.AudioFilters", true, 0},
	};
	for (const LayoutCase &c : cases) {
		// The type id doubles as the source's name, which is why the title check below can fill in
		// the type.
		vuk_source *source = AddSource(c.type, c.type);
		VUKBasicFilters &window = Open(source);
		Ui::VUKBasicFilters &form = Form();
		// isVisibleTo asks whether the widget would show if the window did, so the answer does not
		// depend on the window being on screen.
		EXPECT_EQ(form.asyncWidget->isVisibleTo(&window), c.asyncShown) << c.type;
		EXPECT_EQ(form.effectWidget->isVisibleTo(&window), c.effectShown) << c.type;
		// The separator needs a list on both sides: for the audio row true && false gives false,
		// so no line is expected.
		EXPECT_EQ(form.separatorLine->isVisibleTo(&window), c.asyncShown && c.effectShown) << c.type;
		EXPECT_EQ(form.asyncLabel->text(), LocaleString(c.asyncLabel)) << c.type;
		EXPECT_EQ(form.preview->isVisibleTo(&window), c.previewShown) << c.type;
		EXPECT_EQ(VUKBasicFiltersTestAccess::TopMargin(window), c.topMargin) << c.type;
		EXPECT_FALSE(form.propertiesFrame->isVisibleTo(&window)) << "no filter, no properties";
		EXPECT_EQ(window.windowTitle(), LocaleString("Basic.Filters.Title").arg(c.type));
	}
}

// Four filters are attached with the two kinds interleaved. Each list must pick out its own and
// keep the order of attachment: sharpen, gain, deinterlace, blur becomes gain, deinterlace on one
// side and sharpen, blur on the other.
TEST_F(FiltersWindow, TheTwoListsSeparateEffectFromAudioAndAsynchronousFilters)
{
	vuk_source *source = AddSource("filters_test_async_av", "Camera");
	AttachFilter(source, "filters_test_sharpen", "Sharpen 1");
	AttachFilter(source, "filters_test_gain", "Gain 1");
	AttachFilter(source, "filters_test_deinterlace", "Deinterlace 1");
	AttachFilter(source, "filters_test_blur", "Blur 1");
	Open(source);
	EXPECT_EQ(RowNames(Form().asyncFilters), (std::vector<std::string>{"Gain 1", "Deinterlace 1"}));
	EXPECT_EQ(RowNames(Form().effectFilters), (std::vector<std::string>{"Sharpen 1", "Blur 1"}));
	EXPECT_EQ(Form().asyncFilters->currentRow(), 0) << "the async list's first row is selected";
	// Row -1 means no current row: the window starts with a selection in one list only, so the
	// properties pane has a single filter to show.
	EXPECT_EQ(Form().effectFilters->currentRow(), -1);
	EXPECT_TRUE(Form().propertiesFrame->isVisibleTo(main->filters));
	VUKPropertiesView *view = VUKBasicFiltersTestAccess::PropertiesView(*main->filters);
	ASSERT_NE(view, nullptr);
	// The lookup hands out a reference that has to be released, here once the view has been
	// compared with the filter.
	vuk_source *gain = vuk_source_get_filter_by_name(source, "Gain 1");
	EXPECT_TRUE(view->ShowsObject(reinterpret_cast<vuk_object *>(gain)));
	vuk_source_release(gain);

	QListWidgetItem *item = Form().asyncFilters->item(0);
	// The item's own text stays empty because the widget set on the row draws the name; text in
	// both places would be painted twice.
	EXPECT_TRUE(item->flags().testFlag(Qt::ItemIsEditable));
	EXPECT_EQ(item->text(), "") << "the row widget shows the name";
	EXPECT_NE(Form().asyncFilters->itemWidget(item), nullptr);
}

// With the asynchronous list hidden for this source, the starting selection falls to the effect
// list instead.
TEST_F(FiltersWindow, AVideoOnlySourceStartsOnItsFirstEffectFilter)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "Sharpen");
	AttachFilter(source, "filters_test_blur", "Blur");
	Open(source);
	EXPECT_EQ(Form().effectFilters->currentRow(), 0);
	EXPECT_FALSE(VUKBasicFiltersTestAccess::AsyncListActive(*main->filters));
}

TEST_F(FiltersWindow, SelectingTheSameFilterAgainKeepsItsPropertiesView)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "Sharpen");
	AttachFilter(source, "filters_test_blur", "Blur");
	Open(source);
	// A QPointer turns null when the view is deleted, so it can tell a view that was kept from one
	// that was replaced.
	QPointer<VUKPropertiesView> first = VUKBasicFiltersTestAccess::PropertiesView(*main->filters);
	ASSERT_TRUE(first);
	// Gaining the focus reports the current row again without changing it; the same view must
	// survive, as a rebuilt one would have another address.
	QMetaObject::invokeMethod(main->filters, "on_effectFilters_GotFocus");
	EXPECT_EQ(VUKBasicFiltersTestAccess::PropertiesView(*main->filters), first.data());

	Form().effectFilters->setCurrentRow(1);
	// Views are dropped by deferred deletion, and no event loop runs here, so those events are
	// delivered by hand before the pointer is checked.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(first) << "another filter gets a view of its own";
	EXPECT_NE(VUKBasicFiltersTestAccess::PropertiesView(*main->filters), nullptr);
}

// All changes here are made on the source, not through the window, so the rows can only be right
// if the window hears of them from the core.
TEST_F(FiltersWindow, TheListsFollowFiltersAddedRemovedAndReorderedElsewhere)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "A");
	AttachFilter(source, "filters_test_sharpen", "B");
	Open(source);
	QListWidget *effects = Form().effectFilters;

	vuk_source *c = AttachFilter(source, "filters_test_blur", "C");
	EXPECT_EQ(RowNames(effects), (std::vector<std::string>{"A", "B", "C"}));
	EXPECT_EQ(effects->currentRow(), 2) << "an added filter becomes current";

	// C moves from row 2 to row 1, turning A, B, C into A, C, B. The selection has to move with
	// the filter and not stay on row 2.
	vuk_source_filter_set_order(source, c, VUK_ORDER_MOVE_UP);
	EXPECT_EQ(RowNames(effects), ChainNames(source));
	EXPECT_EQ(RowNames(effects), (std::vector<std::string>{"A", "C", "B"}));
	EXPECT_EQ(effects->currentRow(), 1) << "the moved current row stays current";

	vuk_source *b = vuk_source_get_filter_by_name(source, "B");
	vuk_source_filter_remove(source, b);
	vuk_source_release(b);
	EXPECT_EQ(RowNames(effects), (std::vector<std::string>{"A", "C"}));
}

// The expected order puts "Sharpen" before "blur": the sort is case-sensitive, with capitals ahead
// of small letters. A sort that ignored case would swap them.
TEST_F(FiltersWindow, TheAddMenuOffersTheTypesTheListCanTakeSortedByName)
{
	struct MenuCase {
		const char *type;
		// Picks the list the menu is built for: true for audio and asynchronous filters, false for
		// effects.
		bool async;
		QStringList offered;
	};
	const MenuCase cases[] = {
		{"filters_test_video", false, {"Sharpen", "blur"}},
		{"filters_test_audio", true, {"Gain"}},
		{"filters_test_async_av", true, {"Deinterlace", "Gain"}},
		{"filters_test_async_video", true, {"Deinterlace"}},
		{"filters_test_video_audio", true, {"Gain"}},
	};
	for (const MenuCase &c : cases) {
		vuk_source *source = AddSource(c.type, c.type);
		VUKBasicFilters &window = Open(source);
		// The caller owns the menu, so the unique_ptr deletes it at the end of each pass.
		std::unique_ptr<QMenu> menu(VUKBasicFiltersTestAccess::BuildAddFilterMenu(window, c.async));
		ASSERT_NE(menu, nullptr) << c.type;
		EXPECT_EQ(menu->title(), LocaleString("Add"));
		EXPECT_EQ(menu_texts(menu.get()), c.offered) << c.type;
		// The action's data carries the type id, which is what gets created later; "filters_test_"
		// is 13 characters long.
		EXPECT_EQ(menu->actions().front()->data().toString().left(13), "filters_test_");
	}
	vuk_source *video = AddSource("filters_test_video", "Only video");
	// When no type fits, this builder returns null rather than an empty menu, so a caller has to
	// check before using it.
	std::unique_ptr<QMenu> none(VUKBasicFiltersTestAccess::BuildAddFilterMenu(Open(video), true));
	EXPECT_EQ(none, nullptr) << "no audio or async type fits a synchronous video source";
}

// Unlike the add-filter menu, the button's menu is never null in these two cases: with nothing to
// offer it holds a single disabled entry saying so.
TEST_F(FiltersWindow, TheAddButtonSaysSoWhenNoTypeFitsAndOffersTheTypesOtherwise)
{
	vuk_source *video = AddSource("filters_test_video", "Only video");
	VUKBasicFilters &window = Open(video);
	std::unique_ptr<QMenu> none(VUKBasicFiltersTestAccess::BuildAddButtonMenu(window, true));
	ASSERT_NE(none, nullptr);
	ASSERT_EQ(none->actions().size(), 1);
	EXPECT_EQ(none->actions().front()->text(), LocaleString("Basic.Filters.NoneAvailable"));
	EXPECT_FALSE(none->actions().front()->isEnabled());
	// The comparison above would also hold if the lookup merely handed back its key, so this line
	// checks that a real text exists.
	EXPECT_FALSE(LocaleString("Basic.Filters.NoneAvailable").startsWith("Basic."));

	std::unique_ptr<QMenu> offered(VUKBasicFiltersTestAccess::BuildAddButtonMenu(window, false));
	ASSERT_NE(offered, nullptr);
	EXPECT_EQ(menu_texts(offered.get()), (QStringList{"Sharpen", "blur"}));
}

TEST_F(FiltersWindow, ChoosingATypeInTheAddMenuAddsAFilterOfIt)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	VUKBasicFilters &window = Open(source);
	std::unique_ptr<QMenu> menu(VUKBasicFiltersTestAccess::BuildAddFilterMenu(window, false));
	ASSERT_NE(menu, nullptr);
	// The answer is queued before the trigger, because the name prompt comes up while the action
	// is being handled.
	AnswerName("Soft");
	// The last entry is "blur", by the sorting of the menu. Its display name is offered as the
	// default, and the answer "Soft" replaces it.
	menu->actions().back()->trigger();
	ASSERT_EQ(dialogs->namePrompts.size(), 1u);
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "blur");
	EXPECT_EQ(ChainNames(source), std::vector<std::string>{"Soft"});
	EXPECT_EQ(RowNames(Form().effectFilters), std::vector<std::string>{"Soft"});
}

TEST_F(FiltersWindow, RenamingTheSourceRetitlesTheWindowAndRemovingItClosesIt)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	// Watches the window without owning it, since the window deletes itself on closing.
	QPointer<VUKBasicFilters> window = &Open(source);
	vuk_source_set_name(source, "Desktop");
	EXPECT_EQ(window->windowTitle(), LocaleString("Basic.Filters.Title").arg("Desktop"));
	vuk_source_remove(source);
	// Closing only schedules the deletion; without delivering it here the pointer would still be
	// set.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(window) << "closed and deleted";
}

TEST_F(FiltersWindow, TheMainWindowKeepsOneFiltersWindowAndOpensItForTheSourceGiven)
{
	vuk_source *first = AddSource("filters_test_video", "First");
	vuk_source *second = AddSource("filters_test_audio", "Second");
	QPointer<VUKBasicFilters> opened = &Open(first);
	EXPECT_EQ(opened->parentWidget(), main.get());
	EXPECT_TRUE(opened->isVisible());
	EXPECT_TRUE(opened->testAttribute(Qt::WA_DeleteOnClose));

	// The slot is called by name, so the type given to Q_ARG must match its parameter exactly.
	QMetaObject::invokeMethod(main.get(), "OpenFilters", Q_ARG(VUKSource, VUKSource(second)));
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(opened) << "the first window closed";
	ASSERT_TRUE(main->filters);
	EXPECT_EQ(main->filters->FilteredSource(), second);
}

TEST_F(FiltersWindow, TheWindowKeepsTheSourceShowingWhileItIsOpen)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	// The starting state is checked first, so that the later change can be put down to the window.
	EXPECT_FALSE(vuk_source_showing(source));
	Open(source);
	EXPECT_TRUE(vuk_source_showing(source));
	main->filters->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(main->filters);
	EXPECT_FALSE(vuk_source_showing(source));
}

TEST_F(FiltersWindow, ShortcutsDoNothingWhileNeitherListHasTheFocus)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "A");
	AttachFilter(source, "filters_test_sharpen", "B");
	Open(source);
	// Gives the actions a row to work on; with no current row they would have nothing to do
	// whatever the focus.
	Form().effectFilters->setCurrentRow(1);
	// trigger() runs the action directly, past Qt's own shortcut handling, so the focus check has
	// to sit in the handlers.
	Form().actionMoveUp->trigger();
	Form().actionMoveDown->trigger();
	Form().actionRemoveFilter->trigger();
	Form().actionRenameFilter->trigger();
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"A", "B"}));
	// No message box means that removal did not even get as far as asking.
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_FALSE(VUKBasicFiltersTestAccess::RenameActive(*main->filters));
}

TEST_F(FiltersWindow, TheScenesFiltersEntryOpensTheWindowOnTheCurrentScene)
{
	vuk_scene *scene = AddSceneRow(*main, "Stage");
	// The menu entry takes no source of its own, so the current scene has to be set before it is
	// triggered.
	main->SetCurrentScene(VUKSource(vuk_scene_get_source(scene)), true);
	QMetaObject::invokeMethod(main.get(), "on_actionSceneFilters_triggered");
	ASSERT_TRUE(main->filters);
	EXPECT_EQ(main->filters->FilteredSource(), vuk_scene_get_source(scene));
	EXPECT_EQ(main->filters->windowTitle(), LocaleString("Basic.Filters.Title").arg("Stage"));
	// Released last, because the checks above still read the scene's source.
	vuk_scene_release(scene);
}
