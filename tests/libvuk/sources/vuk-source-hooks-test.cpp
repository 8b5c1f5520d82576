// The save and load hooks with their signals, and the missing-files query and replace.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

namespace {

// The tests set callbacks on a single source's info after creating it, call the library's save,
// load or missing-files functions, and compare what ran and in which order. Callbacks without
// captures reach their results through a static pointer or through the data pointer they are
// given. The fake types are fixture members, so they last through TearDown.
class source_hooks_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	}
	vuk_test::fake_source_type video;
	vuk_test::fake_source_type filter_type;
	vuk_test::signal_recorder recorder;
};

TEST_F(source_hooks_test, SaveSignalsBeforeTheHookAndLoadAfterIt)
{
	vuk_source *source = vuk_source_create("fake_video", "Cam", nullptr, nullptr);
	// A lambda without captures cannot reach the local vector, but it can name a static. The
	// pointer is set again on each run, before anything is connected.
	static std::vector<std::string> *order = nullptr;
	std::vector<std::string> seen;
	order = &seen;
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "save",
		[](void *, calldata *) { order->push_back("save signal"); }, nullptr);
	signal_handler_connect(
		vuk_source_get_signal_handler(source), "load",
		[](void *, calldata *) { order->push_back("load signal"); }, nullptr);
	source->info.save = [](void *, vuk_data *) { order->push_back("save hook"); };
	source->info.load = [](void *, vuk_data *) { order->push_back("load hook"); };
	recorder.listen(vuk_get_signal_handler(), "core", {"source_save", "source_load"});
	// Saving gives the signal and then the hook. Both kinds of load give the hook and then the
	// signal, and as this source has no filters, load2 adds the same pair as load: six entries in
	// all.
	vuk_source_save(source);
	vuk_source_load(source);
	vuk_source_load2(source);
	EXPECT_EQ(seen, (std::vector<std::string>{"save signal", "save hook", "load hook", "load signal", "load hook",
						  "load signal"}));
	EXPECT_EQ(recorder.names(),
		  (std::vector<std::string>{"core:source_save", "core:source_load", "core:source_load"}));

	vuk_source *lost = vuk_source_create("no_such_type", "Lost", nullptr, nullptr);
	// The three core signals from above are still recorded and would hide the answer.
	recorder.clear();
	vuk_source_save(lost);
	vuk_source_load(lost);
	EXPECT_TRUE(recorder.names().empty()) << "nothing without plug-in data";
	vuk_source_release(lost);
	vuk_source_release(source);
}

TEST_F(source_hooks_test, MissingFilesComeFromTheTypeOrAsAnEmptyList)
{
	vuk_source *source = vuk_source_create("fake_video", "Pictures", nullptr, nullptr);
	// The type has no hook yet. The result is still a real list that the caller must destroy, and
	// a null source gives one too.
	vuk_missing_files_t *none = vuk_source_get_missing_files(source);
	EXPECT_EQ(vuk_missing_files_count(none), 0u);
	vuk_missing_files_destroy(none);
	vuk_missing_files_t *null_list = vuk_source_get_missing_files(nullptr);
	EXPECT_EQ(vuk_missing_files_count(null_list), 0u);
	vuk_missing_files_destroy(null_list);

	// The hook gets the plug-in's data, not the source, so the owner is read from there; it is
	// what lets the entry report the name Pictures.
	source->info.missing_files = [](void *data) {
		vuk_missing_files_t *files = vuk_missing_files_create();
		vuk_source *owner = static_cast<vuk_test::fake_source_data *>(data)->source;
		vuk_missing_files_add_file(files, vuk_missing_file_create("/gone/a.png", nullptr, 0, owner, nullptr));
		return files;
	};
	vuk_missing_files_t *files = vuk_source_get_missing_files(source);
	// An assertion, because the next lines read entry 0.
	ASSERT_EQ(vuk_missing_files_count(files), 1u);
	EXPECT_STREQ(vuk_missing_file_get_path(vuk_missing_files_get_file(files, 0)), "/gone/a.png");
	EXPECT_STREQ(vuk_missing_file_get_source_name(vuk_missing_files_get_file(files, 0)), "Pictures");
	vuk_missing_files_destroy(files);
	vuk_source_release(source);
}

} // namespace

namespace {

TEST_F(source_hooks_test, Load2LoadsTheFiltersInnermostFirst)
{
	vuk_test::register_fake_source_type(filter_type, "fake_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
	vuk_source *source = vuk_source_create("fake_video", "Cam", nullptr, nullptr);
	static std::vector<std::string> *loaded = nullptr;
	std::vector<std::string> seen;
	loaded = &seen;
	// The connection's data pointer carries the name to record. The const_cast fits the void
	// pointer parameter; the literals are just read and live as long as the program.
	auto note_load = [](void *data, calldata *) { loaded->push_back(static_cast<const char *>(data)); };
	signal_handler_connect(vuk_source_get_signal_handler(source), "load", note_load, const_cast<char *>("Cam"));
	for (const char *name : {"Inner", "Outer"}) {
		vuk_source *filter = vuk_source_create_private("fake_filter", name, nullptr);
		signal_handler_connect(vuk_source_get_signal_handler(filter), "load", note_load,
				       const_cast<char *>(name));
		vuk_source_filter_add(source, filter);
		vuk_source_release(filter);
	}
	vuk_source_load2(source);
	EXPECT_EQ(seen, (std::vector<std::string>{"Cam", "Inner", "Outer"}));
	// The plain load adds one more Cam to the three entries, making four.
	vuk_source_load(source);
	EXPECT_EQ(seen.size(), 4u) << "a plain load leaves the filters alone";
	vuk_source_release(source);
}

} // namespace
