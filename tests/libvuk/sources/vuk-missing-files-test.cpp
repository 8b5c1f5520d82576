// Missing-file entries: counted sharing between lists, owner kinds, the replace callback and its
// guard against a source that is gone.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"

namespace {

struct replaced {
	std::vector<std::string> paths;
};

// The first argument is the source's own data, which must not be null here. The last one is the
// pointer given when the entry was created, in these tests a replaced that collects the paths.
void on_replace(void *data, const char *new_path, void *user_data)
{
	EXPECT_NE(data, nullptr);
	static_cast<replaced *>(user_data)->paths.push_back(new_path);
}

class missing_files_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	}
	// Queues an empty task behind those already waiting for destruction and blocks until it has
	// run. A source released before this call is therefore destroyed when it returns.
	static void drain_destroy_queue()
	{
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}
	vuk_test::fake_source_type video;
};

// Without a core, so that no core thread allocates while the count is taken.
TEST(missing_files_sharing, AnEntryInTwoListsLivesUntilTheSecondGoes)
{
	// The baseline is taken before the lists exist, so an equal count at the end proves that both
	// lists and the shared entry were freed.
	const long before = bnum_allocs();
	vuk_missing_files_t *first = vuk_missing_files_create();
	vuk_missing_files_t *second = vuk_missing_files_create();
	EXPECT_EQ(vuk_missing_files_count(first), 0u);
	vuk_missing_file_t *file = vuk_missing_file_create("/lost/font.ttf", nullptr, 1, nullptr, nullptr);
	// The first list takes over the creator's reference, so the test never releases the entry
	// itself. Appending gives the second list a reference of its own, which keeps the path
	// readable after the first list is destroyed.
	vuk_missing_files_add_file(first, file);
	vuk_missing_files_append(second, first);
	vuk_missing_files_destroy(first);
	EXPECT_STREQ(vuk_missing_file_get_path(vuk_missing_files_get_file(second, 0)), "/lost/font.ttf");
	vuk_missing_files_destroy(second);
	EXPECT_EQ(bnum_allocs(), before) << "freed with the second list";
	vuk_missing_file_release(nullptr);
}

TEST_F(missing_files_test, IndexesOutsideTheListGiveNull)
{
	vuk_missing_files_t *files = vuk_missing_files_create();
	vuk_missing_files_add_file(files, vuk_missing_file_create("a", nullptr, 1, nullptr, nullptr));
	// With one entry the only valid index is 0. The values tried are one below it, one equal to
	// the count, and one far beyond.
	for (int index : {-1, 1, 1000})
		EXPECT_EQ(vuk_missing_files_get_file(files, index), nullptr) << index;
	EXPECT_NE(vuk_missing_files_get_file(files, 0), nullptr);
	vuk_missing_files_destroy(files);
}

TEST_F(missing_files_test, OnlyALiveSourceWithDataGetsTheCallback)
{
	replaced seen;
	vuk_source *source = vuk_source_create("fake_video", "Picture", nullptr, nullptr);
	// No type is registered under this id. The source still exists, but without type data, so
	// there is nothing to hand to a callback.
	vuk_source *lost = vuk_source_create("no_such_type", "Lost", nullptr, nullptr);
	vuk_missing_file_t *owned = vuk_missing_file_create("/a.png", on_replace, 0, source, &seen);
	vuk_missing_file_t *dataless = vuk_missing_file_create("/b.png", on_replace, 0, lost, &seen);
	// The third argument tells the kind of owner: 0 stands for a source, 1 for something else.
	// Although the pointer is the same source as above, kind 1 gives neither a source name nor a
	// source callback.
	vuk_missing_file_t *other = vuk_missing_file_create("/c.png", on_replace, 1, source, &seen);
	// Kind 0 with a null source is accepted, but looking up its name at creation logs the message
	// checked next.
	vuk_missing_file_t *orphan = vuk_missing_file_create("/d.png", on_replace, 0, nullptr, &seen);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_name: Null 'source' parameter"));
	EXPECT_EQ(vuk_missing_file_get_source_name(other), nullptr);
	EXPECT_EQ(vuk_missing_file_get_source_name(orphan), nullptr);

	vuk_missing_file_issue_callback(owned, "/new/a.png");
	vuk_missing_file_issue_callback(dataless, "/new/b.png");
	vuk_missing_file_issue_callback(other, "/new/c.png");
	vuk_missing_file_issue_callback(orphan, "/new/d.png");
	EXPECT_EQ(seen.paths, (std::vector<std::string>{"/new/a.png"}));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_replace_missing_file: Null 'source' parameter"));

	// The entry does not keep its source alive. The queue must be drained before the callback is
	// issued, or the source might still be there to receive it.
	vuk_source_release(source);
	drain_destroy_queue();
	vuk_missing_file_issue_callback(owned, "/later/a.png");
	EXPECT_EQ(seen.paths.size(), 1u) << "the source is gone; its name stays";
	EXPECT_STREQ(vuk_missing_file_get_source_name(owned), "Picture");

	// These entries were never added to a list, so each is still owned by the test.
	for (vuk_missing_file_t *file : {owned, dataless, other, orphan})
		vuk_missing_file_release(file);
	vuk_source_release(lost);
}

} // namespace
