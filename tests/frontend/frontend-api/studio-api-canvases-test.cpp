// The extra canvases: created and removed by plug-ins, dropped when the core removes them, and
// loaded and saved with the collection.
#include "frontend-api-fixture.hpp"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-data.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "main-window/collections/owned-canvas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the window's list of extra canvases through the plug-in calls, through a removal
// started in the core and through collection data. The fixture opens a window, lets events through
// and registers a callback that stores event numbers in one shared list, which tests clear before
// a step whose events they compare. Added canvases come back with a reference that the test
// releases itself, so a canvas can still be asked whether it was removed after it has left the
// list.
std::vector<int> canvas_events;

void record_canvas_event(enum vuk_frontend_event event, void *)
{
	canvas_events.push_back(int(event));
}

class StudioApiCanvases : public FrontendApiTest<MainWindowCoreTest> {
      protected:
	void SetUp() override
	{
		FrontendApiTest::SetUp();
		canvas_events.clear();
		// Above zero this counter holds most events back, the canvas ones among them, so without
		// the reset the callback would record nothing here.
		OpenWindow().disableSaving = 0;
		vuk_frontend_add_event_callback(record_canvas_event, nullptr);
	}

	std::vector<std::string> ListedNames()
	{
		vuk_frontend_canvas_list list = {};
		vuk_frontend_get_canvases(&list);
		std::vector<std::string> names;
		for (size_t i = 0; i < list.canvases.num; i++)
			names.emplace_back(vuk_canvas_get_name(list.canvases.array[i]));
		// The names were copied into strings above, so they stay valid once the list is freed.
		vuk_frontend_canvas_list_free(&list);
		return names;
	}
};

} // namespace

TEST_F(StudioApiCanvases, AddedCanvasesAreAnnouncedAndOneOfThreeRemovedKeepsTheOrder)
{
	std::vector<vuk_canvas *> added;
	for (const char *name : {"One", "Two", "Three"})
		added.push_back(vuk_frontend_add_canvas(name, nullptr, 0));
	ASSERT_EQ(ListedNames(), (std::vector<std::string>{"One", "Two", "Three"}));
	// An added canvas is announced as 41 and a removed one as 42, one event for each call.
	EXPECT_EQ(canvas_events, (std::vector<int>{41, 41, 41}));

	canvas_events.clear();
	EXPECT_TRUE(vuk_frontend_remove_canvas(added[1]));
	EXPECT_EQ(canvas_events, (std::vector<int>{42}));
	EXPECT_TRUE(vuk_canvas_removed(added[1]));
	EXPECT_EQ(ListedNames(), (std::vector<std::string>{"One", "Three"}));
	for (vuk_canvas *canvas : added)
		vuk_canvas_release(canvas);
}

TEST_F(StudioApiCanvases, ACanvasOutsideTheListIsRefusedWithoutAnEvent)
{
	vuk_canvas *stranger = vuk_canvas_create("Stranger", nullptr, 0);
	EXPECT_FALSE(vuk_frontend_remove_canvas(stranger));
	EXPECT_FALSE(window->RemoveCanvas(VUKCanvas()));
	EXPECT_TRUE(canvas_events.empty());
	// Refusal leaves the canvas alive in the core as well, so the test has to remove it and then
	// release it.
	EXPECT_FALSE(vuk_canvas_removed(stranger));
	vuk_canvas_remove(stranger);
	vuk_canvas_release(stranger);
}

TEST_F(StudioApiCanvases, ACanvasTheCoreRemovesLeavesTheList)
{
	VUKBasicTestAccess::InitVUKCallbacks(*window);
	vuk_canvas *canvas = vuk_frontend_add_canvas("Doomed", nullptr, 0);
	// Drops the 41 sent for adding, so that the 42 expected below can only come from the removal.
	canvas_events.clear();
	// On the UI thread the core's signal reaches the window at once; its own removal from the core
	// then finds nothing more to do.
	vuk_canvas_remove(canvas);
	EXPECT_TRUE(window->canvases.empty());
	EXPECT_EQ(canvas_events, (std::vector<int>{42}));
	vuk_canvas_release(canvas);
	window->signalHandlers.clear();
}

TEST_F(StudioApiCanvases, CollectionsReplaceTheListOnlyWhenTheyHoldCanvases)
{
	vuk_canvas *kept = vuk_frontend_add_canvas("Kept", nullptr, 0);
	VUKDataAutoRelease without(vuk_data_create_from_json("{}"));
	// A missing "canvases" key leaves the list alone, whereas the empty array further down clears
	// it and removes its canvases from the core.
	LoadCollectionCanvases(without, window->canvases);
	EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Kept"}));

	VUKDataArrayAutoRelease saved(SaveCollectionCanvases(window->canvases));
	ASSERT_EQ(vuk_data_array_count(saved), 1u);

	VUKDataAutoRelease empty(vuk_data_create_from_json("{\"canvases\": []}"));
	LoadCollectionCanvases(empty, window->canvases);
	EXPECT_TRUE(window->canvases.empty());
	EXPECT_TRUE(vuk_canvas_removed(kept));
	vuk_canvas_release(kept);

	// Saved canvases come back; an element without "info" is skipped and the next still loads.
	VUKDataAutoRelease element(vuk_data_array_item(saved, 0));
	VUKDataAutoRelease info(vuk_data_get_obj(element, "info"));
	// The new id and name set the loaded canvas apart from the one just removed: "Again" can only
	// have come from this edited data.
	vuk_data_set_string(info, "uuid", "7d2f5e9c-0000-4000-8000-000000000001");
	vuk_data_set_string(info, "name", "Again");
	VUKDataAutoRelease bare(vuk_data_create());
	VUKDataArrayAutoRelease elements(vuk_data_array_create());
	// The element without "info" goes first, so the test fails if loading stops at it instead of
	// moving on.
	vuk_data_array_push_back(elements, bare);
	vuk_data_array_push_back(elements, element);
	VUKDataAutoRelease collection(vuk_data_create());
	vuk_data_set_array(collection, "canvases", elements);
	LoadCollectionCanvases(collection, window->canvases);
	EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Again"}));
}
