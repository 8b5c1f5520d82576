// Tasks for the UI, graphics, audio and destroy threads, and the destroy barrier.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include <atomic>
#include <thread>

namespace {

using TasksCore = core_test;

// Checks where vuk_queue_task runs a task and when a waiting call returns. UI tasks go through a
// handler that the program sets, while the graphics and audio tests supply threads of their own
// and mark them. A waiting task queued from its own target thread has to run inline, because that
// thread would otherwise wait for itself.
TEST_F(TasksCore, WithoutAUiHandlerUiTasksAreDroppedWithAnError)
{
	static int runs = 0;
	vuk_queue_task(
		VUK_TASK_UI, [](void *) { runs++; }, nullptr, false);
	vuk_queue_task(
		VUK_TASK_UI, [](void *) { runs++; }, nullptr, true);
	EXPECT_EQ(runs, 0);
	EXPECT_EQ(count_logged(LOG_ERROR, "UI task could not be queued, there's no UI task handler!"), 2u);
}

TEST_F(TasksCore, TheUiHandlerMarksItsThreadAndRunsTasks)
{
	static std::vector<bool> waits;
	waits.clear();
	vuk_set_ui_task_handler([](vuk_task_t task, void *param, bool wait) {
		waits.push_back(wait);
		task(param);
	});
	EXPECT_TRUE(vuk_in_task_thread(VUK_TASK_UI));
	int runs = 0;
	vuk_queue_task(
		VUK_TASK_UI, [](void *param) { ++*static_cast<int *>(param); }, &runs, true);
	EXPECT_EQ(runs, 1);
	// Setting the handler already sends one task through it without waiting, which marks the
	// thread; that is the first false. The true belongs to the task queued above.
	EXPECT_EQ(waits, (std::vector<bool>{false, true}));
	vuk_set_ui_task_handler(nullptr);
	// Clearing the handler tries to queue a marking task too, and with no handler left that logs
	// the error.
	EXPECT_TRUE(logged(LOG_ERROR, "UI task could not be queued, there's no UI task handler!"));
}

TEST_F(TasksCore, DestroyTasksKnowTheirThreadAndRunInlineThere)
{
	EXPECT_FALSE(vuk_in_task_thread(VUK_TASK_DESTROY));
	struct seen {
		bool inside = false;
		bool inline_ran = false;
	} result;
	vuk_queue_task(
		VUK_TASK_DESTROY,
		[](void *param) {
			seen *s = static_cast<seen *>(param);
			s->inside = vuk_in_task_thread(VUK_TASK_DESTROY);
			// Waiting from the target thread itself must run at once, not deadlock.
			vuk_queue_task(
				VUK_TASK_DESTROY, [](void *p) { static_cast<seen *>(p)->inline_ran = true; }, s, true);
		},
		&result, true);
	EXPECT_TRUE(result.inside);
	EXPECT_TRUE(result.inline_ran);
}

TEST_F(TasksCore, AWaitingGraphicsTaskQueuedOnTheGraphicsThreadRunsAtOnce)
{
	std::atomic<bool> ran_before_return{false};
	std::thread graphics([&] {
		vuk_mark_graphics_thread();
		bool ran = false;
		vuk_queue_task(
			VUK_TASK_GRAPHICS, [](void *param) { *static_cast<bool *>(param) = true; }, &ran, true);
		ran_before_return = ran;
	});
	graphics.join();
	EXPECT_TRUE(ran_before_return);
	EXPECT_FALSE(vuk_in_task_thread(VUK_TASK_GRAPHICS));
}

TEST_F(TasksCore, AWaitingAudioTaskReturnsOnlyAfterTheAudioThreadRanIt)
{
	std::atomic<bool> stop{false};
	std::atomic<bool> ran{false};
	vuk_core *core = vuk;
	// Plays the audio thread by draining the core's audio queue until told to stop.
	std::thread audio([&] {
		vuk_mark_audio_thread();
		while (!stop)
			vuk_run_queued_tasks(&core->audio.tasks_mutex, core->audio.tasks);
	});
	vuk_queue_task(
		VUK_TASK_AUDIO, [](void *param) { *static_cast<std::atomic<bool> *>(param) = true; }, &ran, true);
	// Checked before the join, so only the wait inside vuk_queue_task can have made this true. The
	// thread is stopped afterwards, as the task needs it to run.
	EXPECT_TRUE(ran);
	stop = true;
	audio.join();
}

TEST_F(TasksCore, TasksOfUnknownTypesAreDroppedWithoutWaiting)
{
	static int runs = 0;
	// Waits on a type that no thread serves, so the call would hang here if the task were not
	// dropped.
	vuk_queue_task(
		static_cast<vuk_task_type>(7), [](void *) { runs++; }, nullptr, true);
	EXPECT_EQ(runs, 0);
	EXPECT_FALSE(vuk_in_task_thread(static_cast<vuk_task_type>(7)));
}

TEST_F(TasksCore, TheDestroyBarrierIsFalseBeforeAnyVideo)
{
	EXPECT_FALSE(vuk_wait_for_destroy_queue());
}

} // namespace
