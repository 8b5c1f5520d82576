// The properties view's rows for lists of choices, colours and fonts: what they show and the
// exact values their edits and choosers store.
#include "common/locale-string.hpp"
#include "frontend/dialogs/vuk-properties-view-fixture.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <nlohmann/json.hpp>

namespace {

// Drives the property rows for lists, colours and fonts through the widgets a user would touch,
// and checks the exact values that land in the settings. A test fills the settings first and then
// calls Open with a function that adds the properties, because a row reads its stored value while
// it is built. It then finds the row's widget, edits it or clicks its button, and reads the
// settings again. Answers for the colour and font choosers must be queued in the dialogs object
// before the click; a click that finds no answer counts as cancelled. The change counter tells a
// real store from a mere display.
class PropertyRowsListColorFont : public PropertiesViewTest {
      protected:
	// Recognises the colour or font sample by its sunken panel frame, which sets it apart from the
	// row's caption label. It gives the first match only, so a test should open a single such row,
	// and nullptr if there is none.
	QLabel *Swatch() const
	{
		for (QLabel *label : FindAll<QLabel>())
			if (label->frameStyle() == (QFrame::Sunken | QFrame::Panel))
				return label;
		return nullptr;
	}
	// Stores a font object under "f", as a chooser or a saved file leaves it.
	void StoreFont(const char *face, const char *style, long long size, long long flags)
	{
		vuk_data *font = vuk_data_create();
		vuk_data_set_string(font, "face", face);
		vuk_data_set_string(font, "style", style);
		vuk_data_set_int(font, "size", size);
		vuk_data_set_int(font, "flags", flags);
		vuk_data_set_obj(settings, "f", font);
		// The settings hold their own reference once the object is set, so only the creator's
		// reference is dropped here. Leaving this out would leak the object.
		vuk_data_release(font);
	}
};

void add_string_list(vuk_properties *props, vuk_list_type type)
{
	// Each item pairs a shown name with a stored value that differs in case, such as "Good" and
	// "good", so a row that mixed up the two would fail the comparisons.
	vuk_property *list = vuk_properties_add_list(props, "mode", "Mode", type, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(list, "Fast", "fast");
	vuk_property_list_add_string(list, "Good", "good");
	vuk_property_list_add_string(list, "Best", "best");
}

TEST_F(PropertyRowsListColorFont, PlainListSelectsTheStoredItemAndStoresTheChosenValue)
{
	vuk_data_set_string(settings, "mode", "good");
	Open([](vuk_properties *props) { add_string_list(props, VUK_LIST_TYPE_LIST); });
	auto *combo = Find<QComboBox>();
	ASSERT_NE(combo, nullptr);
	EXPECT_FALSE(combo->isEditable());
	EXPECT_EQ(combo->currentText(), "Good");
	EXPECT_EQ(combo->maxVisibleItems(), 40);
	// The stored value matches an item, so building the row selects it without counting as an
	// edit.
	EXPECT_EQ(changed, 0);
	// The index change is signalled synchronously, so the new value can be read on the next line
	// without running an event loop.
	combo->setCurrentIndex(2);
	EXPECT_STREQ(vuk_data_get_string(settings, "mode"), "best");
	EXPECT_EQ(changed, 1);
	EXPECT_EQ(LabelTexts(), QStringList{"Mode"});
}

TEST_F(PropertyRowsListColorFont, UnknownStoredValueIsReplacedByTheFirstItemAtOnce)
{
	vuk_data_set_string(settings, "mode", "gone");
	Open([](vuk_properties *props) { add_string_list(props, VUK_LIST_TYPE_LIST); });
	EXPECT_STREQ(vuk_data_get_string(settings, "mode"), "fast");
	// Replacing "gone" with "fast" counts as one change even though nobody touched the combo box.
	EXPECT_EQ(changed, 1);
	EXPECT_EQ(live.size(), 1u);
}

// One list format with its two items. The first item's value is stored beforehand, so that
// choosing the second is a real index change; setting the index a combo box already has emits no
// signal.
struct ListFormatCase {
	vuk_list_format format;
	std::function<void(vuk_property *)> addItems;
	std::function<void(vuk_data *)> store;
	std::string expectedJson; // of the key "v" after choosing the second item
};

TEST_F(PropertyRowsListColorFont, EachFormatStoresTheItemValueOfItsKind)
{
	const ListFormatCase cases[] = {
		{VUK_LIST_FORMAT_INT,
		 [](vuk_property *p) {
			 vuk_property_list_add_int(p, "a", 5);
			 // Five billion does not fit in 32 bits, so this item fails if the value is narrowed
			 // anywhere between the list, the combo box and the settings.
			 vuk_property_list_add_int(p, "b", 5000000000LL);
		 },
		 [](vuk_data *s) { vuk_data_set_int(s, "v", 5); }, "5000000000"},
		{VUK_LIST_FORMAT_FLOAT,
		 [](vuk_property *p) {
			 vuk_property_list_add_float(p, "a", 0.5);
			 // 0.5 and 2.25 are exact in binary, so the JSON text is exactly "2.25" with no
			 // rounding digits.
			 vuk_property_list_add_float(p, "b", 2.25);
		 },
		 [](vuk_data *s) { vuk_data_set_double(s, "v", 0.5); }, "2.25"},
		{VUK_LIST_FORMAT_BOOL,
		 [](vuk_property *p) {
			 vuk_property_list_add_bool(p, "yes", true);
			 // With true stored first, choosing this item must write an explicit false. A key that
			 // was merely removed would read back as null in the JSON.
			 vuk_property_list_add_bool(p, "no", false);
		 },
		 [](vuk_data *s) { vuk_data_set_bool(s, "v", true); }, "false"},
	};
	for (const ListFormatCase &c : cases) {
		// Every round reuses the key "v" in the same settings, so the value left by the previous
		// format has to be overwritten before the view opens again.
		c.store(settings);
		Open([&c](vuk_properties *props) {
			c.addItems(vuk_properties_add_list(props, "v", "V", VUK_LIST_TYPE_LIST, c.format));
		});
		auto *combo = Find<QComboBox>();
		EXPECT_EQ(combo->currentIndex(), 0) << c.expectedJson;
		combo->setCurrentIndex(1);
		// Comparing JSON text checks the type as well as the value: a number stored as a string
		// would appear in quotes.
		EXPECT_EQ(nlohmann::json::parse(vuk_data_get_json(settings))["v"].dump(), c.expectedJson);
	}
}

TEST_F(PropertyRowsListColorFont, DisabledItemCannotBeChosenAndMarksTheLabelWhenStored)
{
	vuk_data_set_string(settings, "mode", "good");
	Open([](vuk_properties *props) {
		add_string_list(props, VUK_LIST_TYPE_LIST);
		// Index 1 is "Good", the very item that is stored, so the row has to show a choice that
		// can no longer be made.
		vuk_property_list_item_disable(vuk_properties_get(props, "mode"), 1, true);
	});
	auto *combo = Find<QComboBox>();
	EXPECT_EQ(combo->currentText(), "Good");
	// The cast relies on the combo box using a QStandardItemModel, which is the model QComboBox
	// creates by default. A row with another kind of model would make this cast invalid.
	auto *model = static_cast<QStandardItemModel *>(combo->model());
	EXPECT_EQ(model->item(1)->flags(), Qt::NoItemFlags);
	EXPECT_NE(model->item(0)->flags(), Qt::NoItemFlags);
	const QList<QLabel *> labels = FindAll<QLabel>();
	ASSERT_EQ(labels.size(), 1);
	// The error mark is the label's object name, and the caption remains the row's only label.
	EXPECT_EQ(labels[0]->objectName(), "errorLabel");
}

TEST_F(PropertyRowsListColorFont, AutoselectValueRenamesTheCurrentEntry)
{
	vuk_data_set_string(settings, "mode", "good");
	vuk_data_set_autoselect_string(settings, "mode", "best");
	Open([](vuk_properties *props) { add_string_list(props, VUK_LIST_TYPE_LIST); });
	auto *combo = Find<QComboBox>();
	// The format receives the shown names, first that of the current entry and then that of the
	// automatic value, not the stored "good" and "best". Only the current entry is renamed; the
	// entry for "Best" keeps its plain name.
	EXPECT_EQ(combo->itemText(1), LocaleString("Basic.PropertiesWindow.AutoSelectFormat").arg("Good", "Best"));
	EXPECT_EQ(combo->itemText(2), "Best");
}

TEST_F(PropertyRowsListColorFont, EditableListShowsAndStoresTheTypedText)
{
	vuk_data_set_string(settings, "mode", "custom");
	Open([](vuk_properties *props) { add_string_list(props, VUK_LIST_TYPE_EDITABLE); });
	auto *combo = Find<QComboBox>();
	EXPECT_TRUE(combo->isEditable());
	EXPECT_EQ(combo->currentText(), "custom");
	// Unlike in a plain list, a text that matches no item is kept and not replaced by the first
	// item.
	EXPECT_STREQ(vuk_data_get_string(settings, "mode"), "custom");
	// QLineEdit::setText emits textChanged but not textEdited, so the row must store on any change
	// of the text, without waiting for Enter or a loss of focus.
	combo->lineEdit()->setText("typed");
	EXPECT_STREQ(vuk_data_get_string(settings, "mode"), "typed");
}

TEST_F(PropertyRowsListColorFont, RadioListStoresTheClickedButtonsValue)
{
	vuk_data_set_string(settings, "mode", "fast");
	Open([](vuk_properties *props) { add_string_list(props, VUK_LIST_TYPE_RADIO); });
	const QList<QRadioButton *> buttons = FindAll<QRadioButton>();
	ASSERT_EQ(buttons.size(), 3);
	EXPECT_TRUE(buttons[0]->isChecked());
	buttons[2]->click();
	EXPECT_STREQ(vuk_data_get_string(settings, "mode"), "best");
	EXPECT_FALSE(buttons[0]->isChecked());
	// The controller stays tied to the first button even after the third was clicked, which is why
	// a radio list with no items has no controller in the next test.
	EXPECT_EQ(view->Controllers().front()->Widget(), buttons[0]);
}

TEST_F(PropertyRowsListColorFont, RadioListWithoutItemsHasNoController)
{
	Open([](vuk_properties *props) {
		vuk_properties_add_list(props, "mode", "Mode", VUK_LIST_TYPE_RADIO, VUK_LIST_FORMAT_STRING);
	});
	EXPECT_TRUE(view->Controllers().empty());
}

// The expected name for one stored colour. With alpha Qt writes #AARRGGBB, without it #RRGGBB, so
// the same red gives "#ffff0000" or "#ff0000".
struct SwatchCase {
	bool withAlpha;
	const char *name;
};

TEST_F(PropertyRowsListColorFont, ColorRowsNameTheStoredColour)
{
	const SwatchCase cases[] = {{false, "#ff0000"}, {true, "#ffff0000"}};
	for (const SwatchCase &c : cases) {
		// This is 0xff0000ff. The stored order from the top byte down is alpha, blue, green, red,
		// so the low ff is red and the colour is opaque red, not blue.
		vuk_data_set_int(settings, "c", 4278190335LL);
		Open([&c](vuk_properties *props) {
			if (c.withAlpha)
				vuk_properties_add_color_alpha(props, "c", "Colour");
			else
				vuk_properties_add_color(props, "c", "Colour");
		});
		ASSERT_NE(Swatch(), nullptr);
		EXPECT_EQ(Swatch()->text(), c.name);
		// The text colour comes from the swatch's own palette and is written in the same notation
		// as the background, with alpha only if the row has it.
		EXPECT_EQ(Swatch()->styleSheet(),
			  QString("background-color :%1; color: ").arg(c.name) +
				  Swatch()->palette()
					  .color(QPalette::WindowText)
					  .name(c.withAlpha ? QColor::HexArgb : QColor::HexRgb) +
				  ";");
		EXPECT_EQ(Find<QPushButton>()->text(), LocaleString("Basic.PropertiesWindow.SelectColor"));
	}
}

TEST_F(PropertyRowsListColorFont, HalfTransparentRedIsStoredAsAPositiveNumber)
{
	Open([](vuk_properties *props) { vuk_properties_add_color_alpha(props, "c", "Colour"); });
	dialogs->colorAnswers = {QColor(255, 0, 0, 128)};
	Find<QPushButton>()->click();
	ASSERT_EQ(dialogs->colorRequests.size(), 1u);
	EXPECT_TRUE(dialogs->colorRequests[0].withAlpha);
	EXPECT_EQ(dialogs->colorRequests[0].title, "Colour");
	// Alpha 128 is 0x80 in the top byte and red 255 is the low byte, giving 2147483903. Passed
	// through a signed 32-bit integer it would come back as -2147483393.
	EXPECT_EQ(vuk_data_get_int(settings, "c"), 0x800000ffLL);
	EXPECT_EQ(Swatch()->text(), "#80ff0000");
	EXPECT_EQ(changed, 1);
}

TEST_F(PropertyRowsListColorFont, ColourWithoutAlphaAlwaysStoresOpaque)
{
	vuk_data_set_int(settings, "c", 0x10203040LL);
	Open([](vuk_properties *props) { vuk_properties_add_color(props, "c", "Colour"); });
	dialogs->colorAnswers = {QColor(1, 2, 3, 4)};
	Find<QPushButton>()->click();
	EXPECT_FALSE(dialogs->colorRequests[0].withAlpha);
	// 0x10203040 splits into alpha 10, blue 20, green 30 and red 40. The stored alpha reaches the
	// chooser even though the row does not offer it.
	EXPECT_EQ(dialogs->colorRequests[0].initial, QColor(0x40, 0x30, 0x20, 0x10));
	// The answer's alpha of 4 is replaced by ff, while red 1, green 2 and blue 3 fill the bytes
	// from the bottom up.
	EXPECT_EQ(vuk_data_get_int(settings, "c"), 0xff030201LL);
}

TEST_F(PropertyRowsListColorFont, CancelledColourStoresNothing)
{
	vuk_data_set_int(settings, "c", 7);
	Open([](vuk_properties *props) { vuk_properties_add_color(props, "c", "Colour"); });
	Find<QPushButton>()->click();
	// The stored 7 has zero alpha, so this also shows that a cancelled chooser does not make the
	// colour opaque.
	EXPECT_EQ(vuk_data_get_int(settings, "c"), 7);
	EXPECT_EQ(changed, 0);
}

TEST_F(PropertyRowsListColorFont, BigStoredFontShowsItsSampleAtMostAt28Points)
{
	StoreFont("Open Sans", "Bold", 72, 1 | 4);
	Open([](vuk_properties *props) { vuk_properties_add_font(props, "f", "Font"); });

	QLabel *sample = Swatch();
	ASSERT_NE(sample, nullptr);
	EXPECT_EQ(sample->text(), "Open Sans Bold");
	// The limit is 28 points, or the default label size where that is larger. Only the sample is
	// limited: the stored size is still 72 below.
	EXPECT_EQ(sample->font().pointSize(), std::max(28, QLabel().font().pointSize()));
	EXPECT_TRUE(sample->font().bold());
	EXPECT_TRUE(sample->font().underline());
	EXPECT_FALSE(sample->font().italic());
	vuk_data *stored = vuk_data_get_obj(settings, "f");
	EXPECT_EQ(vuk_data_get_int(stored, "size"), 72);
	// Getting the object hands out a reference that the caller must release.
	vuk_data_release(stored);
}

TEST_F(PropertyRowsListColorFont, AThemesFontRuleLeavesTheStoredAndTheChosenFontOnTheSample)
{
	// As the themes do: one font for every widget.
	struct ThemeRule {
		// Member initialisers run before the constructor body, so the old style sheet is saved
		// before the rule replaces it.
		QString previous = qApp->styleSheet();
		ThemeRule() { qApp->setStyleSheet("QWidget { font-family: \"Monospace\"; font-size: 7pt; }"); }
		// Restoring in the destructor also covers a failed ASSERT, which returns early from the
		// test and would otherwise leave the rule on the application for later tests.
		~ThemeRule() { qApp->setStyleSheet(previous); }
	} theme;
	StoreFont("Open Sans", "Bold", 20, 1);
	Open([](vuk_properties *props) { vuk_properties_add_font(props, "f", "Font"); });

	QLabel *sample = Swatch();
	ASSERT_NE(sample, nullptr);
	// Style sheet fonts are applied when a widget is polished, so without this call the checks
	// could read the font before the theme's rule had its chance to override it.
	sample->ensurePolished();
	EXPECT_EQ(sample->font().family(), "Open Sans");
	EXPECT_EQ(sample->font().pointSize(), 20);
	EXPECT_TRUE(sample->font().bold());

	QFont chosen("Serif");
	chosen.setPointSize(14);
	chosen.setItalic(true);
	dialogs->fontAnswers = {chosen};
	Find<QPushButton>()->click();
	ASSERT_EQ(dialogs->fontRequests.size(), 1u);
	EXPECT_EQ(dialogs->fontRequests[0].initial.pointSize(), 20);
	sample->ensurePolished();
	EXPECT_EQ(sample->font().family(), "Serif");
	EXPECT_EQ(sample->font().pointSize(), 14);
	EXPECT_TRUE(sample->font().italic());
}

TEST_F(PropertyRowsListColorFont, ChosenFontIsStoredAsFaceStyleSizeAndFlags)
{
	Open([](vuk_properties *props) { vuk_properties_add_font(props, "f", "Font"); });
	QFont chosen("Open Sans");
	chosen.setStyleName("Italic");
	chosen.setPointSize(40);
	chosen.setItalic(true);
	chosen.setStrikeOut(true);
	dialogs->fontAnswers = {chosen};
	Find<QPushButton>()->click();
	ASSERT_EQ(dialogs->fontRequests.size(), 1u);
	EXPECT_EQ(dialogs->fontRequests[0].title, LocaleString("Basic.PropertiesWindow.SelectFont.WindowTitle"));

	vuk_data *stored = vuk_data_get_obj(settings, "f");
	ASSERT_NE(stored, nullptr);
	EXPECT_STREQ(vuk_data_get_string(stored, "face"), "Open Sans");
	EXPECT_STREQ(vuk_data_get_string(stored, "style"), "Italic");
	EXPECT_EQ(vuk_data_get_int(stored, "size"), 40);
	// Italic is 2 and strikeout is 8; bold is 1 and underline 4, as the stored fonts above show.
	EXPECT_EQ(vuk_data_get_int(stored, "flags"), 2 + 8);
	vuk_data_release(stored);
	EXPECT_EQ(Swatch()->text(), "Open Sans Italic");
	EXPECT_LE(Swatch()->font().pointSize(), std::max(28, QFont().pointSize()));

	// The next chooser starts from the stored font.
	Find<QPushButton>()->click();
	ASSERT_EQ(dialogs->fontRequests.size(), 2u);
	// The chooser gets the stored 40 points, not the reduced size of the sample.
	EXPECT_EQ(dialogs->fontRequests[1].initial.pointSize(), 40);
	EXPECT_TRUE(dialogs->fontRequests[1].initial.italic());
	EXPECT_EQ(changed, 1) << "the cancelled second chooser stores nothing";
}

} // namespace
