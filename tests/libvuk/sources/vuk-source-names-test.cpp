// Renames with their signals, flags, the enabled and hidden states and the canvas query.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

namespace {

using vuk_test::signal_recorder;

// Each test changes a source's name, flags or state through the library and checks both the stored
// value and the signals it caused. Rename signals are turned into texts of the form old>new,
// gathered here through the handler's data pointer, so one comparison covers their number, order
// and content. Public sources are expected to signal on the core as well as on themselves, private
// ones just on themselves.
struct source_rename_seen {
	std::vector<std::string> texts;
};

void on_source_rename(void *param, calldata *data)
{
	const char *new_name = nullptr, *prev_name = nullptr;
	calldata_get_string(data, "new_name", &new_name);
	calldata_get_string(data, "prev_name", &prev_name);
	// A string must not be built from a null pointer, so a missing name becomes a visible mark.
	// Renaming Cam to Taken 2 yields "Cam>Taken 2".
	static_cast<source_rename_seen *>(param)->texts.push_back(std::string(prev_name ? prev_name : "(none)") + ">" +
								  (new_name ? new_name : "(none)"));
}

class source_names_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	}
	vuk_test::fake_source_type video;
};

TEST_F(source_names_test, RenamesAreUniqueAndSignalTheStoredName)
{
	vuk_source *taken = vuk_source_create("fake_video", "Taken", nullptr, nullptr);
	vuk_source *source = vuk_source_create("fake_video", "Cam", nullptr, nullptr);
	source_rename_seen core_seen, own_seen;
	signal_handler_connect(vuk_get_signal_handler(), "source_rename", on_source_rename, &core_seen);
	signal_handler_connect(vuk_source_get_signal_handler(source), "rename", on_source_rename, &own_seen);
	// The cases run in order on one source, each starting from the name the last one left. Cam is
	// already its name, so nothing is signalled. Taken belongs to the other source and becomes
	// Taken 2, and asking for Taken 2 again is no clash with itself. Empty and null each take the
	// next unnamed number. Six calls thus give four signals.
	const struct {
		const char *name;
		const char *stored;
	} cases[] = {
		{"Cam", "Cam"},        {"Taken", "Taken 2"},       {"Taken 2", "Taken 2"},
		{"", "__unnamed0000"}, {nullptr, "__unnamed0001"}, {"Studio", "Studio"},
	};
	for (const auto &c : cases) {
		vuk_source_set_name(source, c.name);
		EXPECT_STREQ(vuk_source_get_name(source), c.stored);
	}
	const std::vector<std::string> expected = {"Cam>Taken 2", "Taken 2>__unnamed0000",
						   "__unnamed0000>__unnamed0001", "__unnamed0001>Studio"};
	EXPECT_EQ(own_seen.texts, expected);
	EXPECT_EQ(core_seen.texts, expected);
	EXPECT_TRUE(logged(LOG_WARNING, "Attempted to rename context to duplicate name \"Taken\"! New name has been "
					"changed to \"Taken 2\""));
	// The new name must also work for lookup, which returns a reference to give back.
	vuk_source *found = vuk_get_source_by_name("Studio");
	EXPECT_EQ(found, source);
	vuk_source_release(found);
	// The core's handler outlives this test while core_seen is a local, so a later rename would
	// write to a dead object.
	signal_handler_disconnect(vuk_get_signal_handler(), "source_rename", on_source_rename, &core_seen);
	vuk_source_release(source);
	vuk_source_release(taken);
}

TEST_F(source_names_test, APrivateRenameStaysOffTheCore)
{
	vuk_source *source = vuk_source_create_private("fake_video", nullptr, nullptr);
	signal_recorder recorder;
	recorder.listen(vuk_get_signal_handler(), "core", {"source_rename"});
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"rename"});
	vuk_source_set_name(source, "Inner");
	EXPECT_STREQ(vuk_source_get_name(source), "Inner");
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"source:rename"}));
	vuk_source_release(source);
}

TEST_F(source_names_test, FlagsSignalOnlyChangesAndEnablingAlwaysSignals)
{
	vuk_source *source = vuk_source_create("fake_video", "Flags", nullptr, nullptr);
	std::vector<long long> flags;
	std::vector<bool> enabled;
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "update_flags",
		[](void *param, calldata *data) {
			static_cast<std::vector<long long> *>(param)->push_back(calldata_int(data, "flags"));
		},
		&flags);
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "enable",
		[](void *param, calldata *data) {
			static_cast<std::vector<bool> *>(param)->push_back(calldata_bool(data, "enabled"));
		},
		&enabled);
	// The flags start at 0, so the first call changes nothing; 4 signals once and its repeat does
	// not. The default flags are kept apart: 9 goes there without a signal and leaves the current
	// flags at 4.
	vuk_source_set_flags(source, 0);
	vuk_source_set_flags(source, 4);
	vuk_source_set_flags(source, 4);
	vuk_source_set_default_flags(source, 9);
	EXPECT_EQ(flags, (std::vector<long long>{4}));
	EXPECT_EQ(vuk_source_get_flags(source), 4u);
	EXPECT_EQ(source->default_flags, 9u);

	// The repeated false is the point: it is signalled again, where repeated flags were not.
	vuk_source_set_enabled(source, true);
	vuk_source_set_enabled(source, false);
	vuk_source_set_enabled(source, false);
	EXPECT_EQ(enabled, (std::vector<bool>{true, false, false}));
	EXPECT_FALSE(vuk_source_enabled(source));

	vuk_source_set_hidden(source, true);
	EXPECT_TRUE(vuk_source_is_hidden(source));
	vuk_source_release(source);
}

TEST_F(source_names_test, NullSourcesLogAndGiveNeutralValues)
{
	vuk_source_set_hidden(nullptr, true);
	EXPECT_FALSE(vuk_source_is_hidden(nullptr));
	EXPECT_EQ(vuk_source_get_canvas(nullptr), nullptr);
	EXPECT_EQ(vuk_source_get_flags(nullptr), 0u);
	EXPECT_FALSE(vuk_source_enabled(nullptr));
	// Setting hidden returns nothing, so the log is its one visible effect here. The list must
	// match the five calls above.
	for (const char *function : {"vuk_source_set_hidden", "vuk_source_is_hidden", "vuk_source_get_canvas",
				     "vuk_source_get_flags", "vuk_source_enabled"})
		EXPECT_TRUE(logged(LOG_DEBUG, std::string(function) + ": Null 'source' parameter")) << function;

	vuk_source *scene = vuk_source_create("scene", "Scene", nullptr, nullptr);
	// Both calls return a reference, so each pointer is released even though they are the same
	// canvas.
	vuk_canvas *canvas = vuk_source_get_canvas(scene);
	vuk_canvas *main = vuk_get_main_canvas();
	EXPECT_EQ(canvas, main);
	vuk_canvas_release(canvas);
	vuk_canvas_release(main);
	vuk_source_release(scene);
}

} // namespace
