// Starting and stopping the core: the texts, the built-in parts, the leftovers and the failures.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-startup-internal.hpp"
#include "libvuk/vuk-modules.h"
#include "tests/libvuk/util/temp-folder.hpp"
#include "support/test-paths.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Exercises the core's whole life cycle: startup, refusal, forced failure, shutdown and use after
// shutdown. The CoreStartup, CoreShutdown and CoreCommandLine tests start and stop the core
// themselves and must leave it stopped for the next test, while the StartupCore tests run inside a
// core that the core_test fixture provides. Captured log texts and the allocation count serve as
// evidence where a call returns nothing that could be checked.
TEST(CoreStartup, SecondStartupIsRefusedAndTheFirstCoreKeepsWorking)
{
	core_log_capture log;
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	EXPECT_FALSE(vuk_startup("de-DE", nullptr, nullptr));
	std::vector<std::string> warnings = log.texts(LOG_WARNING);
	EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Tried to call vuk_startup more than once"),
		  warnings.end());
	EXPECT_TRUE(vuk_initialized());
	EXPECT_EQ(vuk_get_locale(), nullptr);
	vuk_canvas *main = vuk_get_main_canvas();
	EXPECT_NE(main, nullptr);
	vuk_canvas_release(main);
	vuk_shutdown();
	EXPECT_FALSE(vuk_initialized());
}

TEST(CoreStartup, AModulePlantedBesideTheWorkingFolderIsNotFound)
{
	// Started by its full path from <folder>/x/y, as from a folder that others can write to.
	temp_folder folder;
	// From the working folder x/y, the relative path ../../vuk-plugins/64bit leads to this folder,
	// so a search that starts at the working folder would come upon the planted file.
	std::filesystem::create_directories(folder.path("vuk-plugins/64bit"));
	std::filesystem::create_directories(folder.path("x/y"));
	// A real module is copied under a new name, so that a search reaching this folder would have a
	// proper module to report, and under a name that no other result is likely to share.
	std::filesystem::copy_file(std::string(test_paths::modules) + "/good.so",
				   folder.path("vuk-plugins/64bit/planted.so"));
	const std::filesystem::path previous = std::filesystem::current_path();
	std::filesystem::current_path(folder.path("x/y"));
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	std::vector<std::string> found;
	vuk_find_modules2(
		[](void *param, const vuk_module_info2 *info) {
			static_cast<std::vector<std::string> *>(param)->push_back(info->name);
		},
		&found);
	vuk_shutdown();
	// Goes back to the previous folder while the temporary one still exists, since folder is
	// destroyed only at the end of the test.
	std::filesystem::current_path(previous);
	EXPECT_EQ(std::count(found.begin(), found.end(), "planted"), 0);
}

// Without a given store the core makes its own, while a missing locale stays null and gets no
// default text.
TEST(CoreStartup, ThreeNullsMakeAnOwnedNameStoreAndNoTexts)
{
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	EXPECT_NE(vuk_get_profiler_name_store(), nullptr);
	EXPECT_EQ(vuk_get_locale(), nullptr);
	vuk_shutdown();
}

TEST(CoreStartup, AGivenNameStoreIsUsedAndLeftToTheCaller)
{
	profiler_name_store *store = profiler_name_store_create();
	ASSERT_TRUE(vuk_startup("en-US", "/tmp/config", store));
	EXPECT_EQ(vuk_get_profiler_name_store(), store);
	EXPECT_STREQ(vuk_get_locale(), "en-US");
	vuk_shutdown();
	// Storing a name after shutdown shows that the core did not free the caller's store; freeing
	// it is left to the next line.
	EXPECT_NE(profile_store_name(store, "%s", "still usable"), nullptr);
	profiler_name_store_free(store);
}

// Forces startup to fail at one step after another and expects the allocation count to return to
// its value from before the attempt, so each failure has to free what the earlier steps built.
TEST(CoreStartup, EveryFailingStepUnwindsWhatWasBuilt)
{
	for (int step : {2, 4, 5, 6, 8, 9}) {
		core_log_capture log;
		long allocations = bnum_allocs();
		vuk_fail_startup_at(step);
		EXPECT_FALSE(vuk_startup(nullptr, nullptr, nullptr)) << "step " << step;
		// Zero turns the forced failure off, which the normal startup after the loop needs in
		// order to succeed.
		vuk_fail_startup_at(0);
		EXPECT_FALSE(vuk_initialized()) << "step " << step;
		EXPECT_EQ(bnum_allocs(), allocations) << "step " << step;
	}
	// A normal start after all the failures shows that none of them left state behind that blocks
	// the core.
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	vuk_shutdown();
}

// Runs two full rounds against one baseline, so memory kept by either round, or left over for the
// second start to replace, shows up as a difference.
TEST(CoreStartup, StartupAndShutdownLeaveNoAllocation)
{
	long allocations = bnum_allocs();
	ASSERT_TRUE(vuk_startup("en-US", "/tmp/config", nullptr));
	vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", "/tmp/config", nullptr));
	vuk_shutdown();
	EXPECT_EQ(bnum_allocs(), allocations);
}

using StartupCore = core_test;

TEST_F(StartupCore, VersionIsTheInterfaceVersionWhateverTheText)
{
	EXPECT_EQ(vuk_get_version(), 0x20010000u);
	// Searching backwards from position 0 can match only at the start, so this is a prefix test.
	// The next line demands that some text follows the hyphen.
	EXPECT_EQ(std::string(vuk_get_version_string()).rfind("32.0.4-", 0), 0u) << vuk_get_version_string();
	EXPECT_GT(strlen(vuk_get_version_string()), strlen("32.0.4-"));
}

// Connecting to a signal that was not declared is expected to log a warning, so an empty warning
// list after the connect stands for a declared signal. The log is cleared for each name to keep
// the results apart.
TEST_F(StartupCore, TheCoreSignalsAreDeclared)
{
	const char *signals[] = {"source_create", "source_rename",   "channel_change", "canvas_rename",
				 "video_reset",   "hotkey_register", "source_volume"};
	for (const char *signal : signals) {
		log.clear();
		signal_handler_connect(
			vuk_get_signal_handler(), signal, [](void *, calldata *) {}, nullptr);
		EXPECT_TRUE(log.texts(LOG_WARNING).empty()) << signal;
		signal_handler_disconnect(
			vuk_get_signal_handler(), signal, [](void *, calldata *) {}, nullptr);
	}
	EXPECT_NE(vuk_get_proc_handler(), nullptr);
}

TEST_F(StartupCore, TheMainCanvasHasItsNameUuidAndFlags)
{
	vuk_canvas *main = vuk_get_main_canvas();
	ASSERT_NE(main, nullptr);
	EXPECT_STREQ(vuk_canvas_get_name(main), "Main");
	// The uuid is compared with a fixed text, so the main canvas must get the same one at each
	// start and not a generated one.
	EXPECT_STREQ(vuk_canvas_get_uuid(main), "6c696276-756b-4c00-9d88-c5136d61696e");
	// The value 15 is binary 1111, so exactly the four lowest flag bits are set.
	EXPECT_EQ(vuk_canvas_get_flags(main), 15u);
	EXPECT_FALSE(vuk_canvas_has_video(main));
	vuk_canvas *by_name = vuk_get_canvas_by_name("Main");
	EXPECT_EQ(by_name, main);
	vuk_canvas_release(by_name);
	vuk_canvas_release(main);
}

TEST_F(StartupCore, TheBuiltInTypesAreRegisteredInOrder)
{
	const char *id = nullptr;
	const char *expected[] = {"scene", "group", "audio_line"};
	for (size_t i = 0; i < 3; i++) {
		ASSERT_TRUE(vuk_enum_source_types(i, &id));
		EXPECT_STREQ(id, expected[i]);
	}
	// Index 3 is one past the last built-in type, and the enumeration ends there by returning
	// false.
	EXPECT_FALSE(vuk_enum_source_types(3, &id));
	// The input enumeration has its own index: audio_line is entry 2 among all types but entry 0
	// here, because scene and group are not inputs.
	ASSERT_TRUE(vuk_enum_input_types(0, &id));
	EXPECT_STREQ(id, "audio_line");
	EXPECT_FALSE(vuk_enum_input_types(1, &id));

	vuk_source *line = vuk_source_create_private("audio_line", "line", nullptr);
	ASSERT_NE(line, nullptr);
	// The flags are compared as one whole number, so a flag that is added or lost by mistake fails
	// the test.
	EXPECT_EQ(vuk_source_get_output_flags(line), 0x1402u);
	vuk_source_release(line);

	vuk_scene *scene = vuk_scene_create("Scene 1");
	ASSERT_NE(scene, nullptr);
	vuk_source *source = vuk_scene_get_source(scene);
	EXPECT_EQ(vuk_source_get_output_flags(source), 0x280c9u);
	EXPECT_EQ(vuk_source_get_type(source), VUK_SOURCE_TYPE_SCENE);
	vuk_scene_release(scene);
}

struct leftover_case {
	const char *kind;
	int count;
	std::string line;
};

// Leaves one or more objects of several kinds unreleased and checks that shutdown reports each
// kind with its count and in a fixed order.
TEST(CoreShutdown, LeftoversAreDestroyedAndCountedPerKind)
{
	core_log_capture log;
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	vuk_source_info input = test_input_type("leftover_input");
	vuk_register_source(&input);

	vuk_source *inputs[2] = {vuk_source_create("leftover_input", "in 1", nullptr, nullptr),
				 vuk_source_create("leftover_input", "in 2", nullptr, nullptr)};
	vuk_scene *scene = vuk_scene_create("Leftover scene");
	vuk_scene_add(scene, inputs[0]);
	vuk_canvas *canvas = vuk_canvas_create("Second", nullptr, 0);
	vuk_canvas_set_channel(canvas, 0, inputs[1]);
	vuk_output *output = vuk_output_create("no_such_output", "out", nullptr, nullptr);
	vuk_encoder *encoder = vuk_video_encoder_create("no_such_encoder", "enc", nullptr, nullptr);
	vuk_display *display = vuk_display_create(nullptr, 0);
	ASSERT_TRUE(inputs[0] && inputs[1] && scene && canvas && output && encoder && display);
	// Drops what startup and the unknown output and encoder ids logged, so that only the messages
	// of the shutdown remain.
	log.clear();
	vuk_shutdown();

	std::vector<std::string> infos = log.texts(LOG_INFO);
	// The two inputs and the scene are reported on separate source lines, 2 and then 1, since
	// scenes live in their canvas's table. Only the added canvas is counted; the main canvas is
	// not a leftover.
	const std::vector<std::string> expected = {
		"Freeing VUK context data",      "\t1 output(s) were remaining", "\t1 encoder(s) were remaining",
		"\t1 display(s) were remaining", "\t2 source(s) were remaining", "\t1 source(s) were remaining",
		"\t1 canvas(s) were remaining",
	};
	std::vector<std::string> counted;
	for (const std::string &line : infos)
		if (line == "Freeing VUK context data" || line.find("were remaining") != std::string::npos)
			counted.push_back(line);
	EXPECT_EQ(counted, expected);
	// No service was created, so a kind with nothing left must print no line at all instead of a
	// zero.
	for (const std::string &line : infos)
		EXPECT_EQ(line.find("service(s)"), std::string::npos);
}

TEST(CoreShutdown, ReleasesAfterShutdownOnlyWarn)
{
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	vuk_source_info input = test_input_type("late_input");
	vuk_register_source(&input);
	vuk_source *source = vuk_source_create("late_input", "late", nullptr, nullptr);
	vuk_shutdown();

	core_log_capture log;
	// The source is already destroyed, so the release has to notice the stopped core before it
	// looks at the object. The same dead pointer serves as a canvas below for that reason, and the
	// null release between them logs nothing.
	vuk_source_release(source);
	vuk_object_release(nullptr);
	vuk_canvas_release(reinterpret_cast<vuk_canvas *>(source));
	EXPECT_EQ(log.texts(LOG_WARNING),
		  (std::vector<std::string>{"Tried to release a source when the VUK core is shut down!",
					    "Tried to release a canvas when the VUK core is shut down!"}));
}

// The first set call wins and the second is ignored, until a shutdown drops the stored copy and
// the next set call is accepted again.
TEST(CoreCommandLine, TheFirstCopyIsKeptUntilShutdown)
{
	const char *first[] = {"vuk64", "--portable", "--scene", "Intro"};
	const char *second[] = {"other"};
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	vuk_set_cmdline_args(4, first);
	vuk_set_cmdline_args(1, second);
	vuk_cmdline_args args = vuk_get_cmdline_args();
	ASSERT_EQ(args.argc, 4);
	for (int i = 0; i < 4; i++)
		EXPECT_STREQ(args.argv[i], first[i]);
	// The stored array has one more entry than argc, a closing null as in main. The next check
	// shows that the strings are copies and not the caller's pointers.
	EXPECT_EQ(args.argv[4], nullptr);
	EXPECT_NE(args.argv[0], first[0]);

	vuk_shutdown();
	args = vuk_get_cmdline_args();
	EXPECT_EQ(args.argc, 0);
	EXPECT_EQ(args.argv, nullptr);

	vuk_set_cmdline_args(1, second);
	EXPECT_STREQ(vuk_get_cmdline_args().argv[0], "other");
	// The arguments were set while no core was running; this start and stop lets the shutdown drop
	// that copy as well.
	ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
	vuk_shutdown();
}

} // namespace
