// The object model: names and UUIDs in their tables, renames, and strong and weak references.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "support/joined.hpp"

#include <cstring>

namespace {

// Registers one input type on top of the started core, so that each test can create sources under
// the id "context_input".
class context_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_source_info input = test_input_type("context_input");
		vuk_register_source(&input);
	}

	// The caller owns the returned reference and must release it.
	vuk_source *make(const char *name) { return vuk_source_create("context_input", name, nullptr, nullptr); }
};

TEST_F(context_test, DuplicateNamesGetTheFirstFreeNumber)
{
	vuk_source *cam = make("Cam");
	vuk_source *cam2 = make("Cam");
	vuk_source *cam3 = make("Cam");
	EXPECT_STREQ(vuk_source_get_name(cam), "Cam");
	EXPECT_STREQ(vuk_source_get_name(cam2), "Cam 2");
	EXPECT_STREQ(vuk_source_get_name(cam3), "Cam 3");
	EXPECT_TRUE(logged(LOG_WARNING, "Attempted to insert context with duplicate name \"Cam\"! Name has been "
					"changed to \"Cam 2\""));

	// Nothing waits for the destruction thread before the next create, so the release itself must
	// free the name "Cam 2" for reuse.
	vuk_source_release(cam2);
	vuk_source *again = make("Cam");
	EXPECT_STREQ(vuk_source_get_name(again), "Cam 2");
	for (vuk_source *source : {cam, cam3, again})
		vuk_source_release(source);
}

struct rename_case {
	const char *from;
	const char *to;
	const char *expected;
	// The exact log text, or null where the rename must not warn.
	const char *warning;
};

TEST_F(context_test, RenamesInATableStayUnique)
{
	const rename_case cases[] = {
		{"A", "B", "B 2",
		 "Attempted to rename context to duplicate name \"B\"! New name has been changed to \"B 2\""},
	};
	vuk_source *a = make("A");
	vuk_source *b = make("B");
	for (const rename_case &c : cases) {
		// Clearing the log for each case makes the warning count below belong to this rename
		// alone.
		log.clear();
		vuk_source *source = strcmp(c.from, "A") == 0 ? a : b;
		vuk_source_set_name(source, c.to);
		EXPECT_STREQ(vuk_source_get_name(source), c.expected) << c.from << " to " << c.to;
		EXPECT_EQ(log.texts(LOG_WARNING).size(), c.warning ? 1u : 0u) << c.from << " to " << c.to;
		if (c.warning) {
			EXPECT_TRUE(logged(LOG_WARNING, c.warning));
		}
	}
	// The lookup takes a reference of its own, so a is released twice in all: once through found
	// and once as a.
	vuk_source *found = vuk_get_source_by_name("B 2");
	EXPECT_EQ(found, a);
	vuk_source_release(found);
	vuk_source_release(a);
	vuk_source_release(b);
}

// Works on bare contexts with a private table and mutex, so the rename function can be called
// directly without any source around it.
TEST_F(context_test, RenamingToItselfInsideTheTableKeepsTheName)
{
	pthread_mutex_t mutex;
	ASSERT_EQ(mutex_init_recursive(&mutex), 0);
	vuk_context_table table = nullptr;
	vuk_context_data a, b;
	ASSERT_TRUE(vuk_context_data_init(&a, VUK_OBJ_TYPE_OUTPUT, nullptr, "A", nullptr, nullptr, false));
	ASSERT_TRUE(vuk_context_data_init(&b, VUK_OBJ_TYPE_OUTPUT, nullptr, "B", nullptr, nullptr, false));
	vuk_context_data_insert_name(&a, &mutex, &table);
	vuk_context_data_insert_name(&b, &mutex, &table);
	log.clear();
	vuk_context_data_setname_ht(&b, "B", &table);
	EXPECT_STREQ(b.name, "B");
	EXPECT_TRUE(log.texts(LOG_WARNING).empty());
	// The replaced string is kept even when the new name is equal, since a caller may still hold a
	// pointer to it.
	EXPECT_EQ(b.old_names.num, 1u);
	EXPECT_EQ(vuk_table_find_name(table, &mutex, "B"), nullptr) << "no control record, so no reference";

	// Removal gets the address of the table because the head changes: with the last entry gone it
	// is null again.
	vuk_context_data_remove_name(&a, &mutex, &table);
	vuk_context_data_remove_name(&b, &mutex, &table);
	EXPECT_EQ(table, nullptr);
	vuk_context_data_free(&a);
	vuk_context_data_free(&b);
	pthread_mutex_destroy(&mutex);
}

TEST_F(context_test, OldNamesStayReadableUntilTheObjectIsFreed)
{
	vuk_source *source = make("First");
	// The pointer is held across two renames without a copy; the first string must survive both,
	// not just the latest one.
	const char *first = vuk_source_get_name(source);
	vuk_source_set_name(source, "Second");
	vuk_source_set_name(source, "Third");
	EXPECT_STREQ(first, "First");
	EXPECT_STREQ(vuk_source_get_name(source), "Third");
	vuk_source_release(source);
}

struct uuid_case {
	// Selects the object type in the test: "source", "output", and anything else a canvas.
	const char *kind;
	const char *given;
	bool kept;
};

TEST_F(context_test, OnlyUuidsOf36CharactersAreKept)
{
	// One character short of a full UUID, to show that the length decides.
	const char *uuid35 = "01234567-89ab-cdef-0123-456789abcde";
	const char *uuid36 = "01234567-89ab-cdef-0123-456789abcdef";
	const uuid_case cases[] = {
		{"source", uuid35, false},  {"source", uuid36, true},   {"output", uuid36, true},
		{"output", nullptr, false}, {"canvas", nullptr, false},
	};
	for (const uuid_case &c : cases) {
		vuk_context_data context;
		enum vuk_obj_type type = strcmp(c.kind, "source") == 0   ? VUK_OBJ_TYPE_SOURCE
					 : strcmp(c.kind, "output") == 0 ? VUK_OBJ_TYPE_OUTPUT
									 : VUK_OBJ_TYPE_CANVAS;
		ASSERT_TRUE(vuk_context_data_init(&context, type, nullptr, "x", c.given, nullptr, false));
		if (c.kept) {
			EXPECT_STREQ(context.uuid, c.given) << c.kind;
		} else if (type == VUK_OBJ_TYPE_OUTPUT) {
			// An output without a usable UUID gets none at all, while a source or canvas is given
			// a new one of 36 characters.
			EXPECT_EQ(context.uuid, nullptr) << c.kind;
		} else {
			EXPECT_EQ(strlen(context.uuid), 36u) << c.kind;
		}
		if (c.given && !c.kept) {
			EXPECT_STRNE(context.uuid, c.given);
		}
		vuk_context_data_free(&context);
	}
}

TEST_F(context_test, ADuplicateUuidIsReplacedWithAWarning)
{
	const char *uuid = "01234567-89ab-cdef-0123-456789abcdef";
	// Called directly because make() has no way to pass a UUID.
	vuk_source *first =
		create_source_object("context_input", "one", uuid, nullptr, nullptr, false, LIBVUK_API_VER, nullptr);
	vuk_source *second =
		create_source_object("context_input", "two", uuid, nullptr, nullptr, false, LIBVUK_API_VER, nullptr);
	// The first holder keeps the UUID and the newcomer gets another, so existing lookups still
	// reach the first object.
	EXPECT_STREQ(vuk_source_get_uuid(first), uuid);
	EXPECT_STRNE(vuk_source_get_uuid(second), uuid);
	EXPECT_TRUE(logged(LOG_WARNING,
			   vuk_test::joined({"Attempted to insert context with duplicate UUID \"", uuid, "\"!"})));
	vuk_source_release(first);
	vuk_source_release(second);
}

TEST_F(context_test, UnnamedObjectsShareOneCounterAndPrivateOnesStayNameless)
{
	// The private source has no name and uses up no number, so the next unnamed object still gets
	// 0000. An empty name counts as none, and sources and outputs draw from the same counter.
	vuk_source *hidden = vuk_source_create_private("context_input", nullptr, nullptr);
	EXPECT_EQ(vuk_source_get_name(hidden), nullptr);
	vuk_source *first = make(nullptr);
	vuk_output *output = vuk_output_create("no_output", nullptr, nullptr, nullptr);
	vuk_source *empty = make("");
	EXPECT_STREQ(vuk_source_get_name(first), "__unnamed0000");
	EXPECT_STREQ(vuk_output_get_name(output), "__unnamed0001");
	EXPECT_STREQ(vuk_source_get_name(empty), "__unnamed0002");
	for (vuk_source *source : {hidden, first, empty})
		vuk_source_release(source);
	vuk_output_release(output);
}

TEST_F(context_test, CountsAreKeptAsCountMinusOne)
{
	vuk_source *source = make("Counted");
	// The cast relies on the context data being at the very start of the source.
	vuk_weak_ref *control = reinterpret_cast<vuk_context_data *>(source)->control;
	// Zero means one holder: the creator for the strong count, the object itself for the weak one.
	// A second reference makes it 1, and the last release takes it to -1.
	EXPECT_EQ(control->strong.load(), 0);
	EXPECT_EQ(control->weak.load(), 0);
	EXPECT_EQ(vuk_source_get_ref(source), source);
	EXPECT_EQ(control->strong.load(), 1);
	vuk_weak_source *weak = vuk_source_get_weak_source(source);
	EXPECT_EQ(control->weak.load(), 1);
	EXPECT_TRUE(vuk_weak_source_references_source(weak, source));
	EXPECT_FALSE(vuk_weak_source_references_source(weak, nullptr));
	vuk_source_release(source);
	vuk_source_release(source);
	// The source may be gone by now, but the weak reference keeps the control record alive, so its
	// count can still be read.
	EXPECT_EQ(control->strong.load(), -1);
	EXPECT_EQ(vuk_weak_source_get_source(weak), nullptr);
	vuk_weak_source_release(weak);
}

TEST_F(context_test, NoReferenceIsTakenOnceTheDestroyBegan)
{
	struct probe {
		vuk_source *source;
		// Starts as a non-null dummy, never dereferenced, so that a null afterwards proves that
		// the handler ran and was refused a reference.
		vuk_source *taken = reinterpret_cast<vuk_source *>(1);
		vuk_weak_source *weak;
		vuk_source *upgraded = reinterpret_cast<vuk_source *>(1);
	} seen = {make("Dying"), reinterpret_cast<vuk_source *>(1), nullptr, reinterpret_cast<vuk_source *>(1)};
	seen.weak = vuk_source_get_weak_source(seen.source);
	signal_handler_connect(
		vuk_source_get_signal_handler(seen.source), "destroy",
		[](void *param, calldata *) {
			probe *p = static_cast<probe *>(param);
			p->taken = vuk_source_get_ref(p->source);
			p->upgraded = vuk_weak_source_get_source(p->weak);
		},
		&seen);
	vuk_source_release(seen.source);
	// The handler writes into a local variable, so the destruction has to be over before the
	// results are read and the function returns.
	vuk_wait_for_destroy_queue();
	vuk_shutdown();
	EXPECT_EQ(seen.taken, nullptr);
	EXPECT_EQ(seen.upgraded, nullptr);
	vuk_weak_source_release(seen.weak);
}

TEST_F(context_test, TheWeakRecordOutlivesItsObject)
{
	vuk_source *source = make("Short-lived");
	vuk_weak_object *weak = vuk_object_get_weak_object(reinterpret_cast<vuk_object *>(source));
	// Makes two weak references held by the test, besides the one that belongs to the object.
	vuk_weak_object_addref(weak);
	vuk_object_release(reinterpret_cast<vuk_object *>(source));
	EXPECT_EQ(weak->strong.load(), -1);
	// The record keeps its control record until its final free on the destruction thread.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	// The object's own hold has ended and the test's two remain, which the count shows as 1.
	EXPECT_EQ(weak->weak.load(), 1);
	EXPECT_EQ(vuk_weak_object_get_object(weak), nullptr);
	vuk_weak_object_release(weak);
	EXPECT_EQ(weak->weak.load(), 0);
	// The last holder leaves here, so the record must not be read afterwards.
	vuk_weak_object_release(weak);
}

TEST_F(context_test, ObjectAccessorsAnswerForAnyKind)
{
	vuk_source *source = make("Any");
	EXPECT_EQ(vuk_obj_get_type(source), VUK_OBJ_TYPE_SOURCE);
	EXPECT_STREQ(vuk_obj_get_id(source), "context_input");
	EXPECT_FALSE(vuk_obj_invalid(source));
	// Sources of this test type use the source pointer itself as their data.
	EXPECT_EQ(vuk_obj_get_data(source), source);
	EXPECT_FALSE(vuk_obj_is_private(source));
	// Null is a valid argument for these accessors: the type is then invalid and the id null.
	EXPECT_EQ(vuk_obj_get_type(nullptr), VUK_OBJ_TYPE_INVALID);
	EXPECT_EQ(vuk_obj_get_id(nullptr), nullptr);
	EXPECT_TRUE(vuk_obj_invalid(nullptr));
	vuk_canvas *main = vuk_get_main_canvas();
	EXPECT_EQ(vuk_obj_get_type(main), VUK_OBJ_TYPE_CANVAS);
	// A canvas has no type id, so a null id alone does not mean that the object is invalid.
	EXPECT_EQ(vuk_obj_get_id(main), nullptr);
	vuk_canvas_release(main);
	vuk_source_release(source);
}

} // namespace
