/*
 * These tests pin how vuk_data trees are read from JSON text, written back as compact or indented
 * text, and stored in files. Most build a tree with vuk_data_create_from_json or the setters, then
 * compare the exact text or bytes produced, so spacing, member order and number form are part of
 * the contract. Text handed out stays reachable through vuk_data_get_last_json, which the file
 * tests use to check what was saved. The safe-save and safe-load tests work in a temp_folder and
 * follow one file name together with its temporary, backup and kept-aside neighbours.
 */
#include "libvuk/util/temp-folder.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data-test-support.hpp"
#include "support/joined.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One member for each JSON type. The array mixes an object with a number and a text because the
// tree keeps only objects in arrays, so a dropped element shows up in the tests that use this
// sample.
const char *const kSample =
	R"({"a": 1, "b": 2.5, "c": "text", "d": true, "e": null, "f": {"g": [{"h": 1}, 2, "three"]}})";

} // namespace

TEST(VukDataJson, ReadsEveryJsonType)
{
	data_ptr data(vuk_data_create_from_json(kSample));
	ASSERT_NE(data.data, nullptr);
	EXPECT_EQ(item_names(data), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

	// The lookup hands out a handle that has to be released before the variable is used for the
	// next item.
	vuk_data_item *item = vuk_data_item_byname(data, "a");
	EXPECT_EQ(vuk_data_item_numtype(item), VUK_DATA_NUM_INT);
	vuk_data_item_release(&item);
	item = vuk_data_item_byname(data, "b");
	EXPECT_EQ(vuk_data_item_numtype(item), VUK_DATA_NUM_DOUBLE);
	vuk_data_item_release(&item);
	EXPECT_EQ(vuk_data_get_double(data, "b"), 2.5);
	EXPECT_STREQ(vuk_data_get_string(data, "c"), "text");
	EXPECT_TRUE(vuk_data_get_bool(data, "d"));
	// A JSON null becomes an object item whose user value is a null object. Since the item exists
	// and counts as set, the writer can give "e":null back.
	item = vuk_data_item_byname(data, "e");
	EXPECT_EQ(vuk_data_item_gettype(item), VUK_DATA_OBJECT);
	EXPECT_TRUE(vuk_data_item_has_user_value(item));
	EXPECT_EQ(vuk_data_item_get_obj(item), nullptr);
	vuk_data_item_release(&item);

	// Each of these three getters returns a counted reference, so each needs its own release
	// besides the one data_ptr holds for the root.
	vuk_data *f = vuk_data_get_obj(data, "f");
	vuk_data_array *g = vuk_data_get_array(f, "g");
	ASSERT_EQ(vuk_data_array_count(g), 1u); // the number and the text are dropped
	vuk_data *h = vuk_data_array_item(g, 0);
	EXPECT_EQ(vuk_data_get_int(h, "h"), 1);
	vuk_data_release(h);
	vuk_data_array_release(g);
	vuk_data_release(f);
}

TEST(VukDataJson, WritesCompactTextInItemOrder)
{
	data_ptr data(vuk_data_create_from_json(kSample));
	// The 2 and "three" are gone from "g" because reading already dropped them; a round trip is
	// therefore not lossless for arrays that hold anything but objects.
	EXPECT_STREQ(vuk_data_get_json(data), R"({"a":1,"b":2.5,"c":"text","d":true,"e":null,"f":{"g":[{"h":1}]}})");
}

TEST(VukDataJson, WritesIndentedTextWithFourSpaces)
{
	// The empty list is included because it stays "[]" on one line even in indented mode.
	data_ptr data(vuk_data_create_from_json(R"({"n": 1, "o": {"s": "x"}, "l": []})"));
	EXPECT_STREQ(vuk_data_get_json_pretty(data), "{\n"
						     "    \"n\": 1,\n"
						     "    \"o\": {\n"
						     "        \"s\": \"x\"\n"
						     "    },\n"
						     "    \"l\": []\n"
						     "}");
}

TEST(VukDataJson, KeepsRealsAndIntegersApartAndTextUnescaped)
{
	data_ptr data(vuk_data_create_from_json(R"({"real": 1.0, "int": 1, "text": "caf\u00e9"})"));
	EXPECT_STREQ(vuk_data_get_json(data), "{\"real\":1.0,\"int\":1,\"text\":\"caf\xc3\xa9\"}");
}

TEST(VukDataJson, RefusesDuplicateKeysAndLogsWithoutTheQuotedText)
{
	struct Case {
		const char *json;
		const char *logged;
	};
	// The position in brackets is line and column of the last character read: column 12 is the
	// closing quote of the second "a", and column 26 is the final 3 of the unterminated text.
	const Case cases[] = {
		{R"({"a": 1, "a": 2})", "vuk-data: [vuk_data_create_from_json] Failed reading json "
					"string (1:12): duplicate object key"},
		{R"({"stream_key": "secret-123)", "vuk-data: [vuk_data_create_from_json] Failed "
						  "reading json string (1:26): premature end of input"},
		{"5", "vuk-data: [vuk_data_create_from_json] Failed reading json string (1:1): '[' or "
		      "'{' expected"},
	};
	for (const Case &c : cases) {
		// A fresh capture for each case keeps earlier errors out of the comparison, which demands
		// exactly one message with nothing of the input appended.
		log_capture log;
		EXPECT_EQ(vuk_data_create_from_json(c.json), nullptr) << c.json;
		EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{c.logged});
	}
}

TEST(VukDataJson, TopLevelArrayGivesAnEmptyObject)
{
	// An array is accepted as a root by the parser, so this is no error, but its elements have no
	// names to be stored under and the result has no items.
	data_ptr data(vuk_data_create_from_json(R"([{"a": 1}])"));
	ASSERT_NE(data.data, nullptr);
	EXPECT_EQ(vuk_data_first(data), nullptr);
	EXPECT_STREQ(vuk_data_get_json(data), "{}");
}

TEST(VukDataJson, UserModeLeavesOutDefaultsAtEveryDepth)
{
	data_ptr data;
	// Only the default layer is set here, so the plain writer sees no user value and gives "{}".
	vuk_data_set_default_int(data, "d", 1);
	vuk_data_set_default_string(data, "s", "x");
	EXPECT_STREQ(vuk_data_get_json(data), "{}");
	EXPECT_STREQ(vuk_data_get_json_with_defaults(data), R"({"d":1,"s":"x"})");

	vuk_data *nested = vuk_data_create();
	vuk_data_set_default_bool(nested, "flag", true);
	vuk_data_set_int(nested, "kept", 2);
	vuk_data_set_obj(data, "o", nested);
	// This drops the creating reference only; the item "o" keeps the nested object alive.
	vuk_data_release(nested);
	// "o" itself is a user value and is written, while "flag" inside it is only a default and is
	// left out: the filter is applied again in the nested object.
	EXPECT_STREQ(vuk_data_get_json(data), R"({"o":{"kept":2}})");
	EXPECT_STREQ(vuk_data_get_json_with_defaults(data), R"({"d":1,"s":"x","o":{"flag":true,"kept":2}})");
	EXPECT_STREQ(vuk_data_get_json_pretty_with_defaults(data),
		     "{\n    \"d\": 1,\n    \"s\": \"x\",\n    \"o\": {\n        \"flag\": true,\n"
		     "        \"kept\": 2\n    }\n}");
}

TEST(VukDataJson, FrameRatesAndVectorsAreWrittenAsReals)
{
	data_ptr data;
	// The rate is given as whole numbers, yet 30 and 1 are stored as doubles and so appear as 30.0
	// and 1.0.
	vuk_data_set_frames_per_second(data, "fps", {30, 1}, nullptr);
	vec2 v = {{{1.0f, 0.5f}}};
	vuk_data_set_vec2(data, "pos", &v);
	// A null array is written as "[]", unlike a null object, which is written as null.
	vuk_data_set_array(data, "none", nullptr);
	EXPECT_STREQ(vuk_data_get_json(data),
		     R"({"fps":{"numerator":30.0,"denominator":1.0},"pos":{"x":1.0,"y":0.5},"none":[]})");
}

TEST(VukDataJson, InvalidUtf8MembersAreLeftOut)
{
	data_ptr data;
	// One member has an invalid value and the next an invalid name, a lead byte with no
	// continuation. Each is skipped alone, without failing the whole text.
	vuk_data_set_string(data, "bad", "\xff\xfe");
	vuk_data_set_int(data, "\xc3", 1);
	vuk_data_set_int(data, "good", 2);
	EXPECT_STREQ(vuk_data_get_json(data), R"({"good":2})");
}

TEST(VukDataJson, LastJsonIsTheLatestText)
{
	data_ptr data;
	EXPECT_EQ(vuk_data_get_last_json(data), nullptr);
	vuk_data_set_int(data, "a", 1);
	const char *text = vuk_data_get_json(data);
	// Both arguments are char pointers, so this compares addresses: the last text is the same
	// buffer, not a newly written one.
	EXPECT_EQ(vuk_data_get_last_json(data), text);
	EXPECT_EQ(vuk_data_get_json(nullptr), nullptr);
	EXPECT_EQ(vuk_data_get_last_json(nullptr), nullptr);
}

TEST(VukDataJson, RoundTripsThroughFiles)
{
	temp_folder folder;
	data_ptr data(vuk_data_create_from_json(kSample));
	ASSERT_TRUE(vuk_data_save_json(data, folder.path("plain.json").c_str()));
	// Saving also leaves its text behind as the last JSON, and the file holds exactly those bytes,
	// with no newline added.
	EXPECT_EQ(folder.read("plain.json"), vuk_data_get_last_json(data));
	data_ptr back(vuk_data_create_from_json_file(folder.path("plain.json").c_str()));
	ASSERT_NE(back.data, nullptr);
	EXPECT_STREQ(vuk_data_get_json(back), vuk_data_get_json(data));

	EXPECT_EQ(vuk_data_create_from_json_file(folder.path("missing.json").c_str()), nullptr);
	EXPECT_FALSE(vuk_data_save_json(nullptr, folder.path("null.json").c_str()));
	EXPECT_FALSE(folder.exists("null.json"));
}

TEST(VukDataJson, SafeSaveKeepsTheOldFileAsBackup)
{
	temp_folder folder;
	const std::string path = folder.path("scenes.json");
	data_ptr first(vuk_data_create_from_json(R"({"version": 1})"));
	// The extensions are given without a dot here and with one below; both forms lead to the same
	// "scenes.json.tmp" and "scenes.json.bak".
	ASSERT_TRUE(vuk_data_save_json_safe(first, path.c_str(), "tmp", "bak"));
	data_ptr second(vuk_data_create_from_json(R"({"version": 2})"));
	ASSERT_TRUE(vuk_data_save_json_pretty_safe(second, path.c_str(), ".tmp", ".bak"));

	EXPECT_EQ(folder.read("scenes.json"), "{\n    \"version\": 2\n}");
	// The backup is still compact although the second save was indented, since it is the earlier
	// file itself and not a new rendering.
	EXPECT_EQ(folder.read("scenes.json.bak"), R"({"version":1})");
	EXPECT_FALSE(folder.exists("scenes.json.tmp"));
}

TEST(VukDataJson, SafeSaveWithoutATemporaryExtensionLeavesTheTargetAlone)
{
	temp_folder folder;
	folder.write("settings.json", R"({"old":true})");
	data_ptr data(vuk_data_create_from_json(R"({"new": true})"));
	// An empty temporary extension makes the save fail before the existing file is touched, even
	// though a backup extension is given.
	EXPECT_FALSE(vuk_data_save_json_safe(data, folder.path("settings.json").c_str(), "", "bak"));
	EXPECT_EQ(folder.read("settings.json"), R"({"old":true})");
}

TEST(VukDataJson, SafeLoadFallsBackToTheBackupAndKeepsTheUnreadableFile)
{
	struct Case {
		const char *name;
		bool main_present;
		std::string main_text; // what a writer killed mid-way left behind
		bool earlier_copy_kept;
		const char *kept_as; // null when nothing was there to keep
	};
	const Case cases[] = {
		{"missing main file", false, "", false, nullptr},
		{"truncated main file", true, R"({"version": 2, "sour)", false, "profile.json.invalid"},
		{"empty main file", true, "", false, "profile.json.invalid"},
		{"a copy kept before", true, "[1,", true, "profile.json.invalid.2"},
	};
	for (const Case &c : cases) {
		temp_folder folder;
		if (c.main_present)
			folder.write("profile.json", c.main_text);
		// With "profile.json.invalid" already taken, the unreadable file must go to
		// "profile.json.invalid.2" and leave the earlier copy as it was.
		if (c.earlier_copy_kept)
			folder.write("profile.json.invalid", "earlier");
		folder.write("profile.json.bak", R"({"version": 1})");
		folder.write("profile.json.tmp", R"({"version": 3, "unfin)"); // a stale temporary

		log_capture log;
		data_ptr data(vuk_data_create_from_json_file_safe(folder.path("profile.json").c_str(), "bak"));
		ASSERT_NE(data.data, nullptr) << c.name;
		EXPECT_EQ(vuk_data_get_int(data, "version"), 1) << c.name;
		std::vector<std::string> warnings{
			"vuk-data: [vuk_data_create_from_json_file_safe] attempting backup file"};
		if (c.kept_as)
			warnings.push_back(
				"vuk-data: [vuk_data_create_from_json_file_safe] the unreadable file is kept as '" +
				folder.path(c.kept_as) + "'");
		EXPECT_EQ(log.texts(LOG_WARNING), warnings) << c.name;
		EXPECT_FALSE(folder.exists("profile.json.bak")) << c.name;
		// The space after the colon shows that the backup was moved into place byte for byte; a
		// rewritten file would be compact.
		EXPECT_EQ(folder.read("profile.json"), R"({"version": 1})") << c.name;
		if (c.kept_as) {
			EXPECT_EQ(folder.read(c.kept_as), c.main_text) << c.name;
		} else {
			EXPECT_FALSE(folder.exists("profile.json.invalid")) << c.name;
		}
		if (c.earlier_copy_kept) {
			EXPECT_EQ(folder.read("profile.json.invalid"), "earlier") << c.name;
		}

		// The next safe save replaces the stale temporary and keeps a good backup.
		ASSERT_TRUE(vuk_data_save_json_safe(data, folder.path("profile.json").c_str(), "tmp", "bak"));
		// The main file restored from the backup becomes the backup again, so its spacing survives
		// here too.
		EXPECT_EQ(folder.read("profile.json.bak"), R"({"version": 1})");
		EXPECT_FALSE(folder.exists("profile.json.tmp"));
	}
}

TEST(VukDataJson, SafeLoadReadsTheBackupInPlaceWhenTheFileCannotBeKeptAside)
{
	temp_folder folder;
	// Its backup's name still fits in a folder entry, its kept-aside name no longer does.
	const std::string name = vuk_test::joined({std::string(245, 'p'), ".json"});
	// The name has 245 + 5 = 250 characters: 254 with ".bak" but 258 with ".invalid", on either
	// side of the usual limit of 255 for one entry.
	folder.write(name, "{");
	folder.write(name + ".bak", R"({"version": 1})");
	log_capture log;
	data_ptr data(vuk_data_create_from_json_file_safe(folder.path(name).c_str(), "bak"));
	ASSERT_NE(data.data, nullptr);
	EXPECT_EQ(vuk_data_get_int(data, "version"), 1);
	// Moving the backup over the main file would destroy the only unreadable copy, so both files
	// stay where they are.
	EXPECT_EQ(folder.read(name), "{");
	EXPECT_EQ(folder.read(name + ".bak"), R"({"version": 1})");
	// The first error is the parse's own.
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	ASSERT_EQ(errors.size(), 2u);
	EXPECT_EQ(errors[1], "vuk-data: [vuk_data_create_from_json_file_safe] failed keeping the unreadable '" +
				     folder.path(name) + "' aside; the backup is read where it is");
}

TEST(VukDataJson, SafeLoadWithoutABackupGivesNothing)
{
	temp_folder folder;
	folder.write("broken.json", "{");
	log_capture log;
	// A backup that does not exist, a null extension and an empty one end alike: null, no warning,
	// and the broken file keeps its name.
	EXPECT_EQ(vuk_data_create_from_json_file_safe(folder.path("broken.json").c_str(), "bak"), nullptr);
	EXPECT_EQ(vuk_data_create_from_json_file_safe(folder.path("broken.json").c_str(), nullptr), nullptr);
	EXPECT_EQ(vuk_data_create_from_json_file_safe(folder.path("broken.json").c_str(), ""), nullptr);
	EXPECT_TRUE(log.texts(LOG_WARNING).empty());
	EXPECT_TRUE(folder.exists("broken.json"));
}
