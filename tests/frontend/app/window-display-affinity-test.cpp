// The capture-exclusion rule, through a backend that records what it is asked.
#include "frontend/main-window/main-window-fixture.hpp"
#include "app/window-display-affinity.hpp"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in for the platform's window affinity calls so that the capture-exclusion rule can be
// tested anywhere. The fake answers with preset values and notes the values it is asked to set.
// For each table row the test installs a new fake, stores the hide setting, marks the window as
// projector or not, and compares the recorded calls with the expected ones.
struct FakeAffinity final : DisplayAffinityBackend {
	bool supported = true;
	bool readable = true;
	uint32_t current = 0;
	// Borrowed from the test, which gives the backend away and could not read a vector held inside
	// it.
	std::vector<uint32_t> *set = nullptr;

	bool Supported() const override { return supported; }
	bool Get(QWindow *, uint32_t &affinity) override
	{
		// Filled in even when the read is reported as failed; the return value tells the caller
		// whether to use it.
		affinity = current;
		return readable;
	}
	void Set(QWindow *, uint32_t affinity) override { set->push_back(affinity); }
};

struct AffinityCase {
	const char *what;
	bool supported;
	bool readable;
	bool hide;
	bool projector;
	uint32_t current;
	std::vector<uint32_t> set;
};

class CaptureExclusion : public MainWindowTest {
      protected:
	void TearDown() override
	{
		// The fake goes first, so nothing in the base teardown can reach a backend whose recording
		// vector is already gone.
		SetDisplayAffinityBackend(nullptr);
		MainWindowTest::TearDown();
	}
};

} // namespace

TEST_F(CaptureExclusion, SetsTheWantedAffinityOnlyWhenItDiffers)
{
	// Hiding a window at 0 sets 0x11 once, and one already at 0x11 is left alone. A projector
	// wants 0 even with hiding on, so at 0 there is nothing to set.
	const AffinityCase cases[] = {
		{"hide a plain window", true, true, true, false, 0, {0x11}},
		{"already hidden", true, true, true, false, 0x11, {}},
		{"show a hidden window", true, true, false, false, 0x11, {0}},
		{"a projector stays capturable", true, true, true, true, 0, {}},
		{"an unreadable affinity", true, false, true, false, 0, {}},
		{"an unsupported platform", false, true, true, false, 0, {}},
	};
	QWidget widget;
	// Forces the native window to be created; without it windowHandle() would be null.
	widget.winId();
	for (const AffinityCase &c : cases) {
		std::vector<uint32_t> set;
		auto backend = std::make_unique<FakeAffinity>();
		backend->supported = c.supported;
		backend->readable = c.readable;
		backend->current = c.current;
		backend->set = &set;
		SetDisplayAffinityBackend(std::move(backend));
		config_set_bool(app->GetUserConfig(), "BasicWindow", "HideVUKWindowsFromCapture", c.hide);
		widget.windowHandle()->setProperty("isVUKProjectorWindow", c.projector);
		SetWindowDisplayAffinity(widget.windowHandle());
		EXPECT_EQ(set, c.set) << c.what;
	}
}
