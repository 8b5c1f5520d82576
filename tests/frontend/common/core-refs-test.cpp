// The core reference holders, the signal connection holder and their use in queued calls.
#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QBuffer>
#include <QDataStream>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Follows references to their end: a weak reference watches a source while its strong holders are
// copied, moved, reassigned or dropped, and the test asks whether it has expired. The fixture
// starts the application first and then sets up the shared core sources, which must be in place
// before a test creates a source. A separate holder type over a plain int counts its calls, so
// that refusal can be tested without the core. The later tests carry holders through a data stream
// and a queued call, and signal connections through a growing vector.
class CoreRefs : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		core = std::make_unique<CoreSources>();
	}
	void TearDown() override
	{
		// Set up after the application started, so dropped before the base fixture takes the
		// application down.
		core.reset();
		FrontendTest::TearDown();
	}

	// A source whose only strong reference is the holder's, watched through a weak reference.
	vuk_source *Adopted(VUKSource &holder, VUKWeakSourceAutoRelease &weak)
	{
		vuk_source *source = vuk_source_create("fake_video", "held", nullptr, nullptr);
		holder = source;
		weak = VUKWeakSourceAutoRelease(vuk_source_get_weak_source(source));
		// Gives up the creator's reference. From here the returned pointer is valid only as long
		// as the holder keeps the source.
		vuk_source_release(source);
		return source;
	}

	std::unique_ptr<CoreSources> core;
};

// A get-reference call for objects that are being destroyed: it always refuses.
int refused_calls = 0;
int released_handles = 0;
int *refuse_reference(int *)
{
	refused_calls++;
	return nullptr;
}
void release_handle(int *handle)
{
	if (handle)
		released_handles++;
}
using DyingRef = VUKSafeRef<int, refuse_reference, release_handle>;

void count_call(void *data, calldata *)
{
	++*static_cast<int *>(data);
}

} // namespace

TEST_F(CoreRefs, AHolderKeepsItsSourceAliveUntilItGoes)
{
	VUKWeakSourceAutoRelease weak;
	{
		VUKSource holder;
		Adopted(holder, weak);
		EXPECT_FALSE(vuk_weak_source_expired(weak));
		// Self-assignment: releasing the old reference before taking the new one would destroy the
		// source here.
		holder = holder;
		EXPECT_FALSE(vuk_weak_source_expired(weak));
		VUKSource copy = holder;
		VUKSource moved(std::move(copy));
		// Reading the moved-from holder is intended: moving a VUKSource leaves it filled, unlike
		// the weak reference in MovingAReferenceHandsItOver, which is emptied.
		EXPECT_EQ(copy.Get(), moved.Get());
	}
	EXPECT_TRUE(vuk_weak_source_expired(weak));
}

TEST_F(CoreRefs, ReassigningReleasesTheOldObject)
{
	VUKWeakSourceAutoRelease weak;
	VUKSource holder;
	Adopted(holder, weak);
	holder = nullptr;
	EXPECT_EQ(holder, nullptr);
	EXPECT_TRUE(vuk_weak_source_expired(weak));
}

TEST_F(CoreRefs, MovingAReferenceHandsItOver)
{
	VUKWeakSourceAutoRelease watch;
	VUKSource holder;
	vuk_source *source = Adopted(holder, watch);
	VUKWeakSourceAutoRelease adopted(vuk_source_get_weak_source(source));
	VUKWeakSource first(adopted);
	VUKWeakSource second;
	second = std::move(first);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(second, adopted.Get());
	second = std::move(second);
	EXPECT_EQ(second, adopted.Get());
	VUKSourceAutoRelease strong(vuk_weak_source_get_source(second));
	EXPECT_EQ(strong.Get(), source);
}

TEST(SafeRef, AnObjectBeingDestroyedGivesAnEmptyHolder)
{
	int object = 0;
	{
		DyingRef held(&object);
		EXPECT_EQ(held.Get(), nullptr);
		DyingRef copy = held;
		copy = &object;
		EXPECT_EQ(copy.Get(), nullptr);
	}
	// One attempt each for the construction, the copy and the assignment. The copy asks too,
	// although the holder it copies is empty.
	EXPECT_EQ(refused_calls, 3);
	EXPECT_EQ(released_handles, 0);
}

TEST_F(CoreRefs, SourcesAndScenesTravelAsTheirUuid)
{
	RegisterCoreRefMetaTypes();
	for (const char *name : {"VUKSource", "VUKScene", "VUKSceneItem"})
		EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

	VUKSourceAutoRelease created(vuk_source_create("fake_video", "travelling", nullptr, nullptr));
	vuk_scene *made = vuk_scene_create("Stage");
	VUKScene scene(made);
	vuk_scene_release(made);

	QByteArray bytes;
	{
		QDataStream out(&bytes, QIODevice::WriteOnly);
		out << VUKSource(created.Get()) << scene;
	}
	QDataStream in(bytes);
	VUKSource source;
	VUKScene read;
	in >> source >> read;
	EXPECT_EQ(source.Get(), created.Get());
	EXPECT_EQ(read.Get(), scene.Get());
	EXPECT_NE(read, nullptr);
}

TEST_F(CoreRefs, AQueuedCallKeepsItsSourceAlive)
{
	VUKWeakSourceAutoRelease weak;
	bool alive_in_call = false;
	{
		VUKSource holder;
		Adopted(holder, weak);
		QMetaObject::invokeMethod(
			app.get(),
			[holder, &alive_in_call, &weak] { alive_in_call = !vuk_weak_source_expired(weak) && holder; },
			Qt::QueuedConnection);
	}
	// The block's holder is gone, so the copy captured by the waiting lambda is the only strong
	// reference.
	EXPECT_FALSE(vuk_weak_source_expired(weak));
	QCoreApplication::processEvents();
	EXPECT_TRUE(alive_in_call);
	// Once delivered, the call is destroyed together with its captured holder.
	EXPECT_TRUE(vuk_weak_source_expired(weak));
}

TEST_F(CoreRefs, SignalConnectionsEndWithTheirHolderAndSurviveGrowth)
{
	signal_handler *handler = signal_handler_create();
	ASSERT_TRUE(signal_handler_add(handler, "void ping()"));
	int calls = 0;
	{
		// No space is reserved, so the vector relocates its connections as it grows; each must
		// still be connected exactly once afterwards.
		std::vector<VUKSignal> connections;
		for (int i = 0; i < 40; i++)
			connections.emplace_back(handler, "ping", count_call, &calls);
		calldata data;
		calldata_init(&data);
		signal_handler_signal(handler, "ping", &data);
		EXPECT_EQ(calls, 40);
		connections.front().Disconnect();
		signal_handler_signal(handler, "ping", &data);
		// 40 calls from the first signal plus 39 from the second, as one connection was ended in
		// between.
		EXPECT_EQ(calls, 79);
		calldata_free(&data);
	}
	calldata data;
	calldata_init(&data);
	signal_handler_signal(handler, "ping", &data);
	calldata_free(&data);
	EXPECT_EQ(calls, 79);
	signal_handler_destroy(handler);
}
