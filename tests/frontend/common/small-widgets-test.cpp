// The small labels, buttons and inputs, and the label and layout helpers.
#include "common/check-boxes.hpp"
#include "dialogs/color-select.hpp"
#include "common/menu-button.hpp"
#include "common/small-labels.hpp"
#include "common/spin-boxes.hpp"
#include "common/text-widgets.hpp"
#include "common/url-push-button.hpp"
#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/wait-until.hpp"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// The base set-up runs before StartApp, and both are done before a test body constructs its
// widgets, because Qt allows a QWidget only once a QApplication exists.
class SmallWidgets : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
	}
};

// Delivers the event straight to the widget with sendEvent, so its handler has finished on return
// and the widget need not be shown. There is no hit test on the way, so a position may lie outside
// the widget, such as x 150 on a box 100 wide.
void send_mouse(QWidget &widget, QEvent::Type type, QPoint position, Qt::MouseButton button = Qt::LeftButton)
{
	// Qt's buttons() tells what is still held after the event. A release therefore names its
	// button as the cause but reports none as held.
	const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
	QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, Qt::NoModifier);
	QApplication::sendEvent(&widget, &event);
}

// Closes the next popup menu from a timer, once it is up, and counts it.
void close_next_popup(int &opened)
{
	// The timer belongs to qApp because it has to outlive this call: it fires later, while the
	// menu is open. The caller's counter is captured by reference and must still exist then.
	auto *timer = new QTimer(qApp);
	// The lambda takes a copy, which keeps the same starting moment, so the deadline counts from
	// the call and not from the first tick.
	QElapsedTimer started;
	started.start();
	QObject::connect(timer, &QTimer::timeout, timer, [timer, started, &opened] {
		QWidget *popup = QApplication::activePopupWidget();
		// Keeps polling every 10 ms while there is neither a popup nor an expired deadline. After
		// the deadline the timer ends without counting, and the caller sees 0 instead of 1.
		if (!popup && started.elapsed() < vuk_test::wait_deadline.count())
			return;
		// Stopped before the popup is closed, so one call counts at most one popup. The timer is
		// inside its own timeout here, hence deleteLater and not delete.
		timer->stop();
		timer->deleteLater();
		if (popup) {
			opened++;
			popup->close();
		}
	});
	timer->start(10);
}

// Records the addresses that would have been opened.
class UrlRecorder : public QObject {
	Q_OBJECT

      public:
	// Kept in the order of opening, which the final comparison in the address test relies on.
	std::vector<QUrl> opened;

      public slots:
	// QDesktopServices finds this slot by the name "open" given to setUrlHandler. That needs
	// Q_OBJECT above and the moc include at the end of the file.
	void open(const QUrl &url) { opened.push_back(url); }
};

// Records the state and render hints that a check box is drawn with.
class MenuCheckBoxStateStyle : public QProxyStyle {
      public:
	// Notes the option only for CE_CheckBox, then passes every element on, so the drawing itself
	// is unchanged. The method is const in QStyle, which is why the two recording fields are
	// mutable.
	void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
			 const QWidget *widget) const override
	{
		if (element == CE_CheckBox) {
			lastState = option->state;
			smooth = painter->renderHints().testFlag(QPainter::SmoothPixmapTransform);
		}
		QProxyStyle::drawControl(element, option, painter, widget);
	}
	// Paints the box and tells whether it was drawn highlighted.
	bool DrawnHighlighted(QWidget &box) const
	{
		// Cleared first, so that a paint which never reaches CE_CheckBox reads as not highlighted
		// instead of repeating the previous result. grab() then paints at once, even for a hidden
		// box.
		lastState = QStyle::State_None;
		box.grab();
		// Both flags are required; a box that is only hovered or only selected does not count as
		// highlighted.
		return lastState.testFlag(State_MouseOver) && lastState.testFlag(State_Selected);
	}
	mutable QStyle::State lastState;
	mutable bool smooth = false;
};

} // namespace

TEST_F(SmallWidgets, AMenuButtonOpensItsMenuOnlyFromItsRightmost30Pixels)
{
	MenuButton button;
	QMenu menu;
	menu.addAction("Entry");
	button.setMenu(&menu);
	button.resize(200, 30);
	int clicks = 0;
	QObject::connect(&button, &QPushButton::clicked, [&] { clicks++; });

	// With a width of 200 the menu zone starts at 200 - 30 = 170, so x 150 still acts as an
	// ordinary button: down on press, clicked on release.
	send_mouse(button, QEvent::MouseButtonPress, {150, 15});
	EXPECT_TRUE(button.isDown());
	send_mouse(button, QEvent::MouseButtonRelease, {150, 15});
	EXPECT_EQ(clicks, 1);

	// 170 is the first pixel of the menu zone, 180 lies well inside it.
	for (int x : {170, 180}) {
		int opened = 0;
		// Has to be armed before the press. The count is read right after send_mouse, so the press
		// must come back only once the menu has been opened and closed by the timer.
		close_next_popup(opened);
		send_mouse(button, QEvent::MouseButtonPress, {x, 15});
		EXPECT_EQ(opened, 1) << x;
	}
	// Still the one click from x 150: opening the menu is not a click.
	EXPECT_EQ(clicks, 1);
}

TEST_F(SmallWidgets, AMenuButtonOpensItsMenuOnSpaceOrDownAndClicksOnReturn)
{
	MenuButton button;
	QMenu menu;
	menu.addAction("Entry");
	button.setMenu(&menu);
	// Stores the signal's argument and not just a count, so that one comparison checks both how
	// often it was emitted and with which value.
	std::vector<bool> clicks;
	QObject::connect(&button, &QPushButton::clicked, [&](bool checked) { clicks.push_back(checked); });
	for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down}) {
		int opened = 0;
		close_next_popup(opened);
		QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
		QApplication::sendEvent(&button, &press);
		EXPECT_EQ(opened, 1) << key;
	}
	EXPECT_TRUE(clicks.empty());
	for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
		QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
		QApplication::sendEvent(&button, &press);
	}
	// One entry for each of the two keys. Both are false because the button is not checkable.
	EXPECT_EQ(clicks, (std::vector<bool>{false, false}));
}

TEST_F(SmallWidgets, AMenuCheckBoxTogglesOnlyWhenReleasedInside)
{
	QMenu menu;
	auto *box = new MenuCheckBox("Option", &menu);
	auto *action = new QWidgetAction(&menu);
	// The widget action takes ownership of the box and the menu owns the action, so the test
	// deletes neither.
	action->setDefaultWidget(box);
	box->setAction(action);
	// A width of 100 puts x 10 inside the box and x 150 outside it.
	box->resize(100, 20);

	send_mouse(*box, QEvent::MouseButtonPress, {10, 10});
	send_mouse(*box, QEvent::MouseButtonRelease, {10, 10});
	EXPECT_TRUE(box->isChecked());

	// The move to x 150 ends the press. The release is back at x 10, but with no move inside
	// before it, so the box stays checked.
	send_mouse(*box, QEvent::MouseButtonPress, {10, 10});
	send_mouse(*box, QEvent::MouseMove, {150, 10});
	send_mouse(*box, QEvent::MouseButtonRelease, {10, 10});
	EXPECT_TRUE(box->isChecked());

	// Here the pointer is simply let go outside, without a move event; that does not toggle
	// either.
	send_mouse(*box, QEvent::MouseButtonPress, {10, 10});
	send_mouse(*box, QEvent::MouseButtonRelease, {150, 10});
	EXPECT_TRUE(box->isChecked());
}

TEST_F(SmallWidgets, AMenuCheckBoxIsHighlightedUntilTheMenuMovesOnOrHides)
{
	MenuCheckBoxStateStyle style;
	QMenu menu;
	auto *box = new MenuCheckBox("Option", &menu);
	box->setStyle(&style);
	auto *action = new QWidgetAction(&menu);
	action->setDefaultWidget(box);
	box->setAction(action);
	QAction *other = menu.addAction("Other");
	box->resize(100, 20);
	EXPECT_EQ(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
	EXPECT_EQ(box->contentsMargins(), QMargins());

	EXPECT_FALSE(style.DrawnHighlighted(*box));
	// Valid only after the first DrawnHighlighted call, since painting is what records the hint.
	EXPECT_TRUE(style.smooth);
	// The hover is simulated, so the result does not depend on where the real pointer is.
	QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
	QApplication::sendEvent(box, &enter);
	EXPECT_TRUE(style.DrawnHighlighted(*box));
	// Hovering the box's own entry keeps the highlight; another entry takes it away.
	emit menu.hovered(action);
	EXPECT_TRUE(style.DrawnHighlighted(*box));
	emit menu.hovered(other);
	EXPECT_FALSE(style.DrawnHighlighted(*box));

	// Hovering the other entry has just ended the highlight. Without entering again, the check
	// after aboutToHide would pass even if hiding did nothing.
	QApplication::sendEvent(box, &enter);
	emit menu.aboutToHide();
	EXPECT_FALSE(style.DrawnHighlighted(*box));
	QApplication::sendEvent(box, &enter);
	QEvent leave(QEvent::Leave);
	QApplication::sendEvent(box, &leave);
	EXPECT_FALSE(style.DrawnHighlighted(*box));
	// setStyle does not take ownership, so the box lets go of the local style before that is
	// destroyed.
	box->setStyle(nullptr);
}

TEST_F(SmallWidgets, AMuteCheckBoxGoesFromPartialToCheckedToUnchecked)
{
	MuteCheckBox box;
	EXPECT_TRUE(box.isTristate());
	EXPECT_EQ(box.property("class").toString(), "indicator-mute");
	// The partial state is set from code here; the clicks that follow never lead back to it.
	box.setCheckState(Qt::PartiallyChecked);
	box.click();
	EXPECT_EQ(box.checkState(), Qt::Checked);
	box.click();
	EXPECT_EQ(box.checkState(), Qt::Unchecked);
	// A plain tristate QCheckBox would go from unchecked to partial at this point. This one
	// alternates between checked and unchecked.
	box.click();
	EXPECT_EQ(box.checkState(), Qt::Checked);
}

TEST_F(SmallWidgets, SilentUpdatesEmitNothingAndKeepTheBlockingState)
{
	SilentUpdateCheckBox box;
	SilentUpdateSpinBox spin;
	int signals_seen = 0;
	QObject::connect(&box, &QCheckBox::toggled, [&] { signals_seen++; });
	QObject::connect(&spin, &QSpinBox::valueChanged, [&] { signals_seen++; });
	box.setCheckedSilently(true);
	spin.setValueSilently(7);
	EXPECT_TRUE(box.isChecked());
	EXPECT_EQ(spin.value(), 7);
	EXPECT_EQ(signals_seen, 0);
	// The silent setters must put the earlier blocking state back. Here it was off, so it is off
	// again.
	EXPECT_FALSE(box.signalsBlocked());

	// The opposite case: a caller who blocked signals must find them still blocked, so the setter
	// may not simply unblock at its end.
	spin.blockSignals(true);
	spin.setValueSilently(8);
	EXPECT_TRUE(spin.signalsBlocked());
}

TEST_F(SmallWidgets, LongLabelTextsAreCutAt80WithTheWholeTextAsTooltip)
{
	QLabel label;
	// 79 characters is the longest text that is left alone.
	const QString short_text(79, 's');
	SetLabelTextTruncated(&label, short_text);
	EXPECT_EQ(label.text(), short_text);
	EXPECT_TRUE(label.toolTip().isEmpty());

	// 80 is the first length that is treated as cut. The first 80 characters are kept and dots
	// added, so this text loses nothing and the label shows 83 characters.
	const QString long_text(80, 'l');
	SetLabelTextTruncated(&label, long_text);
	EXPECT_EQ(label.text(), long_text + "...");
	EXPECT_EQ(label.toolTip(), long_text);

	// A short text must also clear the tooltip left by the long one, or the label would explain a
	// text it no longer shows.
	SetLabelTextTruncated(&label, short_text);
	EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST_F(SmallWidgets, DeletingALayoutTakesItsWidgetsAndNestedLayouts)
{
	QWidget parent;
	auto *layout = new QHBoxLayout(&parent);
	// QPointer turns null when its object is deleted. No events are processed before the checks,
	// so the widgets must be deleted directly and not through deleteLater.
	QPointer<QLabel> outer = new QLabel("a");
	layout->addWidget(outer);
	auto *inner = new QHBoxLayout;
	layout->addLayout(inner);
	QPointer<QLabel> nested = new QLabel("b");
	inner->addWidget(nested);
	DeleteLayoutContents(layout);
	// A null layout is accepted and does nothing.
	DeleteLayoutContents(nullptr);
	EXPECT_TRUE(outer.isNull());
	EXPECT_TRUE(nested.isNull());
	// The outer layout goes too, not only what it holds, which leaves the parent free to take a
	// new one.
	EXPECT_EQ(parent.layout(), nullptr);
}

TEST_F(SmallWidgets, AnIconLabelKeepsItsPictureSizeUntilTheIconIsSetAgain)
{
	IconLabel label;
	// Larger than both icon sizes used below, because QIcon scales a pixmap down but not up; a
	// smaller picture would hide the effect of the size.
	QPixmap picture(64, 64);
	picture.fill(Qt::red);
	label.setIcon(QIcon(picture));
	EXPECT_EQ(label.pixmap().size(), QSize(16, 16));
	// Only remembers the size. The pixmap on show stays at 16 until setIcon renders it anew.
	label.setIconSize(32);
	EXPECT_EQ(label.pixmap().size(), QSize(16, 16));
	label.setIcon(QIcon(picture));
	EXPECT_EQ(label.pixmap().size(), QSize(32, 32));
}

TEST_F(SmallWidgets, AClickableLabelReportsPresses)
{
	ClickableLabel label;
	int clicks = 0;
	QObject::connect(&label, &ClickableLabel::clicked, [&] { clicks++; });
	// The press alone counts; no release is needed.
	send_mouse(label, QEvent::MouseButtonPress, {1, 1});
	EXPECT_EQ(clicks, 1);
}

TEST_F(SmallWidgets, AnUrlButtonOpensOnlyWebAddresses)
{
	UrlRecorder recorder;
	// The schemes to be refused get a handler as well. If one were opened by mistake, it would
	// land in the recorder and fail the comparison instead of starting a program.
	for (const char *scheme : {"http", "https", "file", "mailto", "ftp"})
		QDesktopServices::setUrlHandler(scheme, &recorder, "open");
	UrlPushButton button;
	int clicks = 0;
	QObject::connect(&button, &QPushButton::clicked, [&] { clicks++; });
	// No target is set yet, so the press has nothing to open.
	send_mouse(button, QEvent::MouseButtonPress, {1, 1});
	EXPECT_TRUE(recorder.opened.empty());

	// The tooltip shows the address decoded, "a b", while the address handed over for opening
	// keeps its %20, as the last comparison checks.
	button.setTargetUrl(QUrl("https://example.com/a%20b"));
	EXPECT_EQ(button.toolTip(), "https://example.com/a b");
	send_mouse(button, QEvent::MouseButtonPress, {1, 1});
	log_capture logs;
	for (const char *refused : {"file:///etc/passwd", "mailto:a@example.com", "ftp://example.com/"}) {
		button.setTargetUrl(QUrl(refused));
		send_mouse(button, QEvent::MouseButtonPress, {1, 1});
	}
	// One warning for each refused press, in order, naming the scheme but not the address.
	EXPECT_EQ(logs.texts(LOG_WARNING),
		  (std::vector<std::string>{"Refused to open an address with the scheme 'file'",
					    "Refused to open an address with the scheme 'mailto'",
					    "Refused to open an address with the scheme 'ftp'"}));
	// A refusal does not stick: the next web address opens again.
	button.setTargetUrl(QUrl("http://example.com/"));
	send_mouse(button, QEvent::MouseButtonPress, {1, 1});
	EXPECT_EQ(recorder.opened, (std::vector<QUrl>{QUrl("https://example.com/a%20b"), QUrl("http://example.com/")}));
	EXPECT_EQ(clicks, 0);
	EXPECT_FALSE(button.isDown());
	// The recorder is local to this test, so the handlers must be removed before it is destroyed,
	// or later calls would reach a dead object.
	for (const char *scheme : {"http", "https", "file", "mailto", "ftp"})
		QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(SmallWidgets, AVerticalScrollAreaNarrowsItsWidget)
{
	VScrollArea area;
	auto *content = new QWidget;
	area.setWidget(content);
	EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
	area.resize(300, 100);
	area.show();
	area.resize(120, 100);
	// Runs the events still pending from the show and the resizes before the widths are compared.
	QApplication::processEvents();
	// The area hears of its viewport's resizes too, which fits the widget inside the frame.
	EXPECT_EQ(content->maximumWidth(), area.viewport()->width());
	EXPECT_LE(content->maximumWidth(), 120);
}

TEST_F(SmallWidgets, TheColorSelectFormHasEightNamedPresets)
{
	ColorSelect select;
	EXPECT_EQ(select.objectName(), "ColorSelect");
	for (int i = 1; i <= 8; i++) {
		// Found by object name, preset1 to preset8. The assertion stops the test on a missing one,
		// as the pointer is used right after it.
		auto *button = select.findChild<QPushButton *>(QString("preset%1").arg(i));
		ASSERT_NE(button, nullptr) << i;
		EXPECT_EQ(button->property("preset").toString(), QString::number(i));
		// Equal minimum and maximum pin the button to 22 by 22 whatever the layout offers.
		EXPECT_EQ(button->minimumSize(), QSize(22, 22));
		EXPECT_EQ(button->maximumSize(), QSize(22, 22));
	}
}

TEST_F(SmallWidgets, APlainTextEditKeepsWhiteSpaceInTheFixedFont)
{
	VUKPlainTextEdit fixed;
	EXPECT_EQ(fixed.document()->defaultStyleSheet(), "font { white-space: pre; }");
	const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
	// A system font "Monospace" of 10 points, for example, gives "font-family: Monospace;
	// font-size: 10pt;".
	EXPECT_EQ(fixed.styleSheet(),
		  QString("font-family: %1; font-size: %2pt;").arg(font.family()).arg(font.pointSize()));
	// With false as second argument no font is imposed, so the edit has no style sheet of its own.
	VUKPlainTextEdit proportional(nullptr, false);
	EXPECT_TRUE(proportional.styleSheet().isEmpty());
}

#include "small-widgets-test.moc"
