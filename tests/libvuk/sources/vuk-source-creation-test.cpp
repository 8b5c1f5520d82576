// Creating sources: unknown and versioned ids, names, the private rule of filters, creation
// signals per canvas, audio hotkeys, duplication and the queries on a type id.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

#include <map>

namespace {

using vuk_test::fake_source_type;
using vuk_test::signal_recorder;

// Checks what the core builds when a source is created or duplicated: the ids, name, privacy,
// hotkeys, signals and defaults it ends up with. The fixture registers fake types that differ in
// kind or flags and starts a recorder on the core's two creation signals; the tests then create
// sources of those types or of the built-in "scene" and read the results back. The vuk_test
// records also log what the core asks of a type. Sources, settings and canvases obtained on the
// way are counted references, so the order of creating and releasing them is part of what is
// tested.
class source_creation_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		vuk_test::register_fake_source_type(audio, "fake_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
		vuk_test::register_fake_source_type(filter, "fake_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_AUDIO);
		vuk_test::register_fake_source_type(transition, "fake_transition", VUK_SOURCE_TYPE_TRANSITION, 0);
		vuk_test::register_fake_source_type(versioned, "fake_versioned", VUK_SOURCE_TYPE_INPUT,
						    VUK_SOURCE_VIDEO, 2);
		vuk_test::register_fake_source_type(single, "fake_single", VUK_SOURCE_TYPE_INPUT,
						    VUK_SOURCE_AUDIO | VUK_SOURCE_DO_NOT_DUPLICATE);
		recorder.listen(vuk_get_signal_handler(), "core", {"source_create", "source_create_canvas"});
	}

	// Walks every hotkey the core knows and keeps those whose registerer is this source, because
	// the enumeration itself has no filter by owner. The caller must still hold the source, as
	// owners are matched by address.
	static size_t hotkeys_of(vuk_source *source)
	{
		struct count {
			vuk_source *source;
			std::vector<std::string> names;
		} found = {source, {}};
		// The callback captures nothing and gets its state through the void pointer. Returning
		// true keeps the walk going, so the count covers the whole list.
		vuk_enum_hotkeys(
			[](void *param, vuk_hotkey_id, vuk_hotkey_t *key) {
				count *c = static_cast<count *>(param);
				vuk_weak_object *owner = vuk_hotkey_get_registerer(key);
				// A key may have no registerer, so the owner is tested before its object is read.
				if (owner && owner->object == c->source)
					c->names.push_back(vuk_hotkey_get_name(key));
				return true;
			},
			&found);
		return found.names.size();
	}

	// SetUp registers all of these except "both", which only the test on defaults registers,
	// because that test goes on to change the registered record.
	fake_source_type video, audio, filter, transition, versioned, single, both;
	signal_recorder recorder;
};

// A missing type is no reason to lose a user's source: creation logs errors but still returns a
// usable object that carries the id and settings it was asked for.
TEST_F(source_creation_test, AnUnknownIdStillGivesASourceWithItsOwnIdAndSettings)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "kept", 7);
	vuk_source *source = vuk_source_create("no_such_type", "Lost", settings, nullptr);
	ASSERT_NE(source, nullptr);
	// The whole list is compared, so these two errors must be the only ones, and the lookup
	// failure must come before the creation failure.
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (std::vector<std::string>{"Source ID 'no_such_type' not found", "Failed to create source 'Lost'!"}));
	EXPECT_STREQ(vuk_source_get_id(source), "no_such_type");
	EXPECT_STREQ(vuk_source_get_unversioned_id(source), "no_such_type");
	EXPECT_EQ(vuk_source_get_type(source), VUK_SOURCE_TYPE_INPUT);
	// There is no type record to take flags from, hence zero, while the type above falls back to
	// input.
	EXPECT_EQ(vuk_source_get_output_flags(source), 0u);
	vuk_data *kept = vuk_source_get_settings(source);
	// The same object comes back, not a copy, so the key set before creation is still there. The
	// getter adds a reference, which is why "kept" is released apart from "settings".
	EXPECT_EQ(kept, settings);
	EXPECT_EQ(vuk_data_get_int(kept, "kept"), 7);
	vuk_data_release(kept);
	vuk_data_release(settings);
	vuk_source_release(source);
}

// One table covers naming, versioned ids and privacy. The rows depend on each other: the second
// "Cam" becomes "Cam 2" because the first is still alive, and the two unnamed public sources take
// numbers 0000 and 0001 in turn.
TEST_F(source_creation_test, NamesIdsAndPrivacyFollowTheirRules)
{
	struct creation_case {
		const char *id;
		const char *name;
		bool is_private;
		// Null is a real expectation here, as a private source created without a name stays
		// without one, whereas an unnamed public source gets a generated name.
		const char *expected_name; // null for none
		const char *expected_id;
		const char *expected_unversioned_id;
		bool expected_private;
	};
	// The versioned row is created by its full id with "_v2", and only the unversioned id drops
	// that suffix. The filter row goes through the public call and still comes out private.
	const creation_case cases[] = {
		{"fake_video", "Cam", false, "Cam", "fake_video", "fake_video", false},
		{"fake_video", "Cam", false, "Cam 2", "fake_video", "fake_video", false},
		{"fake_video", "", false, "__unnamed0000", "fake_video", "fake_video", false},
		{"fake_video", nullptr, false, "__unnamed0001", "fake_video", "fake_video", false},
		{"fake_video", nullptr, true, nullptr, "fake_video", "fake_video", true},
		{"fake_versioned_v2", "New", false, "New", "fake_versioned_v2", "fake_versioned", false},
		{"fake_filter", "Gain", false, "Gain", "fake_filter", "fake_filter", true},
	};
	// The sources are held until the end so that earlier names stay taken while later rows are
	// created.
	std::vector<vuk_source *> sources;
	for (const creation_case &c : cases) {
		// A null name and a null settings object are both accepted by either call.
		vuk_source *source = c.is_private ? vuk_source_create_private(c.id, c.name, nullptr)
						  : vuk_source_create(c.id, c.name, nullptr, nullptr);
		ASSERT_NE(source, nullptr) << c.id;
		sources.push_back(source);
		if (c.expected_name)
			EXPECT_STREQ(vuk_source_get_name(source), c.expected_name);
		else
			EXPECT_EQ(vuk_source_get_name(source), nullptr);
		EXPECT_STREQ(vuk_source_get_id(source), c.expected_id);
		EXPECT_STREQ(vuk_source_get_unversioned_id(source), c.expected_unversioned_id);
		EXPECT_EQ(vuk_source_is_private(source), c.expected_private) << c.id;
		EXPECT_EQ(vuk_source_get_last_vuk_version(source), LIBVUK_API_VER);
	}
	// Only the clash of the two "Cam" sources warns; an empty or null name is replaced without a
	// word.
	EXPECT_EQ(log.texts(LOG_WARNING),
		  (std::vector<std::string>{"Attempted to insert context with duplicate name \"Cam\"! Name has been "
					    "changed to \"Cam 2\""}));
	// The filter is alive at this point and does carry the name "Gain", so a null result is due to
	// the lookup and not to a missing source.
	vuk_source *gain = vuk_get_source_by_name("Gain");
	EXPECT_EQ(gain, nullptr) << "filters are in no name table";
	size_t created = 0;
	// The comparison adds one for each match. The full name is compared, so
	// "core:source_create_canvas" is not counted.
	for (const auto &signal : recorder.signals())
		created += signal.name == "core:source_create";
	// Seven sources less the private video and the filter leaves five.
	EXPECT_EQ(created, 5u) << "public sources only, filters forced private";
	for (vuk_source *source : sources)
		vuk_source_release(source);
}

// Shows which of the two creation signals goes out, and in which order, depending on the canvas
// and on whether the source is a scene.
TEST_F(source_creation_test, CreationSignalsFollowTheCanvas)
{
	vuk_video_info info = {};
	vuk_canvas *other = vuk_canvas_create("Other", &info, VUK_CANVAS_SCENE_REF);
	vuk_canvas *main = vuk_get_main_canvas();
	struct canvas_case {
		vuk_canvas *canvas;
		const char *id;
		std::vector<std::string> signals;
	};
	// A null canvas gives a scene the same signals as the main canvas, with the canvas signal
	// first. A scene on another canvas is announced by the canvas signal alone, and an input
	// without a canvas only by the plain one.
	const canvas_case cases[] = {
		{nullptr, "fake_video", {"core:source_create"}},
		{nullptr, "scene", {"core:source_create_canvas", "core:source_create"}},
		{main, "scene", {"core:source_create_canvas", "core:source_create"}},
		{other, "scene", {"core:source_create_canvas"}},
	};
	int index = 0;
	for (const canvas_case &c : cases) {
		// Clearing the recorder leaves just the signals of this creation to compare with the row.
		recorder.clear();
		const std::string name = "Made " + std::to_string(index++);
		vuk_source *source = vuk_source_create_canvas(c.canvas, c.id, name.c_str(), nullptr, nullptr);
		EXPECT_EQ(recorder.names(), c.signals) << name;
		vuk_source_release(source);
	}
	// Getting the main canvas took a reference, so it is released like the one created here.
	vuk_canvas_release(main);
	vuk_canvas_release(other);
}

// Audio hotkeys need three things together: an input type, the audio flag and a public source. The
// second half tries sources that each fail at least one of them.
TEST_F(source_creation_test, OnlyPublicAudioInputsGetTheAudioHotkeys)
{
	vuk_source *mic = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	// Mute and unmute form one pair but count as two hotkeys; push-to-mute and push-to-talk make
	// up the four.
	EXPECT_EQ(hotkeys_of(mic), 4u) << "the pair's two halves and the two singles";
	EXPECT_NE(mic->mute_unmute_key, VUK_INVALID_HOTKEY_PAIR_ID);
	EXPECT_NE(mic->push_to_mute_key, VUK_INVALID_HOTKEY_ID);
	EXPECT_NE(mic->push_to_talk_key, VUK_INVALID_HOTKEY_ID);

	// The video input lacks the audio flag and the private mic is not public. The filter has the
	// audio flag but is no input, and the transition and the scene are no inputs either.
	vuk_source *none[] = {
		vuk_source_create("fake_video", "Cam", nullptr, nullptr),
		vuk_source_create_private("fake_audio", "Private mic", nullptr),
		vuk_source_create("fake_filter", "Filter", nullptr, nullptr),
		vuk_source_create("fake_transition", "Fade", nullptr, nullptr),
		vuk_source_create("scene", "Scene", nullptr, nullptr),
	};
	for (vuk_source *source : none) {
		EXPECT_EQ(hotkeys_of(source), 0u) << vuk_source_get_name(source);
		// Sources without hotkeys hold the invalid ids, so code that reads these fields can tell
		// that nothing was registered.
		EXPECT_EQ(source->mute_unmute_key, VUK_INVALID_HOTKEY_PAIR_ID);
		EXPECT_EQ(source->push_to_mute_key, VUK_INVALID_HOTKEY_ID);
		EXPECT_EQ(source->push_to_talk_key, VUK_INVALID_HOTKEY_ID);
		vuk_source_release(source);
	}
	vuk_source_release(mic);
}

// Each half of the pair acts only when the mute state would change, so a repeated press sends no
// second "mute" signal.
TEST_F(source_creation_test, TheMutePairMutesAndUnmutesOnlyWhenItChangesSomething)
{
	vuk_source *mic = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	vuk_hotkey_id mute_id = VUK_INVALID_HOTKEY_ID, unmute_id = VUK_INVALID_HOTKEY_ID;
	struct ids {
		vuk_hotkey_id *mute, *unmute;
	} found = {&mute_id, &unmute_id};
	// The ids are looked up by hotkey name. The mic is the only audio source in this test, so a
	// name is enough and the owner need not be checked.
	vuk_enum_hotkeys(
		[](void *param, vuk_hotkey_id id, vuk_hotkey_t *key) {
			ids *f = static_cast<ids *>(param);
			if (std::string(vuk_hotkey_get_name(key)) == "libvuk.mute")
				*f->mute = id;
			if (std::string(vuk_hotkey_get_name(key)) == "libvuk.unmute")
				*f->unmute = id;
			return true;
		},
		&found);
	ASSERT_NE(mute_id, VUK_INVALID_HOTKEY_ID);
	// Rerouting is switched on before the first press, since the presses below are triggered by
	// hand through the routed callback.
	vuk_hotkey_enable_callback_rerouting(true);
	int mutes = 0;
	signal_handler_connect(
		vuk_source_get_signal_handler(mic), "mute",
		[](void *param, calldata *) { ++*static_cast<int *>(param); }, &mutes);
	const struct {
		vuk_hotkey_id key;
		bool muted_after;
		int signals_after;
	} presses[] = {{unmute_id, false, 0}, {mute_id, true, 1}, {mute_id, true, 1}, {unmute_id, false, 2}};
	for (const auto &press : presses) {
		// Each row is a full press and release, and the count is read after both, so a release
		// that toggled again would show.
		vuk_hotkey_trigger_routed_callback(press.key, true);
		vuk_hotkey_trigger_routed_callback(press.key, false);
		EXPECT_EQ(vuk_source_muted(mic), press.muted_after);
		EXPECT_EQ(mutes, press.signals_after);
	}
	vuk_source_release(mic);
}

// A scene or a type flagged as not to be duplicated gives back the same source, while an ordinary
// source gives a new one with its settings and state copied over.
TEST_F(source_creation_test, DuplicationSharesScenesAndSinglesAndCopiesTheRest)
{
	vuk_source *scene = vuk_source_create("scene", "Scene", nullptr, nullptr);
	// The count is read before duplicating, so the check below shows that sharing costs exactly
	// one more strong reference. That is why the scene is released twice.
	const int32_t strong = scene->context.control->strong.load();
	EXPECT_EQ(vuk_source_duplicate(scene, "Copy", false), scene);
	EXPECT_EQ(scene->context.control->strong.load(), strong + 1);
	vuk_source_release(scene);
	vuk_source_release(scene);

	vuk_source *single_source = vuk_source_create("fake_single", "Single", nullptr, nullptr);
	EXPECT_EQ(vuk_source_duplicate(single_source, "Copy", false), single_source);
	vuk_source_release(single_source);

	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "file", "a.png");
	vuk_source *mic = vuk_source_create("fake_audio", "Mic", settings, nullptr);
	vuk_data_release(settings);
	// Volume, mute, flags, mixers, sync offset and private settings live outside the settings
	// object, so each of them has to be carried over on its own.
	vuk_source_set_volume(mic, 0.5f);
	vuk_source_set_muted(mic, true);
	vuk_source_set_flags(mic, 3);
	mic->audio_mixers = 0x5;
	mic->sync_offset = 1000;
	// The getter returns the source's own private settings with a reference added, so the mark set
	// here lands in the source itself.
	vuk_data *hidden = vuk_source_get_private_settings(mic);
	vuk_data_set_bool(hidden, "mark", true);
	vuk_data_release(hidden);

	// The last argument asks for a private copy, although the mic is public.
	vuk_source *copy = vuk_source_duplicate(mic, "Mic copy", true);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, mic);
	EXPECT_TRUE(vuk_source_is_private(copy));
	EXPECT_STREQ(vuk_source_get_name(copy), "Mic copy");
	EXPECT_STRNE(vuk_source_get_uuid(copy), vuk_source_get_uuid(mic));
	vuk_data *copied = vuk_source_get_settings(copy);
	EXPECT_STREQ(vuk_data_get_string(copied, "file"), "a.png");
	// The text is equal but the object differs, so a later change to one source's settings does
	// not reach the other.
	EXPECT_NE(copied, mic->context.settings);
	vuk_data_release(copied);
	EXPECT_FLOAT_EQ(vuk_source_get_volume(copy), 0.5f);
	EXPECT_TRUE(vuk_source_muted(copy));
	EXPECT_EQ(vuk_source_get_flags(copy), 3u);
	EXPECT_EQ(copy->audio_mixers, 0x5u);
	EXPECT_EQ(copy->sync_offset, 1000);
	EXPECT_TRUE(vuk_data_get_bool(copy->private_settings, "mark"));
	vuk_source_release(copy);
	vuk_source_release(mic);
	EXPECT_EQ(vuk_source_duplicate(nullptr, "x", false), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_duplicate: Null 'source' parameter"));
}

// The filters are duplicated along with the source, in the same order, each with its own name,
// settings and enabled state.
TEST_F(source_creation_test, DuplicationCopiesTheFilterChainWithEachFiltersState)
{
	vuk_source *mic = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	const char *names[] = {"Gain", "Gate"};
	// Each filter stores its name under "kind", so a copy that mixed up the settings of the two
	// would be noticed. The filter stays alive after the release here because the chain holds its
	// own reference.
	for (const char *name : names) {
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "kind", name);
		vuk_source *added = vuk_source_create_private("fake_filter", name, settings);
		vuk_data_release(settings);
		vuk_source_filter_add(mic, added);
		vuk_source_release(added);
	}
	vuk_source *gate = vuk_source_get_filter_by_name(mic, "Gate");
	// One filter is off and the other on, so copying a fixed enabled state could not pass for
	// both.
	vuk_source_set_enabled(gate, false);
	vuk_source_release(gate);

	vuk_source *copy = vuk_source_duplicate(mic, "Mic copy", false);
	ASSERT_NE(copy, nullptr);
	struct chain_entry {
		std::string name;
		bool enabled;
		std::string kind;
	};
	std::vector<chain_entry> chains[2];
	vuk_source *parents[] = {mic, copy};
	// The same walk reads both chains, the original into index 0 and the copy into index 1, so the
	// comparison does not depend on the direction of the walk.
	for (int i = 0; i < 2; i++)
		vuk_source_enum_filters(
			parents[i],
			[](vuk_source *, vuk_source *each, void *param) {
				vuk_data *settings = vuk_source_get_settings(each);
				static_cast<std::vector<chain_entry> *>(param)->push_back(
					{vuk_source_get_name(each), vuk_source_enabled(each),
					 vuk_data_get_string(settings, "kind")});
				vuk_data_release(settings);
			},
			&chains[i]);
	// The test stops here if the copy's chain has the wrong length, as the loop below indexes two
	// entries.
	ASSERT_EQ(chains[1].size(), 2u);
	for (size_t i = 0; i < 2; i++) {
		EXPECT_EQ(chains[1][i].name, chains[0][i].name);
		EXPECT_EQ(chains[1][i].enabled, chains[0][i].enabled) << chains[0][i].name;
		EXPECT_EQ(chains[1][i].kind, chains[0][i].kind);
	}
	vuk_source *copied_gain = vuk_source_get_filter_by_name(copy, "Gain");
	vuk_source *gain = vuk_source_get_filter_by_name(mic, "Gain");
	// The names match but the filters are separate objects, so the copy does not share its filters
	// with the mic.
	EXPECT_NE(copied_gain, gain);
	EXPECT_EQ(vuk_source_filter_count(copied_gain), 0u);
	vuk_source_release(copied_gain);
	vuk_source_release(gain);
	vuk_source_release(copy);
	vuk_source_release(mic);
}

// Creating a source runs both defaults hooks, whereas asking for a type's defaults runs only the
// newer one. The rest reads the registered record by id and checks the answers for an unknown one.
TEST_F(source_creation_test, DefaultsRunBothHooksInOrderAndTypeQueriesReadTheRegisteredRecord)
{
	// The hooks are lambdas without captures, so they can only reach storage that is static. It
	// outlives the test body and is therefore cleared first.
	static std::vector<std::string> order;
	order.clear();
	vuk_test::register_fake_source_type(both, "fake_both", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
	// Registration copied the record, so change the copy the core keeps.
	for (vuk_source_info &info : vuk->source_types) {
		if (std::string(info.id) != "fake_both")
			continue;
		// Both hooks set the same key to different values, 1 here and 2 in the other, so the value
		// read later tells which one had the last word.
		info.get_defaults = [](vuk_data *settings) {
			order.push_back("defaults");
			vuk_data_set_default_int(settings, "level", 1);
		};
		info.get_defaults2 = [](void *, vuk_data *settings) {
			order.push_back("defaults2");
			vuk_data_set_default_int(settings, "level", 2);
		};
		info.icon_type = 4;
	}
	vuk_source *source = vuk_source_create("fake_both", "Both", nullptr, nullptr);
	EXPECT_EQ(order, (std::vector<std::string>{"defaults", "defaults2"}));
	vuk_source_release(source);

	order.clear();
	vuk_data *defaults = vuk_get_source_defaults("fake_both");
	EXPECT_EQ(order, (std::vector<std::string>{"defaults2"})) << "the type-data form is preferred";
	EXPECT_EQ(vuk_data_get_int(defaults, "level"), 2);
	vuk_data_release(defaults);
	EXPECT_EQ(vuk_get_source_defaults("no_such_type"), nullptr);

	EXPECT_STREQ(vuk_source_get_display_name("fake_both"), "fake_both");
	EXPECT_EQ(vuk_source_get_display_name("no_such_type"), nullptr);
	EXPECT_EQ(vuk_get_source_output_flags("fake_both"), uint32_t(VUK_SOURCE_AUDIO));
	EXPECT_EQ(vuk_source_get_icon_type("fake_both"), 4u);
	EXPECT_EQ(vuk_source_get_icon_type("no_such_type"), 0u);
	EXPECT_FALSE(vuk_is_source_configurable("fake_both"));
	EXPECT_EQ(vuk_get_source_properties("fake_both"), nullptr);
	// A null id has no state, the built-in scene counts as enabled, and a type that no module
	// provides reports disabled even though it is registered.
	EXPECT_EQ(vuk_source_load_state(nullptr), VUK_MODULE_LOAD_STATE_NONE);
	EXPECT_EQ(vuk_source_load_state("scene"), VUK_MODULE_LOAD_STATE_ENABLED);
	EXPECT_EQ(vuk_source_load_state("fake_both"), VUK_MODULE_LOAD_STATE_DISABLED) << "no module provides it";

	// Disabling a type adds one flag to its output flags and leaves the audio flag in place;
	// enabling it again takes only that flag away.
	vuk_enable_source_type("fake_both", false);
	EXPECT_EQ(vuk_get_source_output_flags("fake_both"), uint32_t(VUK_SOURCE_AUDIO | VUK_SOURCE_CAP_DISABLED));
	vuk_enable_source_type("fake_both", true);
	EXPECT_EQ(vuk_get_source_output_flags("fake_both"), uint32_t(VUK_SOURCE_AUDIO));
}

} // namespace
