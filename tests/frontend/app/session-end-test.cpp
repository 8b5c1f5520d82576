// The session-end decisions against a fake main window, and the native filter that passes all.
#include "app/session-end.hpp"

#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

// Checks how the end of a desktop session is answered, with a window that only records the calls
// it gets. The query step saves the settings first and reports whether the system has to wait for
// the user; the end step shuts the window down if the session really ends. The recorded order is
// the evidence, and the close shows up only after the event loop has run.
class FakeWindow final : public SessionEndHost {
      public:
	void SaveWindowSettings() override { calls.push_back("SaveWindowSettings"); }
	bool ShouldConfirmExit() override
	{
		calls.push_back("ShouldConfirmExit");
		return confirm;
	}
	void close() override { calls.push_back("close"); }
	void Shutdown() override { calls.push_back("Shutdown"); }

	bool confirm = false;
	std::vector<std::string> calls;
};

struct QueryCase {
	bool critical;
	bool confirm;
	// The expected answer, true only when the end is not critical and the window wants to ask.
	bool waits;
	std::vector<std::string> calls; // after the event loop ran
};

// QCoreApplication keeps referring to argc and argv, so they live outside the test.
int argc = 1;
char name[] = "session-end-test";
char *argv[] = {name, nullptr};

} // namespace

TEST(SessionEnd, QueryEndSavesFirstAndWaitsOnlyToAskTheUser)
{
	QCoreApplication app(argc, argv);
	// A critical end does not even ask ShouldConfirmExit, whatever its answer would be.
	const QueryCase cases[] = {
		{true, true, false, {"SaveWindowSettings"}},
		{true, false, false, {"SaveWindowSettings"}},
		{false, false, false, {"SaveWindowSettings", "ShouldConfirmExit"}},
		{false, true, true, {"SaveWindowSettings", "ShouldConfirmExit", "close"}},
	};
	for (const QueryCase &c : cases) {
		FakeWindow window;
		window.confirm = c.confirm;
		EXPECT_EQ(HandleQueryEndSession(&window, c.critical), c.waits);
		EXPECT_EQ(std::find(window.calls.begin(), window.calls.end(), "close"), window.calls.end())
			<< "the close runs after the answer";
		EXPECT_TRUE(vuk_test::wait_until([&]() {
			QCoreApplication::processEvents();
			return window.calls.size() >= c.calls.size();
		}));
		// One more round, so that a surplus call would appear in the comparison.
		QCoreApplication::processEvents();
		EXPECT_EQ(window.calls, c.calls) << "critical " << c.critical << " confirm " << c.confirm;
	}
	// Without a window there is nobody to ask, so the system need not wait.
	EXPECT_FALSE(HandleQueryEndSession(nullptr, false));
}

TEST(SessionEnd, EndShutsDownOnlyWhenTheSessionReallyEnds)
{
	FakeWindow ending;
	EXPECT_TRUE(HandleEndSession(&ending, true));
	EXPECT_EQ(ending.calls, std::vector<std::string>{"Shutdown"});
	FakeWindow cancelled;
	// A cancelled end counts as handled but must not touch the window.
	EXPECT_TRUE(HandleEndSession(&cancelled, false));
	EXPECT_TRUE(cancelled.calls.empty());
	EXPECT_TRUE(HandleEndSession(nullptr, true));
}

TEST(SessionEnd, NativeFilterHandlesNothing)
{
	VUK::NativeEventFilter filter;
	// An arbitrary start value that shows whether the filter writes to the result.
	qintptr result = 7;
	int message = 0x11;
	for (const char *type : {"xcb_generic_event_t", "windows_generic_MSG", ""})
		EXPECT_FALSE(filter.nativeEventFilter(type, &message, &result)) << type;
	EXPECT_EQ(result, 7);
}
