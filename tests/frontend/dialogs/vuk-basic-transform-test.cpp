// The transform window over items of a 1920 x 1080 source type of the test's own: every field
// writes the item, the item's changes flow back, alignment and bounds conversions keep the picture
// in place, the window follows the selection, and closing records one undo step.
#include "dialogs/alignment-selector.hpp"
#include "dialogs/vuk-basic-transform.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The fixture puts two 1920 x 1080 items into a scene, scales the first to half and selects it, so
// it covers 960 x 540 from the origin; many expected numbers follow from that. Tests work in both
// directions: they set a field and read the item at once, or change the item, deliver the posted
// events and read the fields. The window is closed by deleting it, and that is when its undo step
// is recorded.
void register_transform_card()
{
	vuk_source_info info = {};
	info.id = "transform_card";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Card"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 1920; };
	info.get_height = [](void *) -> uint32_t { return 1080; };
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

// The window edits item at first; otherItem is there to be selected, locked or removed beside it.
// Both are plain pointers to items of the scene and are not released here.
class BasicTransformWindow : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		// Qt must know these types before it can carry them as arguments of queued signals, so
		// this comes before the main window is made.
		RegisterCoreRefMetaTypes();
		register_transform_card();
		window = std::make_unique<VUKBasic>();
		scene = AddSceneRow(*window, "Main");
		window->currentScene = scene;
		card = vuk_source_create("transform_card", "card", nullptr, nullptr);
		other = vuk_source_create("transform_card", "other", nullptr, nullptr);
		item = vuk_scene_add(scene, card);
		otherItem = vuk_scene_add(scene, other);
		const vec2 half = {0.5f, 0.5f};
		vuk_sceneitem_set_scale(item, &half);
		// Anchors the item at its top left corner, so position 0, 0 is that corner of the picture.
		vuk_sceneitem_set_alignment(item, 5);
		vuk_sceneitem_select(item, true);
	}
	void TearDown() override
	{
		delete window->transformWindow.data();
		// Deleting the transform window may have just recorded a step, so the stack is cleared
		// after it and before the scene and the sources are released.
		window->undoStack.clear();
		window.reset();
		vuk_source_release(other);
		vuk_source_release(card);
		vuk_scene_release(scene);
		MainWindowCoreTest::TearDown();
	}

	// Calls the slot by its name. The call returns false if the name or the argument type does not
	// match, which the expectation reports.
	VUKBasicTransform *Open()
	{
		EXPECT_TRUE(QMetaObject::invokeMethod(window.get(), "OpenEditTransform", Q_ARG(VUKSceneItem, item)));
		return window->transformWindow;
	}

	// Finds a control by type and object name. A missing one is reported but still returned as
	// null, so the caller's next use of it would crash.
	template <typename W> W *Field(const char *name) const
	{
		W *field = window->transformWindow->findChild<W *>(name);
		EXPECT_NE(field, nullptr) << name;
		return field;
	}
	QDoubleSpinBox *Number(const char *name) const { return Field<QDoubleSpinBox>(name); }

	// Reads the item afresh at each call, so a copy taken earlier does not follow later edits.
	vuk_item_transform_info Info() const
	{
		vuk_item_transform_info info = {};
		vuk_sceneitem_get_info2(item, &info);
		return info;
	}

	bool SectionsEnabled() const { return Field<QWidget>("transformSettings")->isEnabled(); }

	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	vuk_source *card = nullptr;
	vuk_source *other = nullptr;
	vuk_sceneitem *item = nullptr;
	vuk_sceneitem *otherItem = nullptr;
};

// A field, the value to enter and how to read it back from the item in the field's own unit.
struct TransformFieldCase {
	const char *field;
	double value;
	std::function<double(const vuk_item_transform_info &)> read;
};

} // namespace

TEST_F(BasicTransformWindow, EachNumberFieldWritesTheItemAtOnce)
{
	// The window shows sizes in pixels while the item stores a scale: 480 of 1920 and 270 of 1080
	// both give 0.25, which the last two readers turn back into pixels.
	const TransformFieldCase cases[] = {
		{"positionX", 120, [](const vuk_item_transform_info &i) { return i.pos.x; }},
		{"positionY", -40, [](const vuk_item_transform_info &i) { return i.pos.y; }},
		{"rotation", 45.5, [](const vuk_item_transform_info &i) { return i.rot; }},
		{"sizeX", 480, [](const vuk_item_transform_info &i) { return i.scale.x * 1920.0; }},
		{"sizeY", 270, [](const vuk_item_transform_info &i) { return i.scale.y * 1080.0; }},
	};
	Open();
	for (const TransformFieldCase &c : cases) {
		Number(c.field)->setValue(c.value);
		// The item stores floats, so the value read back may differ slightly from the one entered.
		EXPECT_NEAR(c.read(Info()), c.value, 0.01) << c.field;
	}
}

TEST_F(BasicTransformWindow, CropBoundsAndAlignmentFieldsWriteTheItem)
{
	Open();
	Field<QSpinBox>("cropLeft")->setValue(10);
	Field<QSpinBox>("cropBottom")->setValue(20);
	vuk_item_crop crop = {};
	vuk_sceneitem_get_crop(item, &crop);
	EXPECT_EQ(crop.left, 10);
	EXPECT_EQ(crop.bottom, 20);
	EXPECT_EQ(crop.top, 0);

	// The rows of the box follow the order of the bounds types, so a type serves as its own index.
	Field<QComboBox>("boundsType")->setCurrentIndex(VUK_BOUNDS_SCALE_OUTER);
	Number("boundsWidth")->setValue(300);
	Field<QCheckBox>("cropToBounds")->setChecked(true);
	// Cells count row by row from the top left, so 8 is the bottom right one and 4, used below,
	// the middle.
	window->transformWindow->BoundsAlignmentSelector()->setCurrentIndex(8);
	const vuk_item_transform_info info = Info();
	EXPECT_EQ(info.bounds_type, uint32_t(VUK_BOUNDS_SCALE_OUTER));
	EXPECT_FLOAT_EQ(info.bounds.x, 300.0f);
	EXPECT_TRUE(info.crop_to_bounds);
	EXPECT_EQ(info.bounds_alignment, 10u) << "bottom right";

	window->transformWindow->PositionAlignmentSelector()->setCurrentIndex(4);
	EXPECT_EQ(Info().alignment, 0u) << "centre";
}

TEST_F(BasicTransformWindow, TheItemsOwnChangesFlowBackIntoTheFields)
{
	Open();
	const vec2 position = {33, 44};
	vuk_sceneitem_set_pos(item, &position);
	vuk_sceneitem_set_rot(item, 90);
	const vuk_item_crop crop = {1, 2, 3, 4};
	vuk_sceneitem_set_crop(item, &crop);
	// Applies the pending changes now instead of waiting for a video tick; the fields follow once
	// the posted events are delivered.
	vuk_sceneitem_force_update_transform(item);
	QCoreApplication::sendPostedEvents();
	EXPECT_DOUBLE_EQ(Number("positionX")->value(), 33);
	EXPECT_DOUBLE_EQ(Number("positionY")->value(), 44);
	EXPECT_DOUBLE_EQ(Number("rotation")->value(), 90);
	EXPECT_DOUBLE_EQ(Number("sizeX")->value(), 960) << "scale 0.5 of 1920";
	EXPECT_EQ(Field<QSpinBox>("cropRight")->value(), 3);
	EXPECT_EQ(Field<QSpinBox>("cropBottom")->value(), 4);
}

TEST_F(BasicTransformWindow, ANewAlignmentMovesThePositionSoThePictureStaysInPlace)
{
	Open();
	// The picture spans 0, 0 to 960, 540. Anchored at its bottom right corner it stays there only
	// if the position becomes 960, 540.
	window->transformWindow->PositionAlignmentSelector()->setCurrentIndex(8);
	const vuk_item_transform_info info = Info();
	EXPECT_EQ(info.alignment, 10u);
	EXPECT_FLOAT_EQ(info.pos.x, 960.0f);
	EXPECT_FLOAT_EQ(info.pos.y, 540.0f);
	EXPECT_DOUBLE_EQ(Number("positionX")->value(), 960);
}

TEST_F(BasicTransformWindow, BoundsTypeChangesConvertBetweenScaleAndBounds)
{
	Open();
	// The visible size of 960 x 540 moves into the bounds and the scale goes back to 1, so the
	// size fields show the full 1920 x 1080.
	Field<QComboBox>("boundsType")->setCurrentIndex(VUK_BOUNDS_SCALE_INNER);
	EXPECT_DOUBLE_EQ(Number("sizeX")->value(), 1920);
	EXPECT_DOUBLE_EQ(Number("sizeY")->value(), 1080);
	EXPECT_DOUBLE_EQ(Number("boundsWidth")->value(), 960);
	EXPECT_DOUBLE_EQ(Number("boundsHeight")->value(), 540);
	EXPECT_EQ(Info().bounds_type, uint32_t(VUK_BOUNDS_SCALE_INNER));

	// The way back: fitting 1920 x 1080 into 960 x 540 takes a scale of 0.5 in both directions, so
	// the picture fills the box and the position stays at 0, 0.
	Field<QComboBox>("boundsType")->setCurrentIndex(VUK_BOUNDS_NONE);
	EXPECT_NEAR(Number("sizeX")->value(), 960, 0.01);
	EXPECT_NEAR(Number("sizeY")->value(), 540, 0.01);
	EXPECT_NEAR(Number("positionX")->value(), 0, 0.01);
	EXPECT_NEAR(Number("positionY")->value(), 0, 0.01);
	EXPECT_EQ(Info().bounds_type, uint32_t(VUK_BOUNDS_NONE));
	EXPECT_NEAR(Info().scale.x, 0.5, 0.0001);
}

TEST_F(BasicTransformWindow, BoundsControlsAreEnabledOnlyForTheTypesThatUseThem)
{
	Open();
	// The three groups differ: the bounds size is used by each type but 0, the alignment from 2 on
	// and cropping from 3 to 5. Type 1 therefore has a size but no alignment.
	for (int type = VUK_BOUNDS_NONE; type <= VUK_BOUNDS_MAX_ONLY; type++) {
		Field<QComboBox>("boundsType")->setCurrentIndex(type);
		EXPECT_EQ(Field<QCheckBox>("cropToBounds")->isEnabled(), type >= 3 && type <= 5) << type;
		EXPECT_EQ(window->transformWindow->BoundsAlignmentSelector()->isEnabled(), type >= 2) << type;
		EXPECT_EQ(Number("boundsWidth")->isEnabled(), type != 0) << type;
	}
}

TEST_F(BasicTransformWindow, ClosingAfterAnEditRecordsOneUndoStepThatRestoresThePosition)
{
	Open();
	Number("positionX")->setValue(250);
	Number("positionY")->setValue(125);
	// Two edits, one step: it is recorded on closing and covers everything since the window was
	// opened.
	delete window->transformWindow.data();
	ASSERT_EQ(window->undoStack.UndoItems().size(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Transform source(s) in 'Main'");
	window->undoStack.undo();
	EXPECT_FLOAT_EQ(Info().pos.x, 0.0f);
	EXPECT_FLOAT_EQ(Info().pos.y, 0.0f);
	window->undoStack.redo();
	EXPECT_FLOAT_EQ(Info().pos.x, 250.0f);
}

TEST_F(BasicTransformWindow, ClosingWithoutChangesRecordsNothing)
{
	Open();
	delete window->transformWindow.data();
	EXPECT_TRUE(window->undoStack.UndoItems().empty());
}

TEST_F(BasicTransformWindow, TheWindowFollowsTheScenesSelection)
{
	Open();
	EXPECT_EQ(window->transformWindow->windowTitle(), "Edit Transform for 'card'");
	// The first item stays selected as well; the window moves to the one selected last.
	vuk_sceneitem_select(otherItem, true);
	QCoreApplication::sendPostedEvents();
	EXPECT_EQ(window->transformWindow->EditedItem(), otherItem);
	EXPECT_EQ(window->transformWindow->windowTitle(), "Edit Transform for 'other'");

	// With nothing selected the window stays open but has no item, so its sections are disabled
	// while Close still works.
	vuk_sceneitem_select(item, false);
	vuk_sceneitem_select(otherItem, false);
	QCoreApplication::sendPostedEvents();
	EXPECT_EQ(window->transformWindow->EditedItem(), nullptr);
	EXPECT_FALSE(SectionsEnabled());
	EXPECT_TRUE(Field<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Close)->isEnabled());
	EXPECT_EQ(window->transformWindow->windowTitle(), "No source selected");
}

TEST_F(BasicTransformWindow, LockingTheShownItemDisablesTheSectionsAndReset)
{
	Open();
	// The lock of an item that is not shown must be told apart from that of the edited one.
	vuk_sceneitem_set_locked(otherItem, true);
	QCoreApplication::sendPostedEvents();
	EXPECT_TRUE(SectionsEnabled()) << "another item's lock changes nothing";
	vuk_sceneitem_set_locked(item, true);
	QCoreApplication::sendPostedEvents();
	EXPECT_FALSE(SectionsEnabled());
	EXPECT_FALSE(Field<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Reset)->isEnabled());
	vuk_sceneitem_set_locked(item, false);
	QCoreApplication::sendPostedEvents();
	EXPECT_TRUE(SectionsEnabled());
}

TEST_F(BasicTransformWindow, RemovingTheShownItemSwitchesToTheNextSelectedOne)
{
	Open();
	vuk_sceneitem_select(otherItem, true);
	QCoreApplication::sendPostedEvents();
	ASSERT_EQ(window->transformWindow->EditedItem(), otherItem);
	// The first item has been selected since SetUp, so it is the one left to switch to.
	vuk_sceneitem_remove(otherItem);
	QCoreApplication::sendPostedEvents();
	EXPECT_EQ(window->transformWindow->EditedItem(), item);
}

TEST_F(BasicTransformWindow, TheAlignmentGridsAndTheCropBoxAreShownWhole)
{
	VUKBasicTransform *transform = Open();
	ASSERT_NE(transform, nullptr);
	transform->show();
	transform->adjustSize();
	// Cell and widget sizes are final only after the window has been shown and its layout carried
	// out.
	QCoreApplication::processEvents();
	for (AlignmentSelector *selector :
	     {transform->PositionAlignmentSelector(), transform->BoundsAlignmentSelector()}) {
		// The width comes from the style in use, so the check holds whatever size that style gives
		// its indicators.
		const int indicator =
			selector->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, selector);
		EXPECT_GE(selector->cellRect(0).width(), indicator) << "a cell holds a whole indicator";
		EXPECT_EQ(selector->width(), selector->height());
	}
	auto *crop = Field<QCheckBox>("cropToBounds");
	EXPECT_EQ(crop->text(), "Crop to Bounding Box");
	EXPECT_GE(crop->width(), crop->sizeHint().width()) << "the check box's text is not cut";
	transform->close();
}
