// The properties view's rows for bools, numbers, texts, paths, buttons and groups: the widgets
// each kind and flag makes and the exact values edits write.
#include "common/double-slider.hpp"
#include "common/locale-string.hpp"
#include "common/small-labels.hpp"
#include "common/spin-boxes.hpp"
#include "common/text-widgets.hpp"
#include "frontend/dialogs/vuk-properties-view-fixture.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test fills the settings, lets Open build a view from the properties its callback adds, and
// finds the resulting widgets by type. It then edits a widget and reads the settings back, so both
// directions between value and widget are covered. The fixture's changed counter tells how often
// an edit was notified, and refreshed tells how often the view was rebuilt. Loops call Open again
// for each case on the same settings, so a case sets the values it depends on first.
class PropertyRowsBasic : public PropertiesViewTest {};

TEST_F(PropertyRowsBasic, CheckBoxShowsAndStoresTheBool)
{
	vuk_data_set_bool(settings, "on", true);
	Open([](vuk_properties *props) { vuk_properties_add_bool(props, "on", "Switch"); });
	auto *check = Find<QCheckBox>();
	ASSERT_NE(check, nullptr);
	EXPECT_EQ(check->text(), "Switch");
	EXPECT_EQ(check->checkState(), Qt::Checked);
	EXPECT_TRUE(LabelTexts().isEmpty()) << "the check box carries the description";
	check->setCheckState(Qt::Unchecked);
	EXPECT_FALSE(vuk_data_get_bool(settings, "on"));
	// A missing bool also reads as false, so this check is what proves that the unticked state was
	// written.
	EXPECT_TRUE(vuk_data_has_user_value(settings, "on"));
	EXPECT_EQ(changed, 1);
}

TEST_F(PropertyRowsBasic, CheckBoxWithLongDescriptionHasItsOwnHelpIcon)
{
	Open([](vuk_properties *props) {
		vuk_property *flag = vuk_properties_add_bool(props, "on", "Switch");
		vuk_property_set_long_description(flag, "Turns it on");
	});
	auto *icon = Find<IconLabel>();
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->toolTip(), "Turns it on");
	EXPECT_EQ(Find<QCheckBox>()->toolTip(), "Turns it on");
	// Exactly one icon: the check box row brings its own, and no second one may come from a label.
	EXPECT_EQ(FindAll<IconLabel>().size(), 1);
}

TEST_F(PropertyRowsBasic, IntSliderAndSpinBoxFollowEachOtherAndStoreOncePerStep)
{
	vuk_data_set_int(settings, "n", 30);
	Open([](vuk_properties *props) {
		// The range starts below zero, so the slider has to work with negative positions as well.
		vuk_property *n = vuk_properties_add_int_slider(props, "n", "Number", -10, 90, 5);
		vuk_property_int_set_suffix(n, " px");
	});
	auto *spin = Find<SpinBoxIgnoreScroll>();
	auto *slider = Find<SliderIgnoreScroll>();
	ASSERT_NE(spin, nullptr);
	ASSERT_NE(slider, nullptr);
	EXPECT_EQ(spin->minimum(), -10);
	EXPECT_EQ(spin->maximum(), 90);
	EXPECT_EQ(spin->singleStep(), 5);
	EXPECT_EQ(spin->suffix(), " px");
	EXPECT_EQ(spin->value(), 30);
	EXPECT_EQ(slider->value(), 30);
	EXPECT_EQ(slider->pageStep(), 5);
	EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
	EXPECT_EQ(LabelTexts(), QStringList{"Number"});

	// 42 is not a whole number of steps from -10. The step size applies to stepping only, and a
	// value set directly is stored as it is.
	slider->setValue(42);
	EXPECT_EQ(spin->value(), 42);
	EXPECT_EQ(vuk_data_get_int(settings, "n"), 42);
	spin->setValue(-3);
	EXPECT_EQ(slider->value(), -3);
	EXPECT_EQ(vuk_data_get_int(settings, "n"), -3);
	// Each edit moves two widgets, yet it is counted once: the widget that merely follows must not
	// notify a second time.
	EXPECT_EQ(changed, 2);
}

TEST_F(PropertyRowsBasic, PlainIntFieldHasNoSlider)
{
	Open([](vuk_properties *props) { vuk_properties_add_int(props, "n", "Number", 0, 9, 1); });
	EXPECT_NE(Find<SpinBoxIgnoreScroll>(), nullptr);
	// QSlider is the base class, so this rules out a slider of either kind.
	EXPECT_EQ(Find<QSlider>(), nullptr);
}

// A step size and the number of decimals the spin box must show for it.
struct FloatDecimalsCase {
	double step;
	int decimals;
};

TEST_F(PropertyRowsBasic, FloatDecimalsRiseToShowOneStep)
{
	// Two decimals are the least, which suffices for 0.01, 0.25 and 2.5. Steps of 0.005 and 0.001
	// need three. A step of 1e-12 would need twelve and stops at eight.
	const FloatDecimalsCase cases[] = {{0.005, 3}, {0.001, 3}, {1e-12, 8}, {0.01, 2}, {0.25, 2}, {2.5, 2}};
	for (const FloatDecimalsCase &c : cases) {
		Open([&c](vuk_properties *props) { vuk_properties_add_float(props, "x", "X", 0.0, 10.0, c.step); });
		EXPECT_EQ(Find<QDoubleSpinBox>()->decimals(), c.decimals) << "step " << c.step;
	}
}

TEST_F(PropertyRowsBasic, FloatSliderMapsTheRangeOntoStepsAndStoresTheDouble)
{
	vuk_data_set_double(settings, "x", 0.6);
	Open([](vuk_properties *props) {
		// The slider counts whole steps: 1.0 / 0.3 is 3.33, so its maximum is 3, and the stored
		// 0.6 is step 2. Setting 0.9 below moves it to step 3, while the settings receive the
		// double itself.
		vuk_property *x = vuk_properties_add_float_slider(props, "x", "X", 0.0, 1.0, 0.3);
		vuk_property_set_enabled(x, false);
	});
	auto *slider = Find<DoubleSlider>();
	auto *spin = Find<QDoubleSpinBox>();
	ASSERT_NE(slider, nullptr);
	EXPECT_EQ(slider->minimum(), 0);
	EXPECT_EQ(slider->maximum(), 3);
	EXPECT_EQ(slider->value(), 2);
	EXPECT_FALSE(spin->isEnabled());
	EXPECT_TRUE(slider->isEnabled());

	spin->setEnabled(true);
	spin->setValue(0.9);
	EXPECT_DOUBLE_EQ(vuk_data_get_double(settings, "x"), 0.9);
	EXPECT_EQ(slider->value(), 3);
}

TEST_F(PropertyRowsBasic, DefaultAndMultiLineTextsStoreTheirText)
{
	vuk_data_set_string(settings, "line", "one");
	vuk_data_set_string(settings, "lines", "a\nb");
	Open([](vuk_properties *props) {
		vuk_properties_add_text(props, "line", "Line", VUK_TEXT_DEFAULT);
		vuk_property *lines = vuk_properties_add_text(props, "lines", "Lines", VUK_TEXT_MULTILINE);
		vuk_property_text_set_monospace(lines, true);
	});
	auto *line = Find<QLineEdit>();
	auto *lines = Find<VUKPlainTextEdit>();
	ASSERT_NE(line, nullptr);
	ASSERT_NE(lines, nullptr);
	EXPECT_EQ(line->text(), "one");
	EXPECT_EQ(lines->toPlainText(), "a\nb");
	EXPECT_EQ(lines->tabStopDistance(), 40.0);
	EXPECT_EQ(LabelTexts(), (QStringList{"Line", "Lines"}));

	line->setText("grün");
	// setText does not emit textEdited, which Qt keeps for typing, so the test emits it to reach
	// the code that stores the text. The multi-line field needs no such help, because setPlainText
	// emits textChanged.
	emit line->textEdited(line->text());
	// The comparison is byte by byte, so it also checks that the umlaut is stored as UTF-8.
	EXPECT_STREQ(vuk_data_get_string(settings, "line"), "grün");
	lines->setPlainText("x\ny");
	EXPECT_STREQ(vuk_data_get_string(settings, "lines"), "x\ny");
}

TEST_F(PropertyRowsBasic, PasswordIsMaskedUntilShown)
{
	vuk_data_set_string(settings, "key", "secret");
	Open([](vuk_properties *props) { vuk_properties_add_text(props, "key", "Key", VUK_TEXT_PASSWORD); });
	auto *edit = Find<QLineEdit>();
	auto *show = Find<QPushButton>();
	EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
	EXPECT_EQ(show->text(), LocaleString("Show"));
	// One button switches both ways, and its text names what the next click will do.
	show->click();
	EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
	EXPECT_EQ(show->text(), LocaleString("Hide"));
	show->click();
	EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
	EXPECT_EQ(LabelTexts(), QStringList{"Key"});
	edit->setText("other");
	// Stands in for typing, since setText alone does not emit textEdited.
	emit edit->textEdited("other");
	EXPECT_STREQ(vuk_data_get_string(settings, "key"), "other");
}

// An info text's stored value and long description, with what the row must show for them.
// rowLabels is empty when the description itself becomes the shown text, and an empty styleClass
// means that the label has no class property.
struct InfoCase {
	const char *value;
	const char *longDescription;
	vuk_text_info_type kind;
	QStringList rowLabels;
	QString shown;
	QVariant styleClass;
};

TEST_F(PropertyRowsBasic, InfoTextShowsDescriptionValueOrLongDescription)
{
	const QString icon = PropertiesHelpIconPath();
	// The value comes first, then the long description, then the plain description. With a value
	// and a long description together, the value is shown as HTML with the help icon behind it.
	// That text is compared whole, including the blanks and tabs in its style attribute.
	const InfoCase cases[] = {
		{"", nullptr, VUK_TEXT_INFO_NORMAL, {}, "About", {}},
		{"", "More", VUK_TEXT_INFO_WARNING, {"About"}, "More", "text-warning"},
		{"Value", nullptr, VUK_TEXT_INFO_ERROR, {"About"}, "Value", "text-danger"},
		{"Value",
		 "More",
		 VUK_TEXT_INFO_NORMAL,
		 {"About"},
		 "<html>Value <img src='" + icon + "' style=' \t\t\t\tvertical-align: bottom; ' /></html>",
		 {}},
	};
	for (const InfoCase &c : cases) {
		vuk_data_set_string(settings, "info", c.value);
		Open([&c](vuk_properties *props) {
			vuk_property *info = vuk_properties_add_text(props, "info", "About", VUK_TEXT_INFO);
			vuk_property_text_set_info_type(info, c.kind);
			if (c.longDescription)
				vuk_property_set_long_description(info, c.longDescription);
		});
		EXPECT_EQ(LabelTexts(), c.rowLabels) << c.value << "/" << (c.longDescription ? c.longDescription : "");
		QLabel *shown = nullptr;
		// The row's own label is known by its text, so a label whose text is not among the
		// expected row labels must be the info text.
		for (QLabel *label : FindAll<QLabel>())
			if (!c.rowLabels.contains(label->text()))
				shown = label;
		ASSERT_NE(shown, nullptr);
		EXPECT_EQ(shown->text(), c.shown);
		// Comparing the variants themselves keeps a property that was never set apart from one
		// that holds an empty text.
		EXPECT_EQ(shown->property("class"), c.styleClass);
		EXPECT_TRUE(shown->openExternalLinks());
		EXPECT_EQ(view->Controllers().size(), 1u);
	}
}

// A path kind, and how many requests each of the three choosers must have received after one
// click.
struct PathCase {
	vuk_path_type type;
	size_t openRequests, saveRequests, folderRequests;
};

TEST_F(PropertyRowsBasic, PathBrowseOpensTheChooserOfItsKindAndStoresTheChoice)
{
	const PathCase cases[] = {
		{VUK_PATH_FILE, 1, 0, 0}, {VUK_PATH_FILE_SAVE, 0, 1, 0}, {VUK_PATH_DIRECTORY, 0, 0, 1}};
	// The provider is replaced and the path emptied for each case, so the counts and the stored
	// text can only come from this case's click.
	for (const PathCase &c : cases) {
		*dialogs = ScriptedDialogProvider();
		vuk_data_set_string(settings, "path", "");
		Open([&c](vuk_properties *props) {
			vuk_properties_add_path(props, "path", "Media", c.type, "Videos (*.mp4)", "/start/here");
		});
		auto *edit = Find<QLineEdit>();
		EXPECT_TRUE(edit->isReadOnly());
		// All three choosers give the same answer, so the stored path cannot tell which one
		// opened; the request counts do.
		dialogs->openFileAnswers = {"/chosen"};
		dialogs->saveFileAnswers = {"/chosen"};
		dialogs->folderAnswers = {"/chosen"};
		Find<QPushButton>()->click();
		EXPECT_EQ(dialogs->openFileRequests.size(), c.openRequests);
		EXPECT_EQ(dialogs->saveFileRequests.size(), c.saveRequests);
		EXPECT_EQ(dialogs->folderRequests.size(), c.folderRequests);
		EXPECT_STREQ(vuk_data_get_string(settings, "path"), "/chosen");
		EXPECT_EQ(edit->text(), "/chosen");
	}
	// The provider still holds the last case, the directory one. The stored path was empty, so the
	// chooser started at the property's default path.
	ASSERT_EQ(dialogs->folderRequests.size(), 1u);
	EXPECT_EQ(dialogs->folderRequests[0].caption, "Media");
	EXPECT_EQ(dialogs->folderRequests[0].startFolder, "/start/here");
	EXPECT_EQ(dialogs->folderRequests[0].parent, view.get());
}

TEST_F(PropertyRowsBasic, PathChooserStartsAtTheStoredPathAndCancelKeepsIt)
{
	vuk_data_set_string(settings, "path", "/stored/file.mp4");
	Open([](vuk_properties *props) {
		vuk_properties_add_path(props, "path", "Media", VUK_PATH_FILE, "Videos (*.mp4)", "/default");
	});
	// No answer is queued, which the provider treats as a cancelled chooser. The stored path must
	// then stay and nothing may be notified.
	Find<QPushButton>()->click();
	ASSERT_EQ(dialogs->openFileRequests.size(), 1u);
	// The stored path takes precedence over the default path "/default".
	EXPECT_EQ(dialogs->openFileRequests[0].startPath, "/stored/file.mp4");
	EXPECT_EQ(dialogs->openFileRequests[0].filter, "Videos (*.mp4)");
	EXPECT_STREQ(vuk_data_get_string(settings, "path"), "/stored/file.mp4");
	EXPECT_EQ(changed, 0);
	EXPECT_TRUE(live.empty());
}

// At namespace scope because the callback is a plain function that captures nothing. It keeps its
// value between tests, so a test that counts must set it to zero first.
int button_clicks;

// Returning true asks the view to rebuild itself.
bool count_click_and_rebuild(vuk_properties *, vuk_property *, void *)
{
	++button_clicks;
	return true;
}

TEST_F(PropertyRowsBasic, ButtonCallsItsCallbackAndRebuildsWithoutNotifying)
{
	button_clicks = 0;
	Open([](vuk_properties *props) { vuk_properties_add_button(props, "go", "Go", count_click_and_rebuild); });
	auto *button = Find<QPushButton>();
	EXPECT_EQ(button->text(), "Go");
	EXPECT_TRUE(LabelTexts().isEmpty());
	// Opening the view may already have counted refreshes, so the checks compare with this value
	// instead of with fixed numbers.
	const int refreshedBefore = refreshed;
	button->click();
	EXPECT_EQ(button_clicks, 1);
	EXPECT_EQ(changed, 0);
	EXPECT_TRUE(live.empty());
	EXPECT_EQ(refreshed, refreshedBefore);
	// The rebuild is only queued by the click, so the count rises once the queued calls run.
	RunQueued();
	EXPECT_EQ(refreshed, refreshedBefore + 1);
}

// An address and how many boxes a click on its button must open.
struct UrlCase {
	const char *url;
	size_t boxes;
};

TEST_F(PropertyRowsBasic, UrlButtonAsksOnlyForHttpAndHttpsLinks)
{
	const UrlCase cases[] = {{"https://example.invalid/page", 1},
				 {"http://127.0.0.1/", 1},
				 {"ftp://127.0.0.1/file", 0},
				 {"HTTP://127.0.0.1/", 1},
				 {"not a url with spaces:", 0}};
	for (const UrlCase &c : cases) {
		*dialogs = ScriptedDialogProvider();
		button_clicks = 0;
		Open([&c](vuk_properties *props) {
			vuk_property *link = vuk_properties_add_button(props, "go", "Go", count_click_and_rebuild);
			vuk_property_button_set_type(link, VUK_BUTTON_URL);
			vuk_property_button_set_url(link, c.url);
		});
		// Answering No keeps the test from opening a browser. It goes unused in the cases that ask
		// nothing.
		dialogs->answers = {QMessageBox::No};
		Find<QPushButton>()->click();
		EXPECT_EQ(dialogs->boxes.size(), c.boxes) << c.url;
		// While the button has an address, its callback is not called, whether or not a box
		// appears.
		EXPECT_EQ(button_clicks, 0) << c.url;
		if (!dialogs->boxes.empty()) {
			const RecordedBox &box = dialogs->boxes[0];
			EXPECT_EQ(box.title, LocaleString("Basic.PropertiesView.UrlButton.OpenUrl"));
			// The box text is the question, an empty line and then a line naming the address.
			EXPECT_EQ(box.text, LocaleString("Basic.PropertiesView.UrlButton.Text") + "\n\n" +
						    LocaleString("Basic.PropertiesView.UrlButton.Text.Url").arg(c.url));
			EXPECT_EQ(box.defaultButton, QMessageBox::No);
		}
	}
}

TEST_F(PropertyRowsBasic, UrlButtonWithoutUrlActsAsAPlainButton)
{
	button_clicks = 0;
	Open([](vuk_properties *props) {
		vuk_property *link = vuk_properties_add_button(props, "go", "Go", count_click_and_rebuild);
		// The type alone is not enough: without an address the click reaches the callback like
		// that of a plain button.
		vuk_property_button_set_type(link, VUK_BUTTON_URL);
	});
	Find<QPushButton>()->click();
	EXPECT_EQ(button_clicks, 1);
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PropertyRowsBasic, CheckableGroupStoresItsStateAndHoldsItsMembers)
{
	vuk_data_set_bool(settings, "grp", false);
	Open([](vuk_properties *props) {
		vuk_properties *content = vuk_properties_create();
		vuk_properties_add_int(content, "inner", "Inner", 0, 9, 1);
		vuk_properties_add_group(props, "grp", "Group", VUK_GROUP_CHECKABLE, content);
		vuk_properties *plainContent = vuk_properties_create();
		vuk_properties_add_bool(plainContent, "flag", "Flag");
		vuk_properties_add_group(props, "plain", "Plain", VUK_GROUP_NORMAL, plainContent);
	});
	const QList<QGroupBox *> groups = FindAll<QGroupBox>();
	// Children are found in the order they were added, so index 0 is "grp" and index 1 is "plain".
	ASSERT_EQ(groups.size(), 2);
	QGroupBox *checkable = groups[0];
	EXPECT_TRUE(checkable->isCheckable());
	EXPECT_FALSE(checkable->isChecked());
	EXPECT_EQ(checkable->accessibleName(), "group");
	EXPECT_NE(checkable->findChild<QSpinBox *>(), nullptr);
	EXPECT_FALSE(groups[1]->isCheckable());
	EXPECT_NE(groups[1]->findChild<QCheckBox *>(), nullptr);
	// One row for each group: the members sit in the groups' own layouts and add no rows to the
	// outer form.
	EXPECT_EQ(Form()->rowCount(), 2);
	// The group box takes the whole width of the row instead of only the field column.
	QLayoutItem *spanning = Form()->itemAt(0, QFormLayout::SpanningRole);
	ASSERT_NE(spanning, nullptr);
	EXPECT_EQ(spanning->widget(), checkable);

	// Members' controllers come before their group's own.
	const auto &controllers = view->Controllers();
	// The four are inner, grp, flag and plain, as the groups are built one after the other.
	ASSERT_EQ(controllers.size(), 4u);
	EXPECT_STREQ(vuk_property_name(controllers[0]->Property()), "inner");
	EXPECT_STREQ(vuk_property_name(controllers[1]->Property()), "grp");

	checkable->setChecked(true);
	EXPECT_TRUE(vuk_data_get_bool(settings, "grp"));
	checkable->setChecked(false);
	EXPECT_FALSE(vuk_data_get_bool(settings, "grp"));
	EXPECT_TRUE(vuk_data_has_user_value(settings, "grp"));
	// A group that cannot be checked has no state, so no value may appear under its name.
	EXPECT_FALSE(vuk_data_has_user_value(settings, "plain"));
}

} // namespace
