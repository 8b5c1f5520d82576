// Event delivery and the collection notifications of the main window's callback table.
#include "frontend-api-fixture.hpp"
#include "libvuk/vuk-data.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What the callbacks of one test saw, each call as (event or saving flag, data pointer).
std::vector<std::pair<int, void *>> events_seen;

void record_seen_event(enum vuk_frontend_event event, void *data)
{
	events_seen.emplace_back(int(event), data);
}

void record_seen_save(vuk_data *, bool saving, void *data)
{
	// Saving is stored as 1 and loading as 0, which lets one list show the order across both kinds
	// of call.
	events_seen.emplace_back(saving ? 1 : 0, data);
}

class StudioApiEvents : public FrontendApiTest<MainWindowTest> {
      protected:
	void SetUp() override
	{
		FrontendApiTest::SetUp();
		events_seen.clear();
		// As after start-up: saving allowed, so nothing is deferred.
		OpenWindow().disableSaving = 0;
	}

	// Only the addresses matter: as data pointers they tell apart registrations that share one
	// function.
	int first = 1, second = 2, third = 3;
};

} // namespace

TEST_F(StudioApiEvents, APairIsKeptOnceAndTheLaterOfTwoIsCalledFirst)
{
	vuk_frontend_add_event_callback(record_seen_event, &first);
	vuk_frontend_add_event_callback(record_seen_event, &second);
	// This repeats the first pair. It adds no second call and does not move the pair to the end,
	// or first would be called ahead of second below.
	vuk_frontend_add_event_callback(record_seen_event, &first);
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{8, &second}, {8, &first}}));

	events_seen.clear();
	vuk_frontend_remove_event_callback(record_seen_event, &first);
	// A pair matches only when function and data both agree, so this one, never registered,
	// removes nothing and second stays.
	vuk_frontend_remove_event_callback(record_seen_event, &third);
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{9, &second}}));
}

TEST_F(StudioApiEvents, DeferredSavingLetsOnlyTheExitAndTheCleanupThrough)
{
	vuk_frontend_add_event_callback(record_seen_event, &first);
	vuk_frontend_defer_save_begin();
	ASSERT_EQ(window->disableSaving, 1);
	// Sends each number in the range while the counter is 1. Only 17, the exit, and 25, the
	// cleanup, reach the callback.
	for (int event = VUK_FRONTEND_EVENT_STREAMING_STARTING; event <= VUK_FRONTEND_EVENT_CANVAS_REMOVED; event++)
		window->OnEvent(vuk_frontend_event(event));
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{17, &first}, {25, &first}}));

	events_seen.clear();
	window->disableSaving = 0;
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	// Events held back are dropped and not queued: after the counter returns to 0, one new event
	// gives exactly one call.
	EXPECT_EQ(events_seen.size(), 1u);
}

namespace {

// The data is a list of data pointers whose registrations are removed in the middle of the walk.
void remove_the_others(enum vuk_frontend_event event, void *data)
{
	record_seen_event(event, data);
	for (int *other : *static_cast<std::vector<int *> *>(data))
		vuk_frontend_remove_event_callback(record_seen_event, other);
}

void remove_itself(enum vuk_frontend_event event, void *data)
{
	record_seen_event(event, data);
	vuk_frontend_remove_event_callback(remove_itself, data);
}

} // namespace

TEST_F(StudioApiEvents, ACallbackRemovingOthersOnlyShortensTheWalk)
{
	std::vector<int *> others{&first, &second};
	// The window's own lists hold theirs too.
	const size_t windowCallbacks = window->api->eventCallbacks.Size();
	vuk_frontend_add_event_callback(record_seen_event, &first);
	vuk_frontend_add_event_callback(record_seen_event, &second);
	vuk_frontend_add_event_callback(remove_the_others, &others);
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	// The remover was added last and so runs first. Both other pairs are still to be called at
	// that point, and once removed they are skipped, which leaves one call.
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{8, &others}}));
	EXPECT_EQ(window->api->eventCallbacks.Size(), windowCallbacks + 1);
	// The registered pointer refers to a local vector, so the pair has to go before the vector
	// does; a later event would otherwise read a dead object.
	vuk_frontend_remove_event_callback(remove_the_others, &others);
}

TEST_F(StudioApiEvents, ACallbackMayRemoveItselfWhileItIsCalled)
{
	vuk_frontend_add_event_callback(record_seen_event, &first);
	vuk_frontend_add_event_callback(remove_itself, &second);
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
	// The first event still reaches the older callback after the newer one has removed itself; the
	// second event finds only the older one.
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{8, &second}, {8, &first}, {9, &first}}));
}

TEST_F(StudioApiEvents, SaveAndLoadNotificationsCallTheLastAddedFirst)
{
	vuk_frontend_add_save_callback(record_seen_save, &first);
	vuk_frontend_add_save_callback(record_seen_save, &second);
	vuk_frontend_add_save_callback(record_seen_save, &first);
	vuk_frontend_add_preload_callback(record_seen_save, &third);
	VUKDataAutoRelease modules(vuk_data_create());
	window->api->on_save(modules);
	window->api->on_preload(modules);
	window->api->on_load(modules);
	// Saving and loading walk the same list, newest first, while preloading has a list of its own.
	// That gives second and first with 1, third with 0, then second and first with 0.
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{
				       {1, &second}, {1, &first}, {0, &third}, {0, &second}, {0, &first}}));

	events_seen.clear();
	vuk_frontend_remove_save_callback(record_seen_save, &second);
	vuk_frontend_remove_preload_callback(record_seen_save, &third);
	window->api->on_preload(modules);
	window->api->on_save(modules);
	// The preload list is empty by now and adds nothing, so the one entry comes from the save
	// call.
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{1, &first}}));
}

TEST_F(StudioApiEvents, ShutdownSendsShuttingDownCleanupThenExitAndNothingAfter)
{
	vuk_frontend_add_event_callback(record_seen_event, &first);
	window->Shutdown();
	// 36 is the start of shutting down, 25 the cleanup and 17 the exit. The exit comes last, and
	// the event sent after it is not delivered.
	EXPECT_EQ(events_seen, (std::vector<std::pair<int, void *>>{{36, &first}, {25, &first}, {17, &first}}));
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	EXPECT_EQ(events_seen.size(), 3u);
}
