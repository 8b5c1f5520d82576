// The sliders: the wheel rule, the value under the pointer, ticks, double values and double clicks.
#include "common/absolute-slider.hpp"
#include "common/balance-slider.hpp"
#include "common/double-slider.hpp"
#include "common/spin-boxes.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

// Sends hand-made mouse, wheel and key events to slider widgets and checks their values, signals
// and painted ticks. Pixel positions are mostly worked out from the groove and handle rectangles
// that the slider's own style reports through part_of. Tests that depend on this geometry set
// Fusion, or a proxy of it, so that the platform's style does not matter. A widget does not own
// the style it is given, so the shared one stays with the fixture and outlives the sliders, which
// are local to their tests.
class Sliders : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		fusion.reset(QStyleFactory::create("Fusion"));
	}
	void TearDown() override
	{
		// The style is dropped while the application still exists, before the base fixture ends
		// it.
		fusion.reset();
		FrontendTest::TearDown();
	}

	std::unique_ptr<QStyle> fusion;
};

QRect part_of(QSlider &slider, QStyle::SubControl part)
{
	QStyleOptionSlider option;
	// Fills in only what all widgets share, such as state and rectangle. The range, position and
	// orientation are copied by hand below, as the place of the handle depends on them.
	option.initFrom(&slider);
	option.orientation = slider.orientation();
	option.minimum = slider.minimum();
	option.maximum = slider.maximum();
	option.sliderPosition = slider.sliderPosition();
	option.sliderValue = slider.value();
	return slider.style()->subControlRect(QStyle::CC_Slider, &option, part, &slider);
}

QRect groove_of(QSlider &slider)
{
	return part_of(slider, QStyle::SC_SliderGroove);
}

QRect handle_of(QSlider &slider)
{
	return part_of(slider, QStyle::SC_SliderHandle);
}

void send_mouse(QWidget &widget, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons)
{
	QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, Qt::NoModifier);
	QApplication::sendEvent(&widget, &event);
}

// True when the widget kept the event.
bool send_wheel(QWidget &widget)
{
	const QPoint position(widget.width() / 2, widget.height() / 2);
	// An angle of -120 is one notch of a common wheel, turned towards the user.
	QWheelEvent event(position, widget.mapToGlobal(position), QPoint(), QPoint(0, -120), Qt::NoButton,
			  Qt::NoModifier, Qt::NoScrollPhase, false);
	QApplication::sendEvent(&widget, &event);
	return event.isAccepted();
}

void press_key(QWidget &widget, Qt::Key key)
{
	QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
	QApplication::sendEvent(&widget, &press);
}

} // namespace

TEST_F(Sliders, DoubleValuesRoundHalvesAwayFromZero)
{
	DoubleSlider slider;
	std::vector<double> reported;
	QObject::connect(&slider, &DoubleSlider::doubleValChanged, [&](double value) { reported.push_back(value); });
	// Slider positions count steps from the minimum: (1 - 0) / 0.25 gives positions 0 to 4.
	slider.setDoubleRange(0, 1, 0.25, 0);
	EXPECT_EQ(slider.minimum(), 0);
	EXPECT_EQ(slider.maximum(), 4);
	slider.setDoubleVal(0.375);
	EXPECT_EQ(slider.value(), 2);
	// 0.625 / 0.25 is 2.5 and goes up to 3. Rounding halves to even would give 2 here, while 0.375
	// (1.5 steps) would give 2 under both rules.
	slider.setDoubleVal(0.625);
	EXPECT_EQ(slider.value(), 3);
	EXPECT_EQ(reported, (std::vector<double>{0.5, 0.75}));
}

TEST_F(Sliders, DoubleRangesTruncateTheirTop)
{
	DoubleSlider slider;
	double last = 0;
	QObject::connect(&slider, &DoubleSlider::doubleValChanged, [&](double value) { last = value; });
	// 20 / 3 is 6.67 steps, cut to 6, so the highest value that can be reached is -10 + 6 * 3 = 8.
	// Asking for 10 stops there and reports 8.
	slider.setDoubleRange(-10, 10, 3, 0);
	EXPECT_EQ(slider.maximum(), 6);
	slider.setDoubleVal(10);
	EXPECT_EQ(slider.value(), 6);
	EXPECT_DOUBLE_EQ(last, 8);
}

TEST_F(Sliders, UnusableDoubleRangesGiveZeroToZero)
{
	struct Case {
		double min, max, step;
		int top;
	};
	// A zero, negative, infinite or NaN input leaves a range of 0 to 0. The last case is valid but
	// needs 1e15 steps, more than an int holds, so the top stops at INT_MAX.
	const Case cases[] = {
		{0, 1, 0, 0},           {0, 1, -0.5, 0},     {0, NAN, 0.1, 0},
		{-INFINITY, 1, 0.1, 0}, {0, 1, INFINITY, 0}, {0, 1e12, 1e-3, INT_MAX},
	};
	for (const Case &c : cases) {
		DoubleSlider slider;
		slider.setDoubleRange(c.min, c.max, c.step, c.max);
		EXPECT_EQ(slider.minimum(), 0) << c.min << " " << c.max << " " << c.step;
		EXPECT_EQ(slider.maximum(), c.top) << c.min << " " << c.max << " " << c.step;
	}
}

// An ignored wheel event is what the toolkit hands on to the scroll area around the widget (events
// sent by a test are not handed on, so the ignoring is what is checked).
TEST_F(Sliders, TheWheelIsLeftToTheAreaUntilTheWidgetHasTheFocus)
{
	QScrollArea area;
	auto *content = new QWidget;
	auto *layout = new QVBoxLayout(content);
	// Takes the focus away from the widget under test at the start of each round.
	auto *other = new QSlider(Qt::Horizontal);
	layout->addWidget(other);
	auto *slider = new SliderIgnoreScroll(Qt::Horizontal);
	slider->setRange(0, 100);
	slider->setValue(50);
	layout->addWidget(slider);
	auto *spin = new SpinBoxIgnoreScroll;
	spin->setRange(0, 100);
	spin->setValue(50);
	layout->addWidget(spin);
	layout->addStretch();
	content->resize(280, 2000);
	// The area takes ownership of the content, and with it of the widgets in the layout, so the
	// plain pointers need no delete.
	area.setWidget(content);
	area.resize(300, 200);
	area.show();
	// A widget has the keyboard focus only in the active window, so without this the hasFocus()
	// check below would fail.
	QApplication::setActiveWindow(&area);

	const std::function<int()> values[] = {[slider] { return slider->value(); }, [spin] { return spin->value(); }};
	QWidget *const widgets[] = {slider, spin};
	for (int i = 0; i < 2; i++) {
		QWidget &widget = *widgets[i];
		EXPECT_EQ(widget.focusPolicy(), Qt::StrongFocus) << i;
		other->setFocus();
		ASSERT_FALSE(widget.hasFocus()) << i;
		EXPECT_FALSE(send_wheel(widget)) << i;
		EXPECT_EQ(values[i](), 50) << i;

		widget.setFocus(Qt::MouseFocusReason);
		ASSERT_TRUE(widget.hasFocus()) << i;
		EXPECT_TRUE(send_wheel(widget)) << i;
		// Only the change is checked, as the size of a wheel step depends on the widget and on
		// system settings.
		EXPECT_NE(values[i](), 50) << i;
	}
}

TEST_F(Sliders, AnAbsoluteSliderJumpsToTheClickAndReportsTheHoveredValue)
{
	AbsoluteSlider slider;
	slider.setStyle(fusion.get());
	slider.setOrientation(Qt::Horizontal);
	slider.setRange(0, 100);
	slider.resize(200, 30);
	std::vector<int> moved, hovered;
	QObject::connect(&slider, &QSlider::sliderMoved, [&](int value) { moved.push_back(value); });
	QObject::connect(&slider, &AbsoluteSlider::absoluteSliderHovered, [&](int value) { hovered.push_back(value); });

	const QRect groove = groove_of(slider);
	const QPoint middle(groove.left() + groove.width() / 2, groove.center().y());
	// Only the left button makes the slider jump, so this press must neither change the value nor
	// report a move.
	send_mouse(slider, QEvent::MouseButtonPress, middle, Qt::RightButton, Qt::RightButton);
	EXPECT_EQ(slider.value(), 0);
	EXPECT_TRUE(moved.empty());

	send_mouse(slider, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
	EXPECT_NEAR(slider.value(), 50, 1);
	// Setting the value of a slider held down reports the move too.
	ASSERT_FALSE(moved.empty());
	EXPECT_EQ(moved.back(), slider.value());
	send_mouse(slider, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
	// Counted after the release, so the check below can show that hovering adds no sliderMoved.
	const size_t movesAfterRelease = moved.size();

	// 50 pixels past the end of the groove: the reported value is held at the maximum and does not
	// run beyond it.
	send_mouse(slider, QEvent::MouseMove, QPoint(groove.right() + 50, middle.y()), Qt::NoButton, Qt::NoButton);
	ASSERT_EQ(hovered.size(), 1u);
	EXPECT_EQ(hovered[0], 100);
	EXPECT_EQ(moved.size(), movesAfterRelease);
}

TEST_F(Sliders, AnAbsoluteSliderSwallowsUpAndDown)
{
	AbsoluteSlider slider;
	slider.setOrientation(Qt::Horizontal);
	slider.setRange(0, 100);
	slider.setValue(50);
	press_key(slider, Qt::Key_Up);
	press_key(slider, Qt::Key_Down);
	EXPECT_EQ(slider.value(), 50);
	press_key(slider, Qt::Key_Right);
	EXPECT_EQ(slider.value(), 51);
}

namespace {

// The slider itself is not drawn over the ticks, so every tick pixel can be seen.
class SliderTicksOnlyStyle : public QProxyStyle {
      public:
	// The proxy takes ownership of the Fusion style passed to it.
	SliderTicksOnlyStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
	void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
				const QWidget *widget) const override
	{
		if (control != CC_Slider)
			QProxyStyle::drawComplexControl(control, option, painter, widget);
	}
};

} // namespace

TEST_F(Sliders, TicksStandAtTheComputedPixels)
{
	// A strong colour that the rest of the picture is not expected to contain, so an exact match
	// marks a tick.
	const QColor tick(255, 0, 255);
	SliderTicksOnlyStyle style;
	for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
		const bool horizontal = orientation == Qt::Horizontal;
		AbsoluteSlider slider;
		slider.setStyle(&style);
		slider.setOrientation(orientation);
		slider.resize(horizontal ? QSize(200, 40) : QSize(40, 200));
		slider.setRange(0, 10);
		slider.setSingleStep(1);
		slider.setValue(10);
		slider.drawTicks = true;
		// Checked before the colour is replaced, as this is the default of a new slider.
		EXPECT_EQ(slider.property("tickColor").value<QColor>(), QColor(91, 98, 115, 255));
		// Style sheets set the colour through the property.
		ASSERT_TRUE(slider.setProperty("tickColor", tick));

		const QRect groove = groove_of(slider);
		const QRect handle = handle_of(slider);
		const int handleLength = horizontal ? handle.width() : handle.height();
		// The handle stays inside the groove, so its centre travels the groove's length less one
		// handle, starting half a handle in. The ticks mark these centres.
		const int available = (horizontal ? groove.width() : groove.height()) - handleLength;
		const int start = horizontal ? groove.left() : groove.top();
		const int thickness = horizontal ? groove.height() : groove.width();
		const int centre =
			horizontal ? (groove.top() + groove.bottom()) / 2 : (groove.left() + groove.right()) / 2;
		// The groove's thickness plus one and a half times that, but at least 8 pixels more than
		// the groove. A thickness of 6 gives max(15, 14) = 15, and 4 gives max(10, 12) = 12.
		const int length = std::max(thickness + int(1.5 * thickness), thickness + 8);
		const int crossStart = centre - length / 2 + 1;

		std::set<std::pair<int, int>> expected;
		for (int v = 0; v <= 10; v++) {
			// Fractions are cut: with 187 pixels available, value 5 lies at 93.5 and is drawn at
			// 93, before the offsets are added.
			const int position = int(std::floor(v / 10.0 * available)) + start + handleLength / 2;
			for (int across = crossStart; across < crossStart + length; across++) {
				const QPoint pixel = horizontal ? QPoint(position, across) : QPoint(across, position);
				// A tick may be longer than the widget is thick; the parts outside cannot appear
				// in the picture.
				if (slider.rect().contains(pixel))
					expected.insert({pixel.x(), pixel.y()});
			}
		}
		const QImage image = slider.grab().toImage();
		std::set<std::pair<int, int>> found;
		std::set<int> positions;
		for (int x = 0; x < image.width(); x++)
			for (int y = 0; y < image.height(); y++)
				if (image.pixelColor(x, y) == tick) {
					found.insert({x, y});
					positions.insert(horizontal ? x : y);
				}
		// Values 0 to 10 with both ends included make eleven separate ticks.
		EXPECT_EQ(positions.size(), 11u) << orientation;
		// Comparing whole sets catches stray pixels as well as missing ones.
		EXPECT_EQ(found, expected) << orientation;
		EXPECT_EQ(*positions.begin(), start + handleLength / 2) << orientation;
		EXPECT_EQ(*positions.rbegin(), start + available + handleLength / 2) << orientation;
	}
}

TEST_F(Sliders, NoTicksForAnEmptyRangeOrAStepThatDoesNotAdvance)
{
	const QColor tick(255, 0, 255);
	struct Case {
		int min, max, step;
	};
	// An empty range, a reversed one, which QSlider turns into 6 to 6, and a step of 0, with which
	// a loop adding the step would never reach the maximum.
	for (const Case &c : {Case{5, 5, 1}, Case{6, 5, 1}, Case{0, 10, 0}}) {
		AbsoluteSlider slider;
		slider.setStyle(fusion.get());
		slider.resize(200, 40);
		slider.setOrientation(Qt::Horizontal);
		slider.setRange(c.min, c.max);
		slider.setSingleStep(c.step);
		slider.drawTicks = true;
		slider.setTickColor(tick);
		const QImage image = slider.grab().toImage();
		int ticks = 0;
		for (int x = 0; x < image.width(); x++)
			for (int y = 0; y < image.height(); y++)
				ticks += image.pixelColor(x, y) == tick;
		EXPECT_EQ(ticks, 0) << c.min << ".." << c.max << " step " << c.step;
	}
}

TEST_F(Sliders, AClickBesideTheHandleOfAnIgnoreClickSliderDoesNothing)
{
	SliderIgnoreClick slider(Qt::Horizontal);
	slider.setStyle(fusion.get());
	slider.setRange(0, 100);
	slider.resize(200, 30);
	const QRect handle = handle_of(slider);
	// At value 0 the handle is at the left end, so x = 150 lies well beside it.
	send_mouse(slider, QEvent::MouseButtonPress, QPoint(150, handle.center().y()), Qt::LeftButton, Qt::LeftButton);
	send_mouse(slider, QEvent::MouseButtonRelease, QPoint(150, handle.center().y()), Qt::LeftButton, Qt::NoButton);
	EXPECT_EQ(slider.value(), 0);

	send_mouse(slider, QEvent::MouseButtonPress, handle.center(), Qt::LeftButton, Qt::LeftButton);
	// A move has no button of its own; the left button in the held set is what makes it a drag.
	send_mouse(slider, QEvent::MouseMove, QPoint(100, handle.center().y()), Qt::NoButton, Qt::LeftButton);
	send_mouse(slider, QEvent::MouseButtonRelease, QPoint(100, handle.center().y()), Qt::LeftButton, Qt::NoButton);
	// x = 100 is about the middle of the 200 pixels. The loose bound leaves room for the handle's
	// width and for where it was grabbed.
	EXPECT_GT(slider.value(), 30);
}

TEST_F(Sliders, ABalanceSliderReportsDoubleClicksWithoutMoving)
{
	BalanceSlider slider;
	slider.setOrientation(Qt::Horizontal);
	slider.setRange(0, 100);
	slider.setValue(50);
	slider.resize(200, 30);
	int clicks = 0;
	QObject::connect(&slider, &BalanceSlider::doubleClicked, [&] { clicks++; });
	// Near the left end, far from the handle at 50, so a jump to the pointer would show in the
	// value.
	send_mouse(slider, QEvent::MouseButtonDblClick, QPoint(10, 15), Qt::LeftButton, Qt::LeftButton);
	EXPECT_EQ(clicks, 1);
	EXPECT_EQ(slider.value(), 50);
}
