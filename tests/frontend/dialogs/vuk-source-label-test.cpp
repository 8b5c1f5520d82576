// The source label follows renames, hears of removal and destruction once, and is touched only on
// the UI thread when the core calls from another.
#include "dialogs/vuk-source-label.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/frontend-core-test.hpp"
#include "support/wait-until.hpp"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

using SourceLabel = FrontendCoreTest;

// Runs the event loop until the condition holds or the deadline passes. The condition is tested
// once more at the end, so a result that arrives in the last round still counts, and the caller
// decides what a timeout means.
template <typename Condition> bool wait_for_events(Condition condition)
{
	QElapsedTimer started;
	started.start();
	while (!condition() && started.elapsed() < vuk_test::wait_deadline.count())
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	return condition();
}

} // namespace

TEST_F(SourceLabel, ShowsTheNameAndFollowsRenamesOnTheUIThread)
{
	vuk_source *source = core->AddVideo("Camera");
	VUKSourceLabel label(source);
	EXPECT_EQ(label.text(), "Camera");
	std::vector<std::string> names;
	QObject::connect(&label, &VUKSourceLabel::renamed, [&](const char *name) { names.push_back(name); });
	// A rename on the UI thread reaches the label within the call, so no events are run before the
	// checks.
	vuk_source_set_name(source, "Webcam");
	EXPECT_EQ(label.text(), "Webcam");
	EXPECT_EQ(names, std::vector<std::string>{"Webcam"});
}

TEST_F(SourceLabel, ARenameOnAnotherThreadReachesTheLabelQueued)
{
	vuk_source *source = core->AddVideo("Camera");
	VUKSourceLabel label(source);
	std::vector<std::pair<std::string, bool>> names;
	QObject::connect(&label, &VUKSourceLabel::renamed, [&](const char *name) {
		// The lambda is connected without a receiver and so runs on whichever thread emits;
		// comparing threads here shows where the label sent its signal.
		names.emplace_back(name, QThread::currentThread() == label.thread());
	});
	std::thread([source] { vuk_source_set_name(source, "Renamed elsewhere"); }).join();
	// The join proves that the core already has the new name. The label still shows the old one,
	// as its update waits in the event queue.
	EXPECT_EQ(label.text(), "Camera");
	EXPECT_TRUE(names.empty());
	ASSERT_TRUE(wait_for_events([&] { return !names.empty(); }));
	EXPECT_EQ(label.text(), "Renamed elsewhere");
	EXPECT_EQ(names, (std::vector<std::pair<std::string, bool>>{{"Renamed elsewhere", true}}));
}

TEST_F(SourceLabel, RemovalAndDestructionAreReportedOnceEach)
{
	// Created directly, so that the test holds the reference and can give it up to let the source
	// die.
	vuk_source *source = vuk_source_create("fake_video", "Gone", nullptr, nullptr);
	ASSERT_NE(source, nullptr);
	VUKSourceLabel label(source);
	int removed = 0, destroyed = 0, clicked = 0;
	QObject::connect(&label, &VUKSourceLabel::removed, [&] { removed++; });
	QObject::connect(&label, &VUKSourceLabel::destroyed, [&] { destroyed++; });
	QObject::connect(&label, &VUKSourceLabel::clicked, [&] { clicked++; });
	vuk_source_remove(source);
	EXPECT_EQ(removed, 1);
	vuk_source_release(source);
	// The core may destroy the source on a thread of its own.
	ASSERT_TRUE(wait_for_events([&] { return destroyed > 0; }));
	// One more round, so that a second report still in the queue would show up in the counts.
	QCoreApplication::processEvents();
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(removed, 1);

	QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
			  Qt::NoModifier);
	// The label outlives its source and must still take clicks.
	QApplication::sendEvent(&label, &press);
	EXPECT_EQ(clicked, 1);
}
