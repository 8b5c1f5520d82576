// Creating and destroying the graphics context, and entering and leaving it across threads.
#include "graphics-test-support.hpp"
#include "support/test-paths.hpp"

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

using namespace graphics_test;

namespace {

// Checks the life of a context: what gs_create does on success and on each kind of failure, and
// how entering and leaving bind it to one thread at a time. Enters nest, so a thread holds the
// context until its last leave, and only the first enter and the last leave reach the device.
// Creating a context binds its new device for a while and then gives the caller back the one it
// had. The made-up address below is only compared, never dereferenced; finding it unchanged shows
// that a failed gs_create did not write its output.
graphics *const untouched = reinterpret_cast<graphics *>(0x1234);

} // namespace

TEST(GraphicsCreate, CompleteModuleMakesAContextThatNoThreadHasEntered)
{
	BackendModule module("complete");
	LogCapture log;
	graphics *context = untouched;

	// The adapter number 3 should reach device_create unchanged, as the recorded argument below
	// confirms.
	ASSERT_EQ(gs_create(&context, module.path.c_str(), 3), 0);
	ASSERT_NE(context, untouched);
	EXPECT_EQ(gs_get_context(), nullptr);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());

	const auto &rec = *module.recorder;
	EXPECT_EQ(rec.last("device_create"), "3");
	// The immediate buffer: 512 dynamic vertices; then the three sprite quads.
	EXPECT_EQ(rec.calls[1].name, "device_enter_context");
	EXPECT_EQ(rec.calls[2].name, "device_vertexbuffer_create");
	EXPECT_EQ(rec.calls[2].args, "device1, vb_data(512), 2");
	EXPECT_EQ(rec.count("device_vertexbuffer_create"), 4u);
	EXPECT_EQ(rec.last("device_blend_function_separate"), "device1, 4, 5, 1, 5");
	EXPECT_EQ(rec.last("device_blend_op"), "device1, 0");
	// Ending on a leave means that creation does not keep the device bound to the calling thread.
	EXPECT_EQ(rec.calls.back().name, "device_leave_context");

	gs_enter_context(context);
	matrix4 current;
	gs_matrix_get(&current);
	matrix4 identity;
	matrix4_identity(&identity);
	EXPECT_EQ(memcmp(&current, &identity, sizeof(matrix4)), 0);
	// A new context holds exactly one matrix, the identity, so the very first pop is already
	// refused.
	gs_matrix_pop();
	EXPECT_EQ(log.count("Tried to pop last matrix on stack"), 1u);
	gs_leave_context();

	gs_destroy(context);
}

TEST(GraphicsCreate, MissingRequiredNamesAreEachReportedInLookupOrder)
{
	BackendModule module("lacking-required");
	LogCapture log;
	graphics *context = untouched;

	EXPECT_EQ(gs_create(&context, module.path.c_str(), 0), -1);
	// The output is written only on success, so the caller's pointer keeps its old value.
	EXPECT_EQ(context, untouched);

	// gs_texture_destroy also exists in the core itself; it must not stand in for the module's.
	const std::vector<std::string> expected = {
		"Could not load function 'device_get_viewport' from module '" + module.path + "'",
		"Could not load function 'gs_texture_destroy' from module '" + module.path + "'",
		"Could not load function 'gs_shader_set_next_sampler' from module '" + module.path + "'",
	};
	EXPECT_EQ(log.texts(LOG_ERROR), expected);
	// All names are looked up before the device is created, so an incomplete module never gets
	// that far.
	EXPECT_EQ(module.recorder->count("device_create"), 0u);
}

TEST(GraphicsCreate, OnlyOptionalNamesMissingStillLoads)
{
	BackendModule module("lacking-optional");
	LogCapture log;
	graphics *context = nullptr;

	ASSERT_EQ(gs_create(&context, module.path.c_str(), 0), 0);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	gs_destroy(context);
}

TEST(GraphicsCreate, FailureCodesLeaveTheOutputAlone)
{
	BackendModule failing("failing-device");
	struct Case {
		std::string module;
		int expected;
	};
	// A device that cannot be created gives -3, and a module that cannot be loaded gives -2.
	// Neither logs an error, so the code is what the caller has to go by.
	const Case cases[] = {
		{failing.path, -3},
		{std::string(test_paths::graphics_backends) + "/no-such-backend.so", -2},
	};
	for (const auto &c : cases) {
		LogCapture log;
		graphics *context = untouched;
		EXPECT_EQ(gs_create(&context, c.module.c_str(), 0), c.expected) << c.module;
		EXPECT_EQ(context, untouched) << c.module;
		EXPECT_EQ(gs_get_context(), nullptr) << c.module;
		EXPECT_TRUE(log.texts(LOG_ERROR).empty()) << c.module;
	}
	// No device came into being, so there is none to destroy.
	EXPECT_EQ(failing.recorder->count("device_destroy"), 0u);
}

TEST(GraphicsCreate, NullArgumentsAreReported)
{
	LogCapture log;
	gs_destroy(nullptr);
	gs_enter_context(nullptr);
	const std::vector<std::string> expected = {
		"gs_destroy: Null 'graphics' parameter",
		"gs_enter_context: Null 'graphics' parameter",
	};
	EXPECT_EQ(log.texts(LOG_DEBUG), expected);
}

TEST(GraphicsCreate, DestroyFreesEveryBackendObjectAndUnbindsTheCaller)
{
	BackendModule module("complete");
	graphics *context = nullptr;
	ASSERT_EQ(gs_create(&context, module.path.c_str(), 0), 0);
	// Four of these are the vertex buffers that creation makes: the immediate one and three quads.
	EXPECT_EQ(module.recorder->objects.size(), 5u);

	gs_enter_context(context);
	// The second enter raises the depth to two, so gs_destroy has to unwind both before the thread
	// is free of the context.
	gs_enter_context(context);
	gs_destroy(context);

	EXPECT_EQ(gs_get_context(), nullptr);
	EXPECT_TRUE(module.recorder->objects.empty());
	EXPECT_EQ(module.recorder->count("device_destroy"), 1u);
	// Leaving the context on the way out, then entering the device once more to free it.
	EXPECT_EQ(module.recorder->count("device_leave_context"), 2u);
}

// The fixture has entered the context once before each test, so depths here start at one.
class GraphicsContext : public GraphicsTest {};

TEST_F(GraphicsContext, NestedEntersOnlyCount)
{
	gs_enter_context(context);
	// The depth goes from two back to one, so the context stays current and the device sees
	// neither an enter nor a leave.
	gs_leave_context();
	EXPECT_EQ(gs_get_context(), context);
	EXPECT_EQ(rec().count("device_enter_context"), 0u);
	EXPECT_EQ(rec().count("device_leave_context"), 0u);

	gs_leave_context();
	EXPECT_EQ(gs_get_context(), nullptr);
	EXPECT_EQ(rec().count("device_leave_context"), 1u);
}

TEST_F(GraphicsContext, LeavingWithoutAContextOnlyLogs)
{
	gs_leave_context();
	// The first leave undid the fixture's enter; this one finds no context, logs and does not
	// reach the device.
	gs_leave_context();
	EXPECT_EQ(log.count("gs_leave_context: called while not in a graphics context"), 1u);
	EXPECT_EQ(rec().count("device_leave_context"), 1u);
}

TEST_F(GraphicsContext, AnotherThreadWaitsForTheLastLeave)
{
	// This thread now holds the context at depth two, so one leave must not let the other thread
	// in.
	gs_enter_context(context);
	std::atomic<bool> entered{false};
	std::thread other([&] {
		gs_enter_context(context);
		// Set only once the enter has returned, so it tells whether the other thread got past the
		// lock.
		entered = true;
		gs_leave_context();
	});

	// The pause gives the other thread time to arrive at its enter while the context is held.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	gs_leave_context();
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(entered.load());

	// The depth reaches zero here, which releases the lock and lets the join finish.
	gs_leave_context();
	other.join();
	EXPECT_TRUE(entered.load());
	gs_enter_context(context);
}

TEST_F(GraphicsContext, EnteringAnotherContextLeavesTheFirstCompletely)
{
	graphics *second = nullptr;
	ASSERT_EQ(gs_create(&second, module.path.c_str(), 0), 0);
	// Raises the first context to depth two, so that switching has more than one level to undo.
	gs_enter_context(context);
	rec().calls.clear();

	gs_enter_context(second);
	EXPECT_EQ(gs_get_context(), second);
	// Both levels collapse into one device leave, which has to come before the other device is
	// entered.
	ASSERT_EQ(rec().calls.size(), 2u);
	EXPECT_EQ(rec().calls[0].name, "device_leave_context");
	EXPECT_EQ(rec().calls[0].args, "device1");
	EXPECT_EQ(rec().calls[1].name, "device_enter_context");
	EXPECT_NE(rec().calls[1].args, "device1");

	// The first context's lock was released, so another thread gets in at once.
	std::thread other([&] {
		gs_enter_context(context);
		EXPECT_EQ(gs_get_context(), context);
		gs_leave_context();
	});
	// If the first context were still locked, the thread would wait in its enter and this join
	// would not return.
	other.join();

	gs_leave_context();
	gs_destroy(second);
	gs_enter_context(context);
}

TEST_F(GraphicsContext, CreatingAnotherContextKeepsTheCallersEntered)
{
	BackendModule failing("failing-device");
	graphics *second = nullptr;
	// The caller is inside its own context throughout, which creation has to set aside and then
	// restore.
	ASSERT_EQ(gs_create(&second, module.path.c_str(), 0), 0);
	EXPECT_EQ(gs_get_context(), context);
	// The new device was bound for its set-up; the caller's device is bound again afterwards.
	EXPECT_EQ(rec().calls.back().name, "device_enter_context");
	EXPECT_EQ(rec().calls.back().args, "device1");

	graphics *third = nullptr;
	EXPECT_EQ(gs_create(&third, failing.path.c_str(), 0), -3);
	// A creation that fails halfway has to restore the caller's context too.
	EXPECT_EQ(gs_get_context(), context);

	gs_destroy(second);
	// Destroying a context leaves whichever one the thread is in, even when that is not the one
	// being destroyed.
	EXPECT_EQ(gs_get_context(), nullptr);
	// The lock was released by the leave, so entering again does not wait.
	gs_enter_context(context);
	EXPECT_EQ(gs_get_context(), context);
}
