// The properties view: reloading and rebuilding rows, the change path with its live and settled
// updates, deferred lists, the target's death, focus and scroll restoration and label rules.
#include "common/locale-string.hpp"
#include "common/small-labels.hpp"
#include "frontend/dialogs/vuk-properties-view-fixture.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <nlohmann/json.hpp>

namespace {

// A missing key gives -1, so a snapshot taken before the key was ever set differs from one that
// holds 0. The tests write only positive numbers, so the mark cannot clash with a real value.
int json_int(const std::string &json, const char *key)
{
	const nlohmann::json parsed = nlohmann::json::parse(json);
	return parsed.contains(key) ? parsed[key].get<int>() : -1;
}

// The range of 0 to 100 holds every number the tests enter in this row, the highest being 60, so
// the spin box has no reason to clamp one and blur a comparison.
void add_counter(vuk_properties *props)
{
	vuk_properties_add_int_slider(props, "n", "Number", 0, 100, 1);
}

// Builds the view by hand because Open runs the queued reload itself, which would hide the state
// before it.
TEST_F(PropertiesViewTest, ShowsRowsOnlyAfterTheQueuedReload)
{
	view = std::make_unique<VUKPropertiesView>(
		settings, reinterpret_cast<vuk_object *>(target),
		[](void *) {
			vuk_properties *props = vuk_properties_create();
			add_counter(props);
			return props;
		},
		nullptr, nullptr);
	// The constructor only queues the reload, so the scroll area has no content widget until
	// RunQueued delivers the call.
	EXPECT_EQ(view->widget(), nullptr);
	EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
	RunQueued();
	ASSERT_NE(Content(), nullptr);
	EXPECT_EQ(Content()->objectName(), "PropertiesContainer");
	EXPECT_NE(Find<QSpinBox>(), nullptr);
	EXPECT_EQ(view->Controllers().size(), 1u);
}

TEST_F(PropertiesViewTest, BurstOfEditsUpdatesLiveEachTimeAndSettlesOnce)
{
	// Set before the view opens, so that the first snapshot of the burst has a known value to
	// report.
	vuk_data_set_int(settings, "n", 7);
	Open(add_counter);
	auto *spin = Find<QSpinBox>();
	// The values 11 to 60 make 50 edits, each a real change, since a spin box emits nothing when
	// its value stays the same. No events run inside the loop, so the settle timer cannot fire
	// between two edits.
	for (int value = 11; value <= 60; ++value)
		spin->setValue(value);

	// The settings and the live function are served inside the edit itself; only the deferred
	// function waits for the timer.
	EXPECT_EQ(vuk_data_get_int(settings, "n"), 60);
	ASSERT_EQ(live.size(), 50u);
	EXPECT_EQ(json_int(live.front(), "n"), 11);
	EXPECT_EQ(changed, 50);
	QTimer *timer = view->Controllers().front()->SettleTimer();
	ASSERT_NE(timer, nullptr);
	EXPECT_TRUE(timer->isActive());
	EXPECT_EQ(timer->interval(), WidgetInfo::settle_interval_ms);
	// Still empty because the timer needs the event loop, which has not run since the first edit.
	EXPECT_TRUE(deferred.empty());

	WaitForDeferred(1);
	ASSERT_EQ(deferred.size(), 1u);
	EXPECT_TRUE(deferred[0].hadObject);
	// The snapshot dates from before the first edit of the burst, hence 7 and not 59, the value
	// before the last one.
	EXPECT_EQ(json_int(*deferred[0].before, "n"), 7);
	EXPECT_EQ(json_int(deferred[0].after, "n"), 60);
}

// The settings begin without the key, so the first snapshot reads as -1. The second burst must
// start from 5, where the first one ended, and not from the state at opening.
TEST_F(PropertiesViewTest, EachSettledBurstStartsFromTheSettingsJustBeforeIt)
{
	Open(add_counter);
	auto *spin = Find<QSpinBox>();
	spin->setValue(5);
	// Waiting here closes the first burst; without it the edit to 9 would join the same burst and
	// only one call would come.
	WaitForDeferred(1);
	spin->setValue(9);
	WaitForDeferred(2);
	ASSERT_EQ(deferred.size(), 2u);
	EXPECT_EQ(json_int(*deferred[0].before, "n"), -1);
	EXPECT_EQ(json_int(deferred[0].after, "n"), 5);
	EXPECT_EQ(json_int(*deferred[1].before, "n"), 5);
	EXPECT_EQ(json_int(deferred[1].after, "n"), 9);
}

// Neither way of ending a burst may lose its pending call. No events run after the edits, so each
// entry can only have been delivered directly by the refresh or by the destructor.
TEST_F(PropertiesViewTest, ClosingOrRefreshingDeliversTheRunningBurstAtOnce)
{
	Open(add_counter);
	Find<QSpinBox>()->setValue(3);
	view->RefreshProperties();
	ASSERT_EQ(deferred.size(), 1u);
	EXPECT_EQ(json_int(deferred[0].after, "n"), 3);

	// The spin box is looked up again because the refresh rebuilt the rows, so a pointer from
	// before it must not be used.
	Find<QSpinBox>()->setValue(4);
	// The callbacks write to members of the fixture, which outlive the view, so a call made during
	// its destruction can still be recorded.
	view.reset();
	ASSERT_EQ(deferred.size(), 2u);
	EXPECT_EQ(json_int(*deferred[1].before, "n"), 3);
	EXPECT_EQ(json_int(deferred[1].after, "n"), 4);
}

// With the flag set on the list, edits still reach the settings and emit Changed, but the owner
// hears nothing until ApplySettingsNow.
TEST_F(PropertiesViewTest, DeferUpdateListCallsNeitherFunctionUntilAppliedNow)
{
	Open([](vuk_properties *props) {
		vuk_properties_set_flags(props, VUK_PROPERTIES_DEFER_UPDATE);
		add_counter(props);
	});
	EXPECT_TRUE(view->UpdatesDeferred());
	Find<QSpinBox>()->setValue(12);
	// Ending the burst would deliver the deferred call for a list without the flag, so the empty
	// vectors below do not merely mean that the timer is still running.
	view->RefreshProperties(); // ends the burst
	EXPECT_EQ(vuk_data_get_int(settings, "n"), 12);
	EXPECT_EQ(changed, 1);
	EXPECT_TRUE(live.empty());
	EXPECT_TRUE(deferred.empty());

	view->ApplySettingsNow();
	ASSERT_EQ(deferred.size(), 1u);
	EXPECT_TRUE(deferred[0].hadObject);
	// This call belongs to no burst, so there is no earlier state to hand over and the fixture
	// records none.
	EXPECT_FALSE(deferred[0].before.has_value());
	EXPECT_EQ(json_int(deferred[0].after, "n"), 12);
}

// The deferred function is null here, so the live one gets the call. The queued reload has not run
// either, which shows that applying needs no rows.
TEST_F(PropertiesViewTest, ApplySettingsNowFallsBackToTheLiveFunction)
{
	view = std::make_unique<VUKPropertiesView>(
		settings, reinterpret_cast<vuk_object *>(target), [](void *) { return vuk_properties_create(); },
		nullptr,
		[this](void *object, vuk_data *now) {
			EXPECT_NE(object, nullptr);
			live.push_back(vuk_data_get_json(now));
		});
	view->ApplySettingsNow();
	EXPECT_EQ(live.size(), 1u);
}

// Once the source is gone, the view keeps its rows and goes on writing the settings, but calls
// neither update function, as they would be handed a dead object.
TEST_F(PropertiesViewTest, AfterTheTargetDiesEditsReachOnlyTheSettings)
{
	Open(add_counter);
	ReleaseTarget();
	view->ReloadProperties();
	// The one reload counted is that of Open; the request after the release does not call the
	// builder.
	EXPECT_EQ(reloads, 1); // the old list is kept
	ASSERT_NE(Find<QSpinBox>(), nullptr);
	Find<QSpinBox>()->setValue(20);
	EXPECT_EQ(vuk_data_get_int(settings, "n"), 20);
	EXPECT_EQ(changed, 1);
	// Closes the burst of the edit to 20, the moment at which a living target would have received
	// its deferred call.
	view->RefreshProperties();
	EXPECT_TRUE(live.empty());
	EXPECT_TRUE(deferred.empty());
}

// Returning true asks the view to rebuild its rows after the change.
bool rebuild_on_change(vuk_properties *, vuk_property *, vuk_data *)
{
	return true;
}

// The rebuild must wait until the signal has returned, since deleting the line edit while it is
// still emitting would leave its code running on a dead object.
TEST_F(PropertiesViewTest, ModifiedCallbackRebuildsAfterTheSignalAndFocusesTheEditedRow)
{
	Open([](vuk_properties *props) {
		vuk_properties_add_text(props, "first", "First", VUK_TEXT_DEFAULT);
		vuk_property *second = vuk_properties_add_text(props, "second", "Second", VUK_TEXT_DEFAULT);
		vuk_property_set_modified_callback(second, rebuild_on_change);
	});
	view->show();
	QApplication::setActiveWindow(view.get());
	const QList<QLineEdit *> edits = FindAll<QLineEdit>();
	ASSERT_EQ(edits.size(), 2);
	QLineEdit *second = edits[1];
	second->setText("x");
	// QLineEdit emits textEdited only for input by the user, not for setText, so the signal is
	// sent by hand to stand for typing.
	emit second->textEdited("x");
	// Open has already caused refreshes, so the test compares with the count at this point and not
	// with a fixed number.
	const int refreshedBefore = refreshed;
	EXPECT_EQ(Find<QLineEdit>(), edits[0]) << "rows rebuilt inside the signal";
	RunQueued();
	EXPECT_EQ(refreshed, refreshedBefore + 1);
	// The pointers in the earlier list belong to the old rows and may dangle by now, so the edits
	// are collected anew.
	const QList<QLineEdit *> rebuilt = FindAll<QLineEdit>();
	ASSERT_EQ(rebuilt.size(), 2);
	// Focus returns to the second row, the one that was edited, and not to the first.
	EXPECT_EQ(view->focusWidget(), rebuilt[1]);
}

TEST_F(PropertiesViewTest, ScrollPositionStaysInProportionAndZeroSpanStaysZero)
{
	Open([](vuk_properties *props) {
		// Forty rows cannot fit into a height of 200, which gives the vertical bar a range to
		// scroll.
		for (int i = 0; i < 40; ++i) {
			const std::string name = "row" + std::to_string(i);
			vuk_properties_add_text(props, name.c_str(), name.c_str(), VUK_TEXT_DEFAULT);
		}
	});
	view->resize(300, 200);
	view->show();
	RunQueued();
	// Refreshes once after showing, so that the range read below comes from rows built in a
	// visible view.
	view->RefreshProperties();
	QScrollBar *bar = view->verticalScrollBar();
	ASSERT_GT(bar->maximum(), 0);
	const int half = bar->maximum() / 2;
	bar->setValue(half);
	// Page step plus maximum is the full length that the bar covers. The position is scaled by new
	// over old length: with a span of 1000 growing to 1500, a position of 400 would become 600.
	// The long long type keeps the product from overflowing, and the division drops the fraction.
	const long long span = bar->pageStep() + bar->maximum();
	view->RefreshProperties();
	const long long newSpan = bar->pageStep() + bar->maximum();
	EXPECT_EQ(bar->value(), int(half * newSpan / span));
	EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

// The label depends on whether the list has properties, not on whether a row is shown: a list with
// one hidden property gives neither a label, nor a control, nor a controller.
TEST_F(PropertiesViewTest, EmptyListShowsTheNoPropertiesLabelButAllInvisibleDoesNot)
{
	Open([](vuk_properties *) {});
	ASSERT_EQ(FindAll<QLabel>().size(), 1);
	EXPECT_EQ(Find<QLabel>()->text(), LocaleString("Basic.PropertiesWindow.NoProperties"));

	// The reload function calls whatever builder holds at that time, so replacing it is enough to
	// give the next reload another list.
	builder = [](vuk_properties *props) {
		vuk_property *hidden = vuk_properties_add_int(props, "n", "Number", 0, 9, 1);
		vuk_property_set_visible(hidden, false);
	};
	view->ReloadProperties();
	EXPECT_TRUE(FindAll<QLabel>().isEmpty());
	EXPECT_TRUE(FindAll<QSpinBox>().isEmpty());
	EXPECT_TRUE(view->Controllers().empty());
}

// A refresh that comes before the queued reload finds no list yet and must cope with that. The
// reload then replaces the label with the real row.
TEST_F(PropertiesViewTest, RefreshBeforeTheFirstReloadShowsOnlyTheNoPropertiesLabel)
{
	view = std::make_unique<VUKPropertiesView>(
		settings, "fake_video",
		[](void *) {
			vuk_properties *props = vuk_properties_create();
			add_counter(props);
			return props;
		},
		170);
	view->SetGrowToContent(true);
	view->RefreshProperties();
	EXPECT_EQ(FindAll<QLabel>().size(), 1);
	RunQueued();
	EXPECT_NE(Find<QSpinBox>(), nullptr);
	// With growing switched on, the view takes its minimum height from the content, so the rows
	// fit without scrolling.
	EXPECT_EQ(view->minimumHeight(), Content()->minimumSizeHint().height());
}

TEST_F(PropertiesViewTest, TypeFormAppliesTheSettingsToTheNewList)
{
	// Static so that the callback, a lambda without captures, can reach it. It is set to 0 on each
	// run because a static keeps its value when the test is repeated in one process.
	static int applied;
	applied = 0;
	view = std::make_unique<VUKPropertiesView>(
		settings, "fake_video",
		[](void *type) {
			// A view made for a type has no object, so the reload function receives the type's id
			// instead.
			EXPECT_STREQ(static_cast<const char *>(type), "fake_video");
			vuk_properties *props = vuk_properties_create();
			vuk_property *counter = vuk_properties_add_int(props, "n", "Number", 0, 9, 1);
			vuk_property_set_modified_callback(counter, [](vuk_properties *, vuk_property *, vuk_data *) {
				++applied;
				return false;
			});
			return props;
		},
		0);
	RunQueued();
	// The first call comes from the reload, before any edit: applying the settings to the new list
	// runs the modified callbacks. The edit below adds the second.
	EXPECT_EQ(applied, 1);
	Find<QSpinBox>()->setValue(4);
	EXPECT_EQ(applied, 2);
	EXPECT_EQ(vuk_data_get_int(settings, "n"), 4);
}

TEST_F(PropertiesViewTest, LabelsFollowTheMinimumWidthAndTheEnabledState)
{
	view = std::make_unique<VUKPropertiesView>(
		settings, "fake_video",
		[](void *) {
			vuk_properties *props = vuk_properties_create();
			vuk_properties_add_int(props, "n", "Number", 0, 9, 1);
			vuk_property *text = vuk_properties_add_text(props, "t", "Text", VUK_TEXT_DEFAULT);
			vuk_property_set_enabled(text, false);
			return props;
		},
		170);
	RunQueued();
	const QList<QLabel *> labels = FindAll<QLabel>();
	ASSERT_EQ(labels.size(), 2);
	for (QLabel *label : labels) {
		// The width is a lower bound, as a longer text may need more room.
		EXPECT_GE(label->minimumWidth(), 170) << label->text().toStdString();
		EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter) << label->text().toStdString();
	}
	// The labels come in row order, so the first belongs to the enabled number and the second to
	// the disabled text.
	EXPECT_TRUE(labels[0]->isEnabled());
	EXPECT_FALSE(labels[1]->isEnabled());
	EXPECT_FALSE(Find<QLineEdit>()->isEnabled());
}

TEST_F(PropertiesViewTest, LongDescriptionPutsAHelpIconBesideTheLabel)
{
	Open([](vuk_properties *props) {
		vuk_property *text = vuk_properties_add_text(props, "t", "Text", VUK_TEXT_DEFAULT);
		vuk_property_set_long_description(text, "What the text does");
	});
	QLayoutItem *left = Form()->itemAt(0, QFormLayout::LabelRole);
	ASSERT_NE(left, nullptr);
	// With a long description the label's place in the form is taken by a container that holds the
	// label and, after it, the icon. Both the container and the icon carry the tooltip.
	QWidget *cell = left->widget();
	ASSERT_NE(cell, nullptr);
	EXPECT_EQ(cell->toolTip(), "What the text does");
	auto *icon = cell->findChild<IconLabel *>();
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->toolTip(), "What the text does");
	EXPECT_EQ(icon->iconSize(), 16);
	EXPECT_FALSE(icon->pixmap().isNull()) << "the help icon resource is missing";
	auto *label = qobject_cast<QLabel *>(cell->layout()->itemAt(0)->widget());
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), "Text");
	EXPECT_EQ(cell->layout()->itemAt(1)->widget(), icon);
}

TEST_F(PropertiesViewTest, ResizeSignalsAndLimitsTheContentWidth)
{
	Open(add_counter);
	int resized = 0;
	QObject::connect(view.get(), &VUKPropertiesView::PropertiesResized, [&] { ++resized; });
	view->resize(321, 200);
	view->show();
	// Qt holds back the resize event of a hidden widget until it is shown, so the count is read
	// after show. Showing may cause further resizes, hence a lower bound.
	EXPECT_GE(resized, 1);
	EXPECT_EQ(Content()->maximumWidth(), 321);
}

} // namespace

namespace {

// Every kind of row, each property disabled: no control of the view takes input, except the
// editable list's tool buttons, which act on a list that is disabled itself.
TEST_F(PropertiesViewTest, DisabledPropertiesDisableEveryControlOfTheirRow)
{
	Open([](vuk_properties *props) {
		vuk_properties_add_bool(props, "b", "B");
		vuk_properties_add_int_slider(props, "i", "I", 0, 9, 1);
		vuk_properties_add_float(props, "f", "F", 0, 9, 1);
		vuk_properties_add_text(props, "t", "T", VUK_TEXT_DEFAULT);
		vuk_properties_add_text(props, "m", "M", VUK_TEXT_MULTILINE);
		vuk_properties_add_path(props, "p", "P", VUK_PATH_FILE, "", "");
		vuk_property *list = vuk_properties_add_list(props, "l", "L", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
		vuk_property_list_add_int(list, "one", 1);
		vuk_properties_add_color(props, "c", "C");
		vuk_properties_add_button(props, "go", "Go", nullptr);
		vuk_properties_add_font(props, "font", "Font");
		vuk_properties_add_editable_list(props, "e", "E", VUK_EDITABLE_LIST_TYPE_STRINGS, "", "");
		vuk_properties_add_frame_rate(props, "fr", "Fr");
		// Runs after all rows were added, so it reaches each property whatever its kind.
		for (vuk_property *p = vuk_properties_first(props); p; vuk_property_next(&p))
			vuk_property_set_enabled(p, false);
	});
	// Matches the only entry of the list. The rows exist already, so the refresh is needed to
	// rebuild them with this value.
	vuk_data_set_int(settings, "l", 1);
	view->RefreshProperties();
	const QList<QWidget *> controls = FindAll<QWidget>();
	int checked = 0;
	for (QWidget *control : controls) {
		const bool takesInput =
			qobject_cast<QAbstractButton *>(control) || qobject_cast<QAbstractSpinBox *>(control) ||
			qobject_cast<QComboBox *>(control) || qobject_cast<QLineEdit *>(control) ||
			qobject_cast<QAbstractScrollArea *>(control) || qobject_cast<QSlider *>(control);
		if (!takesInput || control->parentWidget() == nullptr)
			continue;
		// Skips parts that do not stand for a property: scroll bars, the inner widgets of a combo
		// box, and the tool buttons named above.
		if (qobject_cast<QScrollBar *>(control) || qobject_cast<QComboBox *>(control->parentWidget()) ||
		    control->property("class").toString().startsWith("btn-tool"))
			continue;
		++checked;
		EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
	}
	// Guards the loop itself: if the filters skipped everything, no expectation would run and the
	// test would pass without having checked a control.
	EXPECT_GE(checked, 20);
	for (QLabel *label : FindAll<QLabel>()) {
		// Labels deeper down are parts of a control; only those directly in the content are row
		// labels.
		if (label->parentWidget() != Content())
			continue;
		EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
	}
}

// The signal alone is sent: no setting changed, so the live function must stay silent.
TEST_F(PropertiesViewTest, SignalChangedEmitsChanged)
{
	Open(add_counter);
	view->SignalChanged();
	EXPECT_EQ(changed, 1);
	EXPECT_TRUE(live.empty());
}

} // namespace
