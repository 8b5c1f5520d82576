// The core signal handlers of the main window against a receiver that records each slot call.
#include "libvuk/util/signal.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the main window as the target of its core signal handlers and writes down each
// slot call as text. The fixture below connects VUKBasic's handlers to the core's signals with
// this object as their data, so a core action travels through a handler to a slot here. Tests act
// on the UI thread or through OnWorker, then compare the calls. Slot names and parameters must
// match what the handlers invoke.
class SignalReceiver : public QObject {
	Q_OBJECT

      public:
	std::vector<std::string> calls;
	// Atomic because a worker reads it while the UI thread may be writing. The plain calls list is
	// read by the tests after the worker has ended.
	std::atomic<int> scenesAdded{0};
	bool onUiThread = true;

      public slots:
	void AddScene(const VUKSource &source)
	{
		Record("AddScene " + Name(source));
		scenesAdded++;
	}
	void RemoveScene(const VUKSource &source) { Record("RemoveScene " + Name(source)); }
	void RenameSources(const VUKSource &source, const QString &newName, const QString &prevName)
	{
		Record("RenameSources " + Name(source) + " " + newName.toStdString() + " " + prevName.toStdString());
	}
	void UpdateEditMenu() { Record("UpdateEditMenu"); }
	bool RemoveCanvas(const VUKCanvas &canvas)
	{
		// Reading the name needs a live canvas, so this also checks that the call keeps it alive.
		Record(std::string("RemoveCanvas ") + vuk_canvas_get_name(canvas));
		return true;
	}

      private:
	static std::string Name(const VUKSource &source) { return source ? vuk_source_get_name(source) : "(none)"; }
	void Record(const std::string &call)
	{
		// Once false it stays false, so a single call on a wrong thread is not hidden by later
		// ones.
		onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
		calls.push_back(call);
	}
};

class SignalHandlers : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		// Qt must know the reference types before it can carry them as arguments of calls between
		// threads.
		RegisterCoreRefMetaTypes();
		signal_handler *handler = vuk_get_signal_handler();
		connections.emplace_back(handler, "source_create", VUKBasic::SourceCreated, &receiver);
		connections.emplace_back(handler, "source_remove", VUKBasic::SourceRemoved, &receiver);
		connections.emplace_back(handler, "source_rename", VUKBasic::SourceRenamed, &receiver);
		connections.emplace_back(handler, "canvas_remove", VUKBasic::CanvasRemoved, &receiver);
	}
	void TearDown() override
	{
		// Disconnected before the base teardown, so signals raised during it no longer reach the
		// receiver.
		connections.clear();
		MainWindowCoreTest::TearDown();
	}

	// Runs the work on a core-like thread while the UI thread keeps delivering calls.
	template <typename Work> void OnWorker(Work &&work)
	{
		std::atomic<bool> done{false};
		std::thread worker([&] {
			work();
			done = true;
		});
		// Joining straight away would deadlock if the worker waited for a slot on the UI thread,
		// so events are pumped until the work reports that it is done.
		EXPECT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return done.load();
		}));
		worker.join();
		// Delivers calls queued after the last pass of the loop.
		QCoreApplication::processEvents();
	}

	SignalReceiver receiver;
	// Declared after the receiver and therefore destroyed before it, so a connection does not
	// outlive its target.
	std::vector<VUKSignal> connections;
};

} // namespace

TEST_F(SignalHandlers, AScenePassesAndOtherSourcesDoNot)
{
	vuk_scene *scene = vuk_scene_create("Main");
	ASSERT_EQ(receiver.calls, std::vector<std::string>{"AddScene Main"}) << "on the UI thread the call is direct";
	// A weak reference does not keep the source alive. It expires when the last strong one is
	// released, which would show a reference leaked by a handler.
	vuk_weak_source *weak = vuk_source_get_weak_source(vuk_scene_get_source(scene));
	vuk_source_remove(vuk_scene_get_source(scene));
	vuk_scene_release(scene);
	QCoreApplication::processEvents();
	EXPECT_EQ(receiver.calls, (std::vector<std::string>{"AddScene Main", "RemoveScene Main"}));
	EXPECT_TRUE(vuk_weak_source_expired(weak)) << "every handler reference was given back";
	vuk_weak_source_release(weak);
}

TEST_F(SignalHandlers, ASceneMadeOnAWorkerIsListedBeforeItsCreatorGoesOn)
{
	int seenByCreator = -1;
	vuk_scene *scene = nullptr;
	OnWorker([&] {
		scene = vuk_scene_create("Worker");
		// Read on the worker right after creation: a 1 means that vuk_scene_create returned after
		// the slot had run, not merely after the call was queued.
		seenByCreator = receiver.scenesAdded.load();
	});
	EXPECT_EQ(seenByCreator, 1);
	EXPECT_TRUE(receiver.onUiThread);
	vuk_scene_release(scene);
}

TEST_F(SignalHandlers, RenamesArriveWithTheNewNameFirst)
{
	vuk_scene *scene = vuk_scene_create("Before");
	OnWorker([&] { vuk_source_set_name(vuk_scene_get_source(scene), "After"); });
	ASSERT_EQ(receiver.calls.size(), 2u);
	// The source already has its new name when the slot runs, so After appears twice: first as the
	// source's own name, then as the new name, followed by Before.
	EXPECT_EQ(receiver.calls[1], "RenameSources After After Before");
	EXPECT_TRUE(receiver.onUiThread);
	vuk_scene_release(scene);
}

TEST_F(SignalHandlers, ARemovedCanvasIsStillValidInTheSlot)
{
	vuk_canvas *canvas = vuk_canvas_create("Side", nullptr, 0);
	ASSERT_NE(canvas, nullptr);
	OnWorker([&] {
		vuk_canvas_remove(canvas);
		// The worker drops its reference straight after the removal, so the slot cannot rely on
		// the test to keep the canvas alive.
		vuk_canvas_release(canvas);
	});
	EXPECT_EQ(receiver.calls, std::vector<std::string>{"RemoveCanvas Side"});
}

#include "vuk-basic-signals-test.moc"
