// Strong and weak references of sources, removal, and destruction: the steps on the releasing
// thread, the final free on the destruction task thread, and the free without a task queue.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

#include <atomic>
#include <thread>

namespace {

using vuk_test::fake_source_type;
using vuk_test::signal_recorder;

// Follows a source from its last release to the final free and checks what happens on which
// thread. The release itself expires weak references and ends lookups, while the destroy signals
// and the type's destroy callback run later on the destruction task thread. Tests therefore drain
// that queue before they read the fake type's log or the recorded signals. Two tests race another
// thread against the release, and two cover a core without its task queue and one already shut
// down.
class source_destroy_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(audio, "fake_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
	}

	// Everything queued on the destruction queue so far has run when this returns.
	static void drain_destroy_queue()
	{
		// The last argument makes the call wait for the empty task, which runs after those queued
		// before it.
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}

	// Counts the hotkeys of the whole core, whoever owns them, so zero at the end means that the
	// source left none behind.
	static size_t hotkey_count()
	{
		size_t count = 0;
		vuk_enum_hotkeys(
			[](void *param, vuk_hotkey_id, vuk_hotkey_t *) {
				++*static_cast<size_t *>(param);
				return true;
			},
			&count);
		return count;
	}

	fake_source_type audio;
	signal_recorder recorder;
};

TEST_F(source_destroy_test, AReleasedSourceIsFreedOnTheTaskThreadAndItsWeakReferenceExpires)
{
	recorder.listen(vuk_get_signal_handler(), "core", {"source_create", "source_destroy"});
	vuk_source *source = vuk_source_create("fake_audio", "Short", nullptr, nullptr);
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"destroy"});
	// The id is copied because the lookup below happens after the source has been let go.
	const std::string uuid = vuk_source_get_uuid(source);
	vuk_weak_source *weak = vuk_source_get_weak_source(source);
	EXPECT_FALSE(vuk_weak_source_expired(weak));
	EXPECT_EQ(hotkey_count(), 4u);

	vuk_source_release(source);
	// This is checked before draining: the weak reference expires with the release, not with the
	// later free.
	EXPECT_TRUE(vuk_weak_source_expired(weak));
	EXPECT_TRUE(vuk_weak_object_expired(weak));
	EXPECT_EQ(vuk_weak_source_get_source(weak), nullptr);
	EXPECT_EQ(vuk_get_source_by_uuid(uuid.c_str()), nullptr);
	drain_destroy_queue();

	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"core:source_create", "core:source_destroy", "source:destroy"}));
	// Entry 0 is the creation, so 1 and 2 are the two destroy signals. Both come from one thread
	// that is not this one.
	const auto signals = recorder.signals();
	EXPECT_NE(signals[1].thread, std::this_thread::get_id());
	EXPECT_EQ(signals[1].thread, signals[2].thread);
	EXPECT_EQ(audio.call_log(), (std::vector<std::string>{"create Short", "destroy Short"}));
	EXPECT_EQ(audio.destroy_thread, signals[2].thread) << "the plug-in's destroy follows on the task thread";
	EXPECT_TRUE(logged(LOG_DEBUG, "source 'Short' destroyed"));
	EXPECT_EQ(hotkey_count(), 0u);
	EXPECT_TRUE(vuk_weak_source_expired(nullptr));
	// The weak reference outlives the source and has to be released by its holder.
	vuk_weak_source_release(weak);
}

TEST_F(source_destroy_test, RemovalEmitsOnceWithTheCoreSignalFirst)
{
	vuk_source *shown = vuk_source_create("fake_audio", "Shown", nullptr, nullptr);
	// A private source emits its own "remove" but no core signal, so it adds one name to the list
	// where the public one adds two.
	vuk_source *hidden = vuk_source_create_private("fake_audio", "Hidden", nullptr);
	recorder.listen(vuk_get_signal_handler(), "core", {"source_remove"});
	recorder.listen(vuk_source_get_signal_handler(shown), "shown", {"remove"});
	recorder.listen(vuk_source_get_signal_handler(hidden), "hidden", {"remove"});
	// The second round repeats both removals and must add nothing.
	for (int i = 0; i < 2; i++) {
		vuk_source_remove(shown);
		vuk_source_remove(hidden);
	}
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_remove", "shown:remove", "hidden:remove"}));
	EXPECT_TRUE(vuk_source_removed(shown));
	EXPECT_TRUE(vuk_source_removed(nullptr));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_removed: Null 'source' parameter"));
	EXPECT_EQ(audio.count("destroy Shown"), 0u) << "removal destroys nothing";
	// Removal only marks a source, so the references taken at creation still have to be given
	// back.
	vuk_source_release(shown);
	vuk_source_release(hidden);
}

TEST_F(source_destroy_test, AReleaseRacingAReferenceOnAnotherThreadDestroysOnce)
{
	// Many rounds are run because the order of the two threads is up to the scheduler.
	constexpr int rounds = 200;
	std::atomic<int> revived{0};
	for (int round = 0; round < rounds; round++) {
		vuk_source *source = vuk_source_create_private("fake_audio", nullptr, nullptr);
		vuk_weak_source *weak = vuk_source_get_weak_source(source);
		std::thread taker([&] {
			// Turning the weak reference into a strong one either succeeds, and then this thread
			// may hold the last reference, or gives null. In both cases one release is the last.
			if (vuk_source *held = vuk_weak_source_get_source(weak)) {
				revived++;
				vuk_source_release(held);
			}
		});
		vuk_source_release(source);
		// The thread uses the weak reference, so it must end before that is released.
		taker.join();
		vuk_weak_source_release(weak);
	}
	drain_destroy_queue();
	// The sources have no name and are logged as "(none)". One entry per round means that none was
	// destroyed twice or left over.
	EXPECT_EQ(audio.count("destroy (none)"), size_t(rounds));
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	EXPECT_LE(revived.load(), rounds);
}

// Walks that start while another thread lets the first source of the table go begin from the
// table as it stands under its lock, never from the record being freed.
TEST_F(source_destroy_test, WalksRacingTheEndOfTheFirstSourceStartFromALiveRecord)
{
	std::atomic<bool> done{false};
	std::atomic<long> walks{0};
	std::thread walker([&] {
		while (!done) {
			vuk_enum_sources([](void *, vuk_source *) { return true; }, nullptr);
			vuk_enum_scenes([](void *, vuk_source *) { return true; }, nullptr);
			walks++;
		}
	});
	constexpr int rounds = 2000;
	// Each source is released as soon as it is made, so the table keeps changing while the other
	// thread starts its walks.
	for (int round = 0; round < rounds; round++)
		vuk_source_release(vuk_source_create_private("fake_audio", nullptr, nullptr));
	done = true;
	walker.join();
	drain_destroy_queue();
	EXPECT_EQ(audio.count("destroy (none)"), size_t(rounds));
	EXPECT_GT(walks.load(), 0);
}

TEST_F(source_destroy_test, WithoutATaskQueueTheLastReleaseFreesOnItsOwnThread)
{
	os_task_queue *queue = vuk->destruction_task_queue;
	// Without a queue the last release does all the work itself, so the checks below need no
	// draining.
	vuk->destruction_task_queue = nullptr;
	vuk_source *source = vuk_source_create("fake_audio", "Here", nullptr, nullptr);
	// Taken after creation, so a lower count afterwards can only come from memory given back by
	// the release.
	const long before = bnum_allocs();
	vuk_source_release(source);
	// Put back before the checks, so that the rest of the core's life uses its queue again.
	vuk->destruction_task_queue = queue;
	EXPECT_EQ(audio.count("destroy Here"), 1u);
	EXPECT_EQ(audio.destroy_thread, std::this_thread::get_id());
	EXPECT_LT(bnum_allocs(), before) << "the record is gone at once";
}

// The double destroy is tested with the generic part of sources, behind a held queue.
TEST_F(source_destroy_test, AReleaseAfterShutdownOnlyWarns)
{
	vuk_source *source = vuk_source_create("fake_audio", "Late", nullptr, nullptr);
	vuk_source *kept = source;
	// The core goes down while this test still holds its reference, and the source is destroyed
	// all the same.
	vuk_shutdown();
	EXPECT_EQ(audio.count("destroy Late"), 1u) << "shutdown destroyed it";
	vuk_source_release(kept);
	EXPECT_TRUE(logged(LOG_WARNING, "Tried to release a source when the VUK core is shut down!"));
}

} // namespace
