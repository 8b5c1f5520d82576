// Finding and walking the core's objects, the per-frame callback lists and the private data.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/fake-service-type.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include <cstring>

namespace {

// Registers small fake source types, then checks name and uuid lookups, enumeration, per-frame
// callbacks, private data and output channels through the core's own calls. The fixture lets
// core_test set up the core first and adds the types on top, so the tests can create sources by
// the three lookup ids. A successful lookup hands out a reference of its own, so tests release the
// found pointer as well as the created one. Enumeration results are gathered as lists of names,
// which lets one comparison check both the selection and the order.
vuk_source_info transition_type(void)
{
	vuk_source_info info = {};
	info.id = "lookup_fade";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.get_name = [](void *) { return "Fade"; };
	// The source pointer doubles as the instance data, so the type allocates nothing and sets no
	// destroy callback.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	return info;
}

vuk_source_info filter_type(void)
{
	vuk_source_info info = {};
	info.id = "lookup_filter";
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.get_name = [](void *) { return "Filter"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	return info;
}

class lookup_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_source_info input = test_input_type("lookup_input");
		vuk_register_source(&input);
		vuk_source_info transition = transition_type();
		vuk_register_source(&transition);
		vuk_source_info filter = filter_type();
		vuk_register_source(&filter);
	}

	// Turns one walk over the sources into the list of names it visited. The walk takes a plain
	// function pointer, so the lambda cannot capture and gets the vector through param. It returns
	// true each time because a false result would end the walk early.
	static std::vector<std::string> names_seen(void (*walk)(bool (*)(void *, vuk_source *), void *))
	{
		std::vector<std::string> names;
		walk(
			[](void *param, vuk_source *source) {
				static_cast<std::vector<std::string> *>(param)->push_back(vuk_source_get_name(source));
				return true;
			},
			&names);
		return names;
	}
};

// A source in the general table wins over a scene of the same name; the scene is found only while
// no such source exists.
TEST_F(lookup_test, ASceneOfTheMainCanvasIsFoundByNameWhenNoSourceHasIt)
{
	vuk_scene *scene = vuk_scene_create("Scene");
	vuk_source *found = vuk_get_source_by_name("Scene");
	EXPECT_EQ(found, vuk_scene_get_source(scene));
	vuk_source_release(found);

	// The input keeps the exact name "Scene" although a scene already has it, since the two names
	// are held in different tables and do not collide.
	vuk_source *input = vuk_source_create("lookup_input", "Scene", nullptr, nullptr);
	EXPECT_STREQ(vuk_source_get_name(input), "Scene") << "scenes live in their canvas's table";
	found = vuk_get_source_by_name("Scene");
	EXPECT_EQ(found, input);
	vuk_source_release(found);
	EXPECT_EQ(vuk_get_source_by_name("Absent"), nullptr);
	EXPECT_EQ(vuk_get_source_by_name(nullptr), nullptr);
	vuk_source_release(input);
	vuk_scene_release(scene);
}

// The private transition is created first and is the one found, so this lookup goes by creation
// order and does not skip private objects.
TEST_F(lookup_test, TheFirstTransitionOfANameIsFoundPrivateOrNot)
{
	vuk_source *hidden = vuk_source_create_private("lookup_fade", "Fade", nullptr);
	vuk_source *shown = vuk_source_create("lookup_fade", "Fade", nullptr, nullptr);
	vuk_source *found = vuk_get_transition_by_name("Fade");
	EXPECT_EQ(found, hidden);
	vuk_source_release(found);

	found = vuk_get_transition_by_uuid(vuk_source_get_uuid(shown));
	EXPECT_EQ(found, shown);
	vuk_source_release(found);
	// The uuid belongs to a live source, but the transition lookup still gives null because the
	// source is an input.
	vuk_source *input = vuk_source_create("lookup_input", "Input", nullptr, nullptr);
	EXPECT_EQ(vuk_get_transition_by_uuid(vuk_source_get_uuid(input)), nullptr);
	for (vuk_source *source : {hidden, shown, input})
		vuk_source_release(source);
}

// Creates one object of each sort and compares three walks over the same set. Only the walk over
// all sources shows the private input, the transition and the filter.
TEST_F(lookup_test, EnumSourcesVisitsPublicInputsAndGroupsOnly)
{
	vuk_source *input = vuk_source_create("lookup_input", "Input", nullptr, nullptr);
	vuk_source *hidden = vuk_source_create_private("lookup_input", "Hidden", nullptr);
	vuk_source *fade = vuk_source_create("lookup_fade", "Fade", nullptr, nullptr);
	vuk_source *filter = vuk_source_create("lookup_filter", "Filter", nullptr, nullptr);
	vuk_scene *scene = vuk_scene_create("Scene");
	vuk_source *group = vuk_source_create("group", "Group", nullptr, nullptr);
	EXPECT_TRUE(vuk_source_is_private(filter)) << "filters are always private";

	EXPECT_EQ(names_seen(vuk_enum_sources), (std::vector<std::string>{"Input", "Group"}));
	// A group counts as a scene here and as a source in the walk above, so "Group" appears in both
	// lists.
	EXPECT_EQ(names_seen(vuk_enum_scenes), (std::vector<std::string>{"Scene", "Group"}));
	EXPECT_EQ(names_seen(vuk_enum_all_sources),
		  (std::vector<std::string>{"Input", "Hidden", "Fade", "Filter", "Scene", "Group"}));
	for (vuk_source *source : {input, hidden, fade, filter, group})
		vuk_source_release(source);
	vuk_scene_release(scene);
}

// The callback drops the last reference to the source being visited. The walk must therefore not
// depend on that source afterwards to reach the next one; if it did, the count would fall short of
// 3 or freed memory would be read.
TEST_F(lookup_test, EnumAllSourcesLetsTheCallbackDestroyTheCurrentSource)
{
	vuk_source *sources[] = {vuk_source_create("lookup_input", "One", nullptr, nullptr),
				 vuk_source_create("lookup_input", "Two", nullptr, nullptr),
				 vuk_source_create("lookup_input", "Three", nullptr, nullptr)};
	int visited = 0;
	vuk_enum_all_sources(
		[](void *param, vuk_source *source) {
			++*static_cast<int *>(param);
			// Gives up the reference from the create call. The pointers in the array are dead
			// after the walk, so nothing releases them again.
			vuk_source_release(source);
			return true;
		},
		&visited);
	EXPECT_EQ(visited, 3);
	EXPECT_EQ(vuk_get_source_by_name("Two"), nullptr);
	(void)sources;
}

// Two sources exist, but the first callback returns false, so the count stays at 1.
TEST_F(lookup_test, EnumerationStopsAtAFalseResult)
{
	vuk_source *one = vuk_source_create("lookup_input", "One", nullptr, nullptr);
	vuk_source *two = vuk_source_create("lookup_input", "Two", nullptr, nullptr);
	int visited = 0;
	vuk_enum_sources(
		[](void *param, vuk_source *) {
			++*static_cast<int *>(param);
			return false;
		},
		&visited);
	EXPECT_EQ(visited, 1);
	vuk_source_release(one);
	vuk_source_release(two);
}

TEST_F(lookup_test, ResetUuidsGivesEverySourceANewOneInTheSameOrder)
{
	vuk_source *one = vuk_source_create("lookup_input", "One", nullptr, nullptr);
	vuk_source *two = vuk_source_create("lookup_input", "Two", nullptr, nullptr);
	// The old uuids are copied into strings before the reset, so the later checks do not rely on
	// text that the reset replaces.
	std::string old_one = vuk_source_get_uuid(one);
	std::string old_two = vuk_source_get_uuid(two);
	vuk_reset_source_uuids();
	EXPECT_EQ(vuk_get_source_by_uuid(old_one.c_str()), nullptr);
	EXPECT_EQ(vuk_get_source_by_uuid(old_two.c_str()), nullptr);
	EXPECT_NE(vuk_source_get_uuid(one), old_one);
	// A uuid in text form has 32 hex digits and 4 hyphens, which makes 36 characters.
	EXPECT_EQ(strlen(vuk_source_get_uuid(one)), 36u);
	vuk_source *found = vuk_get_source_by_uuid(vuk_source_get_uuid(two));
	EXPECT_EQ(found, two);
	vuk_source_release(found);
	// The walk still gives "One" before "Two", so new uuids must not reorder the sources.
	EXPECT_EQ(names_seen(vuk_enum_all_sources), (std::vector<std::string>{"One", "Two"}));
	vuk_source_release(one);
	vuk_source_release(two);
}

TEST_F(lookup_test, UuidsOfAnotherLengthFindNothing)
{
	vuk_source *one = vuk_source_create("lookup_input", "One", nullptr, nullptr);
	std::string uuid = vuk_source_get_uuid(one);
	// The two texts have 35 and 37 characters and agree with a real uuid as far as they overlap,
	// so a lookup that compared only a prefix would wrongly find the source.
	EXPECT_EQ(vuk_get_source_by_uuid(uuid.substr(0, 35).c_str()), nullptr);
	EXPECT_EQ(vuk_get_source_by_uuid((uuid + "0").c_str()), nullptr);
	vuk_source_release(one);
}

TEST_F(lookup_test, OutputsEncodersAndServicesAreFoundByNameUnlessPrivate)
{
	// The type id is unknown, which logs an error, yet an output object is still created and can
	// be found by its name.
	vuk_output *output = vuk_output_create("no_output", "Out", nullptr, nullptr);
	vuk_encoder *encoder = vuk_video_encoder_create("no_encoder", "Enc", nullptr, nullptr);
	vuk_test::fake_service_type service_type;
	vuk_test::register_fake_service_type(service_type, "fake_service", "MOQ");
	vuk_service *service = vuk_service_create("fake_service", "Svc", nullptr, nullptr);
	vuk_service *hidden = vuk_service_create_private("fake_service", "Hidden", nullptr);
	EXPECT_TRUE(logged(LOG_ERROR, "Output ID 'no_output' not found"));

	vuk_output *found_output = vuk_get_output_by_name("Out");
	vuk_encoder *found_encoder = vuk_get_encoder_by_name("Enc");
	vuk_service *found_service = vuk_get_service_by_name("Svc");
	EXPECT_EQ(found_output, output);
	EXPECT_EQ(found_encoder, encoder);
	EXPECT_EQ(found_service, service);
	EXPECT_EQ(vuk_get_service_by_name("Hidden"), nullptr);

	int services = 0;
	vuk_enum_services(
		[](void *param, vuk_service *) {
			++*static_cast<int *>(param);
			return true;
		},
		&services);
	// The walk counts "Svc" and "Hidden", although the lookup by name above does not find the
	// private one.
	EXPECT_EQ(services, 2);

	vuk_output_release(found_output);
	vuk_encoder_release(found_encoder);
	vuk_service_release(found_service);
	vuk_output_release(output);
	vuk_encoder_release(encoder);
	vuk_service_release(service);
	vuk_service_release(hidden);
	// Both references, from the create call and from the lookup, are gone by now, so the name no
	// longer leads to an output.
	EXPECT_EQ(vuk_get_output_by_name("Out"), nullptr);
}

TEST_F(lookup_test, CallbacksRunInTheirOrderAndRemoveOneAtATime)
{
	// The callbacks are passed as plain function pointers and cannot capture, so they write to a
	// static list; param carries the label "a" or "b". The clear below keeps a repeated run from
	// seeing old entries.
	static std::vector<std::string> calls;
	calls.clear();
	auto tick = [](void *param, float) { calls.push_back(std::string("tick ") + static_cast<char *>(param)); };
	auto draw = [](void *param, uint32_t, uint32_t) {
		calls.push_back(std::string("draw ") + static_cast<char *>(param));
	};
	auto rendered = [](void *param) { calls.push_back(std::string("rendered ") + static_cast<char *>(param)); };
	char a[] = "a", b[] = "b";
	vuk_add_tick_callback(tick, a);
	vuk_add_tick_callback(tick, b);
	vuk_add_tick_callback(tick, a);
	vuk_add_main_render_callback(draw, a);
	vuk_add_main_render_callback(draw, b);
	vuk_add_main_rendered_callback(rendered, a);
	vuk_add_main_rendered_callback(rendered, b);

	vuk_call_tick_callbacks(0.5f);
	vuk_call_main_render_callbacks(1920, 1080);
	vuk_call_main_rendered_callbacks();
	// Tick and draw callbacks run in the order they were added, while rendered callbacks run in
	// reverse. The pair of tick and a was added twice and runs twice.
	EXPECT_EQ(calls, (std::vector<std::string>{"tick a", "tick b", "tick a", "draw a", "draw b", "rendered b",
						   "rendered a"}));

	calls.clear();
	// From a, b, a one removal leaves a, b, so it is the latest matching entry that goes. The next
	// call uses a param that was never added and must change nothing.
	vuk_remove_tick_callback(tick, a);
	vuk_remove_tick_callback(tick, reinterpret_cast<void *>(calls.data()));
	vuk_call_tick_callbacks(0.5f);
	EXPECT_EQ(calls, (std::vector<std::string>{"tick a", "tick b"}));
}

TEST_F(lookup_test, PrivateDataIsSetAppliedAndShared)
{
	vuk_data *given = vuk_data_create();
	vuk_data_set_int(given, "first", 1);
	vuk_set_private_data(given);
	// Changing the caller's object after the set must not reach the core, so "first" is still 1
	// below and not 5.
	vuk_data_set_int(given, "first", 5);

	vuk_data *more = vuk_data_create();
	vuk_data_set_string(more, "second", "two");
	// Applying merges into the existing data: "second" is added and "first" stays.
	vuk_apply_private_data(more);

	vuk_data *private_data = vuk_get_private_data();
	EXPECT_EQ(vuk_data_get_int(private_data, "first"), 1);
	EXPECT_STREQ(vuk_data_get_string(private_data, "second"), "two");

	// Setting null empties the very object that the earlier get returned, so a holder of that
	// reference sees the values disappear.
	vuk_set_private_data(nullptr);
	EXPECT_FALSE(vuk_data_has_user_value(private_data, "first"));
	vuk_data_release(private_data);
	vuk_data_release(more);
	vuk_data_release(given);
}

TEST_F(lookup_test, MainCanvasChannelsAreTheOutputSources)
{
	vuk_source *input = vuk_source_create("lookup_input", "Input", nullptr, nullptr);
	vuk_set_output_source(3, input);
	vuk_source *found = vuk_get_output_source(3);
	EXPECT_EQ(found, input);
	vuk_source_release(found);
	// Channel 64 has no source to give, and asking for it yields null.
	EXPECT_EQ(vuk_get_output_source(64), nullptr);
	// Empties the channel before the test gives up its own reference to the input.
	vuk_set_output_source(3, nullptr);
	vuk_source_release(input);
}

} // namespace
