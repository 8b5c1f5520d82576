// Filter backup and restore: the backup's order, a restore that reuses the filters quietly, one
// that makes what is missing and drops what is left, and the reversed order of a saved source.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/signal-recorder.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

namespace {

// Each test starts with a parent carrying three filters, runs the library's backup or restore on
// it and reads the result straight from the parent's filter vector. SetUp gives up its own
// references, so the chain keeps the filters alive and one that a restore drops really expires. A
// shared counter of add and remove callbacks, zeroed once the chain is built, shows whether a
// restore touched the chain. An array stored in backup is released by TearDown.
class filter_backup_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		for (const auto &[id, kind] : {std::pair{"backup_video", VUK_SOURCE_TYPE_INPUT},
					       std::pair{"backup_filter", VUK_SOURCE_TYPE_FILTER}}) {
			vuk_source_info info = vuk_test::video_source_type(id, kind, VUK_SOURCE_VIDEO);
			// Both types count into one counter, so a call is seen whichever end of the link it is
			// made on. The lambdas capture nothing, which lets them become plain function
			// pointers.
			info.filter_add = [](void *, vuk_source *) { filter_callbacks()++; };
			info.filter_remove = [](void *, vuk_source *) { filter_callbacks()++; };
			vuk_register_source(&info);
		}
		filter_callbacks() = 0;
		parent = vuk_source_create("backup_video", "Parent", nullptr, nullptr);
		for (const char *name : {"Inner", "Middle", "Outer"}) {
			vuk_source *filter = vuk_source_create_private("backup_filter", name, nullptr);
			vuk_source_filter_add(parent, filter);
			vuk_source_release(filter);
		}
		// Building the chain may already have counted; from here the number covers the test's own
		// steps.
		filter_callbacks() = 0;
	}

	void TearDown() override
	{
		vuk_data_array_release(backup);
		vuk_source_release(parent);
		core_test::TearDown();
	}

	static int &filter_callbacks()
	{
		static int count = 0;
		return count;
	}

	std::vector<std::string> chain() const
	{
		std::vector<std::string> names;
		for (vuk_source *filter : parent->video.filters)
			names.push_back(vuk_source_get_name(filter));
		return names;
	}

	// Each filter targets the next one inward, the innermost the parent.
	void expect_linked() const
	{
		const std::vector<vuk_source *> &filters = parent->video.filters;
		for (size_t i = 0; i < filters.size(); i++) {
			EXPECT_EQ(filters[i]->video.filter_parent, parent);
			// With three filters, 0 targets 1, 1 targets 2, and 2, having no successor, targets
			// the parent.
			EXPECT_EQ(filters[i]->video.filter_target, i + 1 < filters.size() ? filters[i + 1] : parent);
		}
	}

	static std::vector<std::string> names_in(vuk_data_array *array)
	{
		std::vector<std::string> names;
		for (size_t i = 0; i < vuk_data_array_count(array); i++) {
			vuk_data *saved = vuk_data_array_item(array, i);
			names.push_back(vuk_data_get_string(saved, "name"));
			vuk_data_release(saved);
		}
		return names;
	}

	vuk_source *parent = nullptr;
	vuk_data_array *backup = nullptr;
};

TEST_F(filter_backup_test, ABackupListsTheFiltersOutermostFirst)
{
	backup = vuk_source_backup_filters(parent);
	EXPECT_EQ(names_in(backup), (std::vector<std::string>{"Outer", "Middle", "Inner"}));
	EXPECT_EQ(vuk_source_backup_filters(nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_backup_filters: Null 'source' parameter"));
}

TEST_F(filter_backup_test, RestoringTheSameChainReusesEveryFilterQuietly)
{
	// Pointers rather than names, so that a recreated filter of the same name would fail the
	// comparison.
	const std::vector<vuk_source *> before = parent->video.filters;
	backup = vuk_source_backup_filters(parent);
	vuk_test::signal_recorder recorder;
	recorder.listen(vuk_source_get_signal_handler(parent), "parent", {"filter_add", "filter_remove"});
	recorder.listen(vuk_get_signal_handler(), "core", {"source_filter_add", "source_filter_remove"});

	vuk_source_restore_filters(parent, backup);
	EXPECT_EQ(parent->video.filters, before);
	EXPECT_TRUE(recorder.names().empty());
	EXPECT_EQ(filter_callbacks(), 0);
	expect_linked();
}

TEST_F(filter_backup_test, ARestoreMakesMissingFiltersAndDropsTheRest)
{
	// Entries run outermost first. The first finds the existing Middle by name, without an id; New
	// matches nothing and is made from its id; the second Middle cannot claim the filter already
	// used, so its id makes another. Inner and Outer are not named and go.
	vuk_data_array *wanted = vuk_data_array_create();
	for (const char *json : {R"({"name": "Middle"})", R"({"name": "New", "id": "backup_filter"})",
				 R"({"name": "Middle", "id": "backup_filter"})"}) {
		vuk_data *entry = vuk_data_create_from_json(json);
		vuk_data_array_push_back(wanted, entry);
		vuk_data_release(entry);
	}
	vuk_source *middle = parent->video.filters[1];
	// A weak reference, as a plain pointer to Outer would dangle after the restore.
	vuk_weak_source *outer = vuk_source_get_weak_source(parent->video.filters[0]);

	vuk_source_restore_filters(parent, wanted);
	vuk_data_array_release(wanted);
	EXPECT_EQ(chain(), (std::vector<std::string>{"Middle", "New", "Middle"}));
	EXPECT_EQ(parent->video.filters[0], middle);
	EXPECT_NE(parent->video.filters[2], middle) << "a filter is placed once; the second entry gets its own";
	EXPECT_TRUE(vuk_source_is_private(parent->video.filters[1]));
	EXPECT_TRUE(vuk_weak_source_expired(outer)) << "a filter left out goes";
	vuk_weak_source_release(outer);
	expect_linked();

	vuk_source_restore_filters(parent, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_restore_filters: Null 'array' parameter"));
}

TEST_F(filter_backup_test, TheFiltersOfASavedSourceRestoreReversed)
{
	vuk_data *saved = vuk_save_source(parent);
	// The array stays valid after the saved object is released and is handed to TearDown. It lists
	// the innermost filter first, while a restore makes the first entry the outermost, hence the
	// reversal.
	backup = vuk_data_get_array(saved, "filters");
	vuk_data_release(saved);
	vuk_source_restore_filters(parent, backup);
	EXPECT_EQ(chain(), (std::vector<std::string>{"Inner", "Middle", "Outer"}));
	expect_linked();
}

} // namespace
