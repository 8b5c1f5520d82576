// A source's filter chain: links and signals of adding and removing, the moves with their
// async-bit neighbours, moves to an index, copies with unique names, and the chain's teardown.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/signal-recorder.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

namespace {

using vuk_test::video_source_type;

// Sources and filters are built through make and chain, put through a library call, then checked
// by name order, link pointers and recorded signals. Two orders meet here: chain returns filters
// as added, innermost first, while a source's own vector starts with the outermost, so adding A, B
// and C gives A, B, C in the one and C, B, A in the other. The fixture keeps the creation
// reference of whatever make builds until TearDown, so a test can still inspect a filter after its
// chain has let it go.
class source_filters_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		// Three inputs and three filters pair up by their flags: plain video, async video and
		// audio. The compatibility checks turn on these differences.
		register_type("filters_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		register_type("filters_async", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_ASYNC_VIDEO);
		register_type("filters_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
		register_type("effect_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
		register_type("frame_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_ASYNC_VIDEO);
		register_type("sound_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_AUDIO | VUK_SOURCE_ASYNC);
	}

	void TearDown() override
	{
		for (vuk_source *source : made)
			vuk_source_release(source);
		core_test::TearDown();
	}

	static void register_type(const char *id, vuk_source_type kind, uint32_t flags)
	{
		const vuk_source_info info = video_source_type(id, kind, flags);
		vuk_register_source(&info);
	}

	// The fixture owns the returned reference, so a caller must not release it.
	vuk_source *make(const char *id, const char *name)
	{
		vuk_source *source = vuk_source_create(id, name, nullptr, nullptr);
		made.push_back(source);
		return source;
	}

	// Filters added in this order, so the last one ends up outermost.
	std::vector<vuk_source *> chain(vuk_source *parent,
					std::initializer_list<std::pair<const char *, const char *>> filters)
	{
		std::vector<vuk_source *> added;
		for (const auto &[id, name] : filters) {
			added.push_back(make(id, name));
			vuk_source_filter_add(parent, added.back());
		}
		return added;
	}

	static std::vector<std::string> names_of(vuk_source *source)
	{
		std::vector<std::string> names;
		for (vuk_source *filter : source->video.filters)
			names.push_back(vuk_source_get_name(filter));
		return names;
	}

	static std::vector<std::string> enumerated(vuk_source *source)
	{
		std::vector<std::string> names;
		// The vector travels through the void pointer because the callback is a plain function
		// without captures. The enumeration runs innermost first, against the order names_of
		// gives.
		vuk_source_enum_filters(
			source,
			[](vuk_source *, vuk_source *filter, void *param) {
				static_cast<std::vector<std::string> *>(param)->push_back(vuk_source_get_name(filter));
			},
			&names);
		return names;
	}

	std::vector<vuk_source *> made;
};

TEST_F(source_filters_test, AddingMakesEachFilterTheOutermostAndLinksTheChainInward)
{
	vuk_source *camera = make("filters_video", "Camera");
	vuk_test::signal_recorder signals;
	signals.listen(vuk_get_signal_handler(), "core", {"source_filter_add"});
	signals.listen(vuk_source_get_signal_handler(camera), "camera", {"filter_add"});

	auto filters = chain(camera, {{"effect_filter", "A"}, {"effect_filter", "B"}, {"effect_filter", "C"}});
	vuk_source *a = filters[0], *b = filters[1], *c = filters[2];

	EXPECT_EQ(names_of(camera), (std::vector<std::string>{"C", "B", "A"}));
	EXPECT_EQ(enumerated(camera), (std::vector<std::string>{"A", "B", "C"}));
	EXPECT_EQ(vuk_filter_get_target(c), b);
	EXPECT_EQ(vuk_filter_get_target(b), a);
	EXPECT_EQ(vuk_filter_get_target(a), camera);
	for (vuk_source *filter : filters)
		EXPECT_EQ(vuk_filter_get_parent(filter), camera);
	// Indices count from the outermost filter: C is 0, B is 1, A is 2.
	EXPECT_EQ(vuk_source_filter_get_index(camera, a), 2);
	EXPECT_EQ(vuk_source_filter_count(camera), 3u);
	// Three additions, each signalled first on the core and then on the camera, make six.
	EXPECT_EQ(signals.names().size(), 6u);
	EXPECT_EQ(signals.names()[0], "core:source_filter_add");
	EXPECT_EQ(signals.names()[1], "camera:filter_add");
	EXPECT_TRUE(logged(LOG_DEBUG, "- filter 'A' (effect_filter) added to source 'Camera'"));
	// The chain holds one reference of each filter.
	EXPECT_EQ(a->context.control->strong.load(), 1);
}

TEST_F(source_filters_test, RemovingLinksTheOuterFilterToTheRemovedOnesTarget)
{
	vuk_source *camera = make("filters_video", "Camera");
	auto filters = chain(camera, {{"effect_filter", "A"}, {"effect_filter", "B"}, {"effect_filter", "C"}});
	vuk_test::signal_recorder signals;
	signals.listen(vuk_get_signal_handler(), "core", {"source_filter_remove"});
	signals.listen(vuk_source_get_signal_handler(camera), "camera", {"filter_remove"});

	// B sat between C and A, so C must now target A, while B is left with neither parent nor
	// target.
	vuk_source_filter_remove(camera, filters[1]);
	EXPECT_EQ(names_of(camera), (std::vector<std::string>{"C", "A"}));
	EXPECT_EQ(vuk_filter_get_target(filters[2]), filters[0]);
	EXPECT_EQ(vuk_filter_get_parent(filters[1]), nullptr);
	EXPECT_EQ(vuk_filter_get_target(filters[1]), nullptr);
	EXPECT_EQ(signals.names(), (std::vector<std::string>{"core:source_filter_remove", "camera:filter_remove"}));
	EXPECT_TRUE(logged(LOG_DEBUG, "- filter 'B' (effect_filter) removed from source 'Camera'"));
	// The fixture still holds its creation reference, so a count of 0 stands for one remaining
	// holder, and the 1 of a filter in a chain for two.
	EXPECT_EQ(filters[1]->context.control->strong.load(), 0);

	// Removing it again finds nothing and releases nothing.
	vuk_source_filter_remove(camera, filters[1]);
	EXPECT_EQ(filters[1]->context.control->strong.load(), 0);
	EXPECT_EQ(signals.names().size(), 2u);
}

TEST_F(source_filters_test, RefusesADuplicateAndAnIncompatibleParent)
{
	vuk_source *camera = make("filters_video", "Camera");
	vuk_source *microphone = make("filters_audio", "Microphone");
	vuk_source *blur = make("effect_filter", "Blur");
	vuk_source *frames = make("frame_filter", "Frames");
	vuk_source *gain = make("sound_filter", "Gain");

	vuk_source_filter_add(camera, blur);
	vuk_source_filter_add(camera, blur);
	EXPECT_TRUE(logged(LOG_WARNING, "Tried to add a filter that was already present on the source"));
	EXPECT_EQ(vuk_source_filter_count(camera), 1u);

	// An async video filter needs an async video parent; an audio filter only an audio one.
	vuk_source_filter_add(camera, frames);
	vuk_source_filter_add(camera, gain);
	vuk_source_filter_add(microphone, blur);
	EXPECT_EQ(vuk_source_filter_count(camera), 1u);
	EXPECT_EQ(vuk_source_filter_count(microphone), 0u);
	// The same Gain that the camera refused is taken here, so the refusal came from the kind of
	// parent.
	vuk_source_filter_add(microphone, gain);
	EXPECT_EQ(vuk_source_filter_count(microphone), 1u);
}

// One move on a fresh chain. Both lists run outermost first, and equal lists mean that the move
// had nowhere to go.
struct filter_order_case {
	std::vector<std::string> before; // outermost first; "F" is the async video filter
	const char *moved;
	vuk_order_move movement;
	std::vector<std::string> after;
};

TEST_F(source_filters_test, MovesPastOnlyFiltersOfTheSameAsyncKind)
{
	const std::vector<std::string> e1_f_e2 = {"E1", "F", "E2"};
	// Up raises the index, toward the source, and down lowers it; the moved filter takes the place
	// of the next one of its kind, stepping over the other kind. E1 at 0 in E1, F, E2 goes up past
	// F to index 2, giving F, E2, E1; E2 at 2 goes down to 0. F has no other async filter to pass,
	// and E2 in F, E2, E1 has just F outside it, so both stay. In these cases top ends at the last
	// index and bottom at the first.
	const filter_order_case cases[] = {
		{e1_f_e2, "E1", VUK_ORDER_MOVE_UP, {"F", "E2", "E1"}},
		{{"F", "E2", "E1"}, "E2", VUK_ORDER_MOVE_DOWN, {"F", "E2", "E1"}},
		{e1_f_e2, "E2", VUK_ORDER_MOVE_DOWN, {"E2", "E1", "F"}},
		{e1_f_e2, "E2", VUK_ORDER_MOVE_UP, e1_f_e2},
		{e1_f_e2, "F", VUK_ORDER_MOVE_UP, e1_f_e2},
		{e1_f_e2, "E2", VUK_ORDER_MOVE_TOP, e1_f_e2},
		{e1_f_e2, "E1", VUK_ORDER_MOVE_TOP, {"F", "E2", "E1"}},
		{e1_f_e2, "E2", VUK_ORDER_MOVE_BOTTOM, {"E2", "E1", "F"}},
		{e1_f_e2, "E1", VUK_ORDER_MOVE_BOTTOM, e1_f_e2},
	};
	for (const filter_order_case &c : cases) {
		// A new camera for each case, since the previous one keeps its moved chain. Filters of
		// earlier cases are still alive under the same names, yet the new ones must keep theirs
		// without a number.
		vuk_source *camera = make("filters_async", "Camera");
		// Walked backwards because the filter added last becomes the outermost: E1, F, E2 is added
		// as E2, F, E1.
		for (auto name = c.before.rbegin(); name != c.before.rend(); ++name)
			chain(camera, {{*name == "F" ? "frame_filter" : "effect_filter", name->c_str()}});
		int reorders = 0;
		signal_handler_connect(
			vuk_source_get_signal_handler(camera), "reorder_filters",
			[](void *param, calldata *) { ++*static_cast<int *>(param); }, &reorders);
		// The lookup returns a reference of its own, given back after the move.
		vuk_source *moved = vuk_source_get_filter_by_name(camera, c.moved);
		vuk_source_filter_set_order(camera, moved, c.movement);
		vuk_source_release(moved);
		EXPECT_EQ(names_of(camera), c.after) << c.moved << " movement " << c.movement;
		// A move over two places still signals once, and one that changes nothing stays silent.
		EXPECT_EQ(reorders, c.after == c.before ? 0 : 1) << c.moved << " movement " << c.movement;
		// Every filter targets the next one inward, the innermost the source.
		const auto &filters = camera->video.filters;
		for (size_t i = 0; i < filters.size(); i++)
			EXPECT_EQ(filters[i]->video.filter_target, i + 1 < filters.size() ? filters[i + 1] : camera);
	}
}

TEST_F(source_filters_test, MovesToAnIndexInsideTheChainOnly)
{
	struct index_case {
		size_t index;
		std::vector<std::string> after;
		int reorders;
	};
	// C starts at index 0. Index 2 puts it last; index 0 leaves the order alone but still signals
	// once, unlike a directional move that goes nowhere. Index 3 is one past the end and
	// size_t(-1) wraps to the largest value, so both leave the chain as it was without a signal.
	const index_case cases[] = {
		{2, {"B", "A", "C"}, 1},
		{0, {"C", "B", "A"}, 1},
		{3, {"C", "B", "A"}, 0},
		{size_t(-1), {"C", "B", "A"}, 0},
	};
	for (const index_case &c : cases) {
		vuk_source *camera = make("filters_video", "Camera");
		auto filters = chain(camera, {{"effect_filter", "A"}, {"effect_filter", "B"}, {"effect_filter", "C"}});
		int reorders = 0;
		signal_handler_connect(
			vuk_source_get_signal_handler(camera), "reorder_filters",
			[](void *param, calldata *) { ++*static_cast<int *>(param); }, &reorders);
		vuk_source_filter_set_index(camera, filters[2], c.index);
		EXPECT_EQ(names_of(camera), c.after) << "index " << c.index;
		EXPECT_EQ(reorders, c.reorders) << "index " << c.index;
		// The filter now innermost must target the camera: C after the move to index 2, A in the
		// other cases.
		EXPECT_EQ(vuk_filter_get_target(camera->video.filters.back()), camera);
	}
}

TEST_F(source_filters_test, CopiesTakeNamesNotYetUsedOnTheDestination)
{
	vuk_source *first = make("filters_video", "First");
	vuk_source *second = make("filters_video", "Second");
	vuk_source *third = make("filters_video", "Third");
	chain(first, {{"effect_filter", "Blur"}});
	chain(second, {{"effect_filter", "Blur"}, {"effect_filter", "Sharpen"}});
	// The back of the vector is the innermost filter, Blur. Its copy is the one looked up below.
	vuk_source_set_enabled(second->video.filters.back(), false);

	// Copies go in innermost first. The first call brings Blur; the second finds that name taken
	// and brings Blur 2, then Sharpen; the third finds Blur and Blur 2 taken and brings Blur 3.
	// Read from the outermost, that is Blur 3, Sharpen, Blur 2, Blur.
	vuk_source_copy_filters(third, first);
	vuk_source_copy_filters(third, second);
	vuk_source_copy_filters(third, first);
	EXPECT_EQ(names_of(third), (std::vector<std::string>{"Blur 3", "Sharpen", "Blur 2", "Blur"}));
	// The enabled state comes along; copies are private.
	vuk_source *copied = vuk_source_get_filter_by_name(third, "Blur 2");
	ASSERT_NE(copied, nullptr);
	EXPECT_FALSE(vuk_source_enabled(copied));
	EXPECT_TRUE(vuk_source_is_private(copied));
	vuk_source_release(copied);
	EXPECT_EQ(vuk_source_filter_count(first), 1u);
}

TEST_F(source_filters_test, CopiesASingleFilterOnlyOntoACompatibleSource)
{
	vuk_source *camera = make("filters_video", "Camera");
	vuk_source *microphone = make("filters_audio", "Microphone");
	vuk_source *gain = make("sound_filter", "Gain");
	vuk_source_filter_add(microphone, gain);

	vuk_source_copy_single_filter(camera, gain);
	EXPECT_EQ(vuk_source_filter_count(camera), 0u);
	// Copying onto the filter's own parent is allowed: the name Gain is taken there, so the copy
	// becomes Gain 2 and sits outermost.
	vuk_source_copy_single_filter(microphone, gain);
	EXPECT_EQ(names_of(microphone), (std::vector<std::string>{"Gain 2", "Gain"}));
}

TEST_F(source_filters_test, DestroyingAParentRemovesItsFiltersOutermostFirst)
{
	// Created without make, because the test releases the camera itself and TearDown would release
	// it a second time. The filters do come from make and so can still be read afterwards.
	vuk_source *camera = vuk_source_create("filters_video", "Camera", nullptr, nullptr);
	auto filters = chain(camera, {{"effect_filter", "A"}, {"effect_filter", "B"}});
	std::vector<void *> removed;
	signal_handler_connect(
		vuk_source_get_signal_handler(camera), "filter_remove",
		[](void *param, calldata *data) {
			static_cast<std::vector<void *> *>(param)->push_back(calldata_ptr(data, "filter"));
		},
		&removed);
	// This drops the last reference. The checks follow at once, so the filters must be off the
	// chain by the time the call returns.
	vuk_source_release(camera);
	EXPECT_EQ(removed, (std::vector<void *>{filters[1], filters[0]}));
	EXPECT_EQ(vuk_filter_get_parent(filters[0]), nullptr);
}

TEST_F(source_filters_test, TheOutermostEnabledFilterGivesTheSize)
{
	vuk_source_info sized = video_source_type("sized_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
	sized.get_width = [](void *) -> uint32_t { return 100; };
	sized.get_height = [](void *) -> uint32_t { return 50; };
	vuk_register_source(&sized);
	vuk_source *camera = make("filters_video", "Camera");
	// Crop is added last and so sits outermost, where its 100 by 50 becomes the camera's size. The
	// base width leaves filters out and stays 16.
	auto filters = chain(camera, {{"effect_filter", "Plain"}, {"sized_filter", "Crop"}});

	EXPECT_EQ(vuk_source_get_width(camera), 100u);
	EXPECT_EQ(vuk_source_get_height(camera), 50u);
	EXPECT_EQ(vuk_source_get_base_width(camera), 16u);
	// A filter without a size of its own measures its target.
	EXPECT_EQ(vuk_source_get_base_width(filters[0]), 16u);
	// Disabled, the sized filter measures its target too.
	vuk_source_set_enabled(filters[1], false);
	// With Crop disabled the question passes through Plain to the camera itself, which measures 16
	// by 9.
	EXPECT_EQ(vuk_source_get_width(camera), 16u);
	EXPECT_EQ(vuk_source_get_height(camera), 9u);
}

TEST_F(source_filters_test, NullArgumentsAreNamed)
{
	vuk_source *camera = make("filters_video", "Camera");
	// Each call has one null among its arguments, and the log must name that parameter. The index
	// lookup answers -1, since 0 would be a real position.
	vuk_source_filter_add(camera, nullptr);
	EXPECT_EQ(vuk_source_filter_get_index(nullptr, camera), -1);
	EXPECT_EQ(vuk_source_get_filter_by_name(camera, nullptr), nullptr);
	vuk_source_copy_filters(nullptr, camera);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_filter_add: Null 'filter' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_filter_get_index: Null 'source' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_filter_by_name: Null 'name' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_copy_filters: Null 'dst' parameter"));
}

} // namespace
