// Ini files: the reading quirks, typed values, the defaults layer, exact save output and safe
// saves.
#include <gtest/gtest.h>

#include "libvuk/util/config-file.h"
#include "tests/libvuk/log-capture.hpp"
#include "tests/libvuk/util/temp-folder.hpp"
#include "tests/support/file-size-limit.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The UTF-8 byte order mark, which a save puts at the head of the file and a read skips. Being a
// std::string, it can be joined to literals with +.
const std::string bom = "\xEF\xBB\xBF";

// Closes its config at the end of the scope, also when an ASSERT leaves the test early. Do not
// copy a holder, as both copies would close the same config.
struct config_ptr {
	config_t *config = nullptr;
	~config_ptr() { config_close(config); }
};

// The holder keeps ownership, so the returned pointer is valid only as long as the holder lives.
// It uses EXPECT because ASSERT cannot be used in a function that returns a value.
config_t *open_string(config_ptr &holder, const char *text)
{
	EXPECT_EQ(config_open_string(&holder.config, text), CONFIG_SUCCESS);
	return holder.config;
}

std::vector<std::string> sections(config_t *config)
{
	std::vector<std::string> names;
	for (size_t i = 0; i < config_num_sections(config); i++)
		names.push_back(config_get_section(config, i));
	return names;
}

// A null value expects the key to be missing, which differs from an empty string: "k=" is present
// with the value "".
struct read_case {
	const char *text;
	const char *section;
	const char *name;
	const char *value; // null: missing
};

} // namespace

TEST(ConfigFile, ReadsItemsAsWritten)
{
	// Blanks before a line's first character are dropped, but those around the equals sign are
	// kept, so "Name = x" defines "Name " with a trailing space. The first equals sign splits the
	// line, which gives k the value "a=b". In the path, a doubled backslash becomes one, \n and \r
	// become control characters, and the unknown \q stays as written. An unclosed "[A" still opens
	// section A, and text after the closing bracket is ignored, so only j is found in the last
	// case.
	const read_case cases[] = {
		{"[General]\nName = x y \n", "General", "Name ", " x y "},
		{"[General]\nName = x y \n", "General", "Name", nullptr},
		{"  [Spaced Name]\r\n\tkey=v\r\n", "Spaced Name", "key", "v"},
		{"[A]\nNoEquals\nk=1\n", "A", "NoEquals", nullptr},
		{"[A]\nNoEquals\nk=1\n", "A", "k", "1"},
		{"[A]\n# x=1\n", "A", "# x", nullptr},
		{"[A]\n  # x=1\n", "A", "x", nullptr},
		{"[A]\nk=a=b\n", "A", "k", "a=b"},
		{"[A]\nk=\n", "A", "k", ""},
		{"[A]\nk=v", "A", "k", "v"},
		{"[A]\npath=C:\\\\dir\\nnext\\rx\\q\n", "A", "path", "C:\\dir\nnext\rx\\q"},
		{"[A\nk=v\n", "A", "k", "v"},
		{"[A] k=1\nj=2\n", "A", "j", "2"},
	};

	for (const auto &c : cases) {
		config_ptr holder;
		config_t *config = open_string(holder, c.text);
		const char *value = config_get_string(config, c.section, c.name);
		if (c.value)
			EXPECT_STREQ(value, c.value) << c.text;
		else
			EXPECT_EQ(value, nullptr) << c.text;
	}
}

TEST(ConfigFile, SectionsComeInFileOrderAndEmptyNameEndsTheParse)
{
	config_ptr holder;
	config_t *config = open_string(holder, "a=1\n[B]\nx=1\n[A]\n[C]\n[]\n[D]\ny=2\n");
	// The order is that of the file, not alphabetical. a=1 comes before the first header and has
	// no section to go to, and "[]" stops the parse, so D is absent.
	EXPECT_EQ(sections(config), (std::vector<std::string>{"B", "A", "C"}));
	// An index equal to the number of sections gives null.
	EXPECT_EQ(config_get_section(config, 3), nullptr);
	EXPECT_EQ(config_get_string(config, "D", "y"), nullptr);

	config_ptr before;
	EXPECT_EQ(sections(open_string(before, "a=1\nb=2\n")), std::vector<std::string>{});
}

struct unparsed_case {
	const char *text;
	std::vector<size_t> lost_lines;
};

// Collects the numbers of the lines that were not taken, in file order; the first line of the text
// is 1.
std::vector<size_t> lost_lines(config_t *config)
{
	std::vector<size_t> lines;
	for (size_t i = 0; i < config_num_unparsed_lines(config); i++)
		lines.push_back(config_get_unparsed_line(config, i));
	return lines;
}

TEST(ConfigFile, NotesTheLinesItCouldNotTake)
{
	const unparsed_case cases[] = {
		{"", {}},
		{"[A]\nk=1\n\n  # note\n[B]\r\nj=\n", {}},
		{"# heading\n[A]\nk=1\n", {}},
		{"[A] k=1\n", {}},
		{"a=1\n[B]\nx=1\n", {1}},
		{"[A]\nNoEquals\nk=1\nAlsoNone\n", {2, 4}},
		{"[A\nk=v\n", {1}},
		{"[A]\n[\nk=v\n", {2}},
		{"[A]\n[]\n[B]\n", {2}},
	};
	for (const auto &c : cases) {
		config_ptr holder;
		config_t *config = open_string(holder, c.text);
		EXPECT_EQ(lost_lines(config), c.lost_lines) << c.text;
		EXPECT_EQ(config_has_unparsed_lines(config), !c.lost_lines.empty()) << c.text;
	}
	// A null config answers as one without lost lines.
	EXPECT_FALSE(config_has_unparsed_lines(nullptr));
	EXPECT_EQ(config_num_unparsed_lines(nullptr), 0u);
	EXPECT_EQ(config_get_unparsed_line(nullptr, 0), 0u);
}

// The text is a std::string because it may hold NUL bytes, at which a C string would end.
struct damaged_file_case {
	std::string text;
	std::vector<size_t> lost_lines;
	// Every key of the file that the damage did not touch, as section, name and value.
	std::vector<std::vector<std::string>> read;
	std::vector<std::pair<std::string, std::string>> missing;
};

// Joins the parts around a NUL byte. Written as one literal, the text would be cut at that byte
// when converted from a char pointer.
std::string with_nul(const char *before, const char *after)
{
	return std::string(before) + '\0' + after;
}

TEST(ConfigFile, ADamagedLineCostsThatLineOnly)
{
	const damaged_file_case cases[] = {
		{"[A]\nk=1\n", {}, {{"A", "k", "1"}}, {}},
		{bom + "[A]\nk=1\n", {}, {{"A", "k", "1"}}, {}},
		{with_nul("[A]\nk=1\nMode=Adv", "anced\nj=2\n[B]\nx=3\n"),
		 {3},
		 {{"A", "k", "1"}, {"A", "j", "2"}, {"B", "x", "3"}},
		 {{"A", "Mode"}}},
		{with_nul("[A]\nk=1\n", "[B]\nj=2\n"), {3}, {{"A", "k", "1"}, {"B", "j", "2"}}, {}},
		{with_nul("[A]\nk=1\n[Vi", "deo]\nBaseCX=1920\n[C]\nx=3\n"),
		 {3},
		 {{"A", "k", "1"}, {"A", "BaseCX", "1920"}, {"C", "x", "3"}},
		 {{"Video", "BaseCX"}}},
		{with_nul("[A]\n#", " note\nk=1\n"), {2}, {{"A", "k", "1"}}, {}},
		{with_nul("[A]\nk=1\n[Audio\nRate=48000\n[B]\nMo", "de=Simple\nj=2\n"),
		 {3, 6},
		 {{"A", "k", "1"}, {"Audio", "Rate", "48000"}, {"B", "j", "2"}},
		 {{"B", "Mode"}}},
	};

	temp_folder folder;
	for (size_t i = 0; i < std::size(cases); i++) {
		const auto &c = cases[i];
		// The same file is overwritten for each case, and the index in the failure text tells the
		// cases apart.
		folder.write("f.ini", c.text);
		config_ptr holder;
		ASSERT_EQ(config_open(&holder.config, folder.path("f.ini").c_str(), CONFIG_OPEN_EXISTING),
			  CONFIG_SUCCESS);
		EXPECT_EQ(lost_lines(holder.config), c.lost_lines) << i;
		for (const auto &key : c.read)
			EXPECT_STREQ(config_get_string(holder.config, key[0].c_str(), key[1].c_str()), key[2].c_str())
				<< i << " " << key[0] << "/" << key[1];
		for (const auto &[section, name] : c.missing)
			EXPECT_EQ(config_get_string(holder.config, section.c_str(), name.c_str()), nullptr)
				<< i << " " << section << "/" << name;
	}
}

TEST(ConfigFile, AKeyOnALostLineTakesNoDefaultIntoTheSavedFile)
{
	temp_folder folder;
	folder.write("f.ini", with_nul("[Output]\nMode=Adv", "anced\nRecFormat=mp4\n"));
	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, folder.path("f.ini").c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	// The Mode line is lost, so this default stays in the defaults layer. RecTracks, which the
	// file does not mention at all, is copied into the user layer by its default.
	config_set_default_string(holder.config, "Output", "Mode", "Simple");
	config_set_default_string(holder.config, "Output", "RecFormat", "mkv");
	config_set_default_string(holder.config, "Output", "RecTracks", "1");

	EXPECT_STREQ(config_get_string(holder.config, "Output", "Mode"), "Simple");
	EXPECT_FALSE(config_has_user_value(holder.config, "Output", "Mode"));
	EXPECT_STREQ(config_get_string(holder.config, "Output", "RecFormat"), "mp4");
	ASSERT_EQ(config_save(holder.config), CONFIG_SUCCESS);
	// Mode is left out. Saving it as "Simple" would turn a damaged setting into one the user seems
	// to have chosen. RecFormat keeps its own value and RecTracks is written with its default.
	EXPECT_EQ(folder.read("f.ini"), bom + "[Output]\nRecFormat=mp4\nRecTracks=1\n");

	// Only defaults are held back from a key on a lost line; an explicit set gives it a user value
	// again.
	config_set_string(holder.config, "Output", "Mode", "Advanced");
	EXPECT_TRUE(config_has_user_value(holder.config, "Output", "Mode"));
}

// One text read in three ways, as the getters convert on reading and the stored value stays text.
struct int_case {
	const char *value;
	int64_t as_int;
	uint64_t as_uint;
	bool as_bool;
};

TEST(ConfigFile, TypedGettersParseTheText)
{
	// Only a lower-case 0x marks hexadecimal, so "0X1F" stops after its 0. Leading blanks are
	// skipped and trailing letters ignored, which makes " 42abc" 42. Read as unsigned, "-5" wraps
	// to 2^64 - 5. A bool is true for "true" in either case shown or for a number other than zero,
	// so "0x10" is true and "yes" is false.
	const int_case cases[] = {
		{"0x1F", 31, 31, true},
		{"0X1F", 0, 0, false},
		{" 42abc", 42, 42, true},
		{"-5", -5, (uint64_t)-5, true},
		{"TRUE", 0, 0, true},
		{"true", 0, 0, true},
		{"1", 1, 1, true},
		{"0x10", 16, 16, true},
		{"-1", -1, UINT64_MAX, true},
		{"yes", 0, 0, false},
		{"0", 0, 0, false},
		{"", 0, 0, false},
	};

	for (const auto &c : cases) {
		config_ptr holder;
		config_t *config = open_string(holder, "");
		config_set_string(config, "S", "k", c.value);
		EXPECT_EQ(config_get_int(config, "S", "k"), c.as_int) << c.value;
		EXPECT_EQ(config_get_uint(config, "S", "k"), c.as_uint) << c.value;
		EXPECT_EQ(config_get_bool(config, "S", "k"), c.as_bool) << c.value;
	}

	config_ptr holder;
	config_t *config = open_string(holder, "[S]\nd=2.5\n");
	EXPECT_EQ(config_get_double(config, "S", "d"), 2.5);
	// A missing key reads as zero or false, so these getters cannot tell it from a stored 0.
	EXPECT_EQ(config_get_double(config, "S", "missing"), 0.0);
	EXPECT_EQ(config_get_int(config, "S", "missing"), 0);
	EXPECT_FALSE(config_get_bool(config, "S", "missing"));
}

TEST(ConfigFile, SettersStoreTheirTexts)
{
	config_ptr holder;
	config_t *config = open_string(holder, "");
	config_set_int(config, "S", "int", -42);
	config_set_uint(config, "S", "uint", 18446744073709551615ULL);
	config_set_bool(config, "S", "yes", true);
	config_set_bool(config, "S", "no", false);
	config_set_double(config, "S", "double", 1.0);
	config_set_double(config, "S", "third", 0.1);
	// A null text is stored as an empty string, so the key exists afterwards.
	config_set_string(config, "S", "null", nullptr);
	config_set_default_double(config, "D", "double", 0.1);

	EXPECT_STREQ(config_get_string(config, "S", "int"), "-42");
	EXPECT_STREQ(config_get_string(config, "S", "uint"), "18446744073709551615");
	EXPECT_STREQ(config_get_string(config, "S", "yes"), "true");
	EXPECT_STREQ(config_get_string(config, "S", "no"), "false");
	EXPECT_STREQ(config_get_string(config, "S", "double"), "1.0");
	// The user setter writes 17 significant digits, enough to restore a double exactly, and adds
	// ".0" to a whole number. The default setter writes the shorter "0.1", which still reads back
	// as the same value here.
	EXPECT_STREQ(config_get_string(config, "S", "third"), "0.10000000000000001");
	EXPECT_STREQ(config_get_string(config, "S", "null"), "");
	EXPECT_STREQ(config_get_default_string(config, "D", "double"), "0.1");
	EXPECT_EQ(config_get_default_double(config, "D", "double"), 0.1);
}

TEST(ConfigFile, DefaultsReachTheUserLayerOnlyWhenItHasNoValue)
{
	config_ptr holder;
	config_t *config = open_string(holder, "[S]\nset=user\n");

	config_set_default_int(config, "S", "fresh", 5);
	// The user layer had no value for "fresh", so setting the default also stored it there, and a
	// save would write it out.
	EXPECT_TRUE(config_has_user_value(config, "S", "fresh"));
	EXPECT_TRUE(config_has_default_value(config, "S", "fresh"));

	config_set_default_string(config, "S", "set", "default");
	EXPECT_STREQ(config_get_string(config, "S", "set"), "user");
	EXPECT_STREQ(config_get_default_string(config, "S", "set"), "default");

	// Removes the value from the user layer only. The second call finds nothing and returns false,
	// and reading the key then falls back to the default.
	EXPECT_TRUE(config_remove_value(config, "S", "set"));
	EXPECT_FALSE(config_remove_value(config, "S", "set"));
	EXPECT_FALSE(config_has_user_value(config, "S", "set"));
	EXPECT_STREQ(config_get_string(config, "S", "set"), "default");
	EXPECT_EQ(sections(config), (std::vector<std::string>{"S"}));

	config_set_default_bool(config, "S", "flag", true);
	config_set_default_uint(config, "S", "count", 7);
	EXPECT_TRUE(config_get_default_bool(config, "S", "flag"));
	EXPECT_EQ(config_get_default_uint(config, "S", "count"), 7u);
	// A default stored as unsigned can be read as signed, because both getters parse the same
	// text.
	EXPECT_EQ(config_get_default_int(config, "S", "count"), 7);
	EXPECT_EQ(config_get_default_string(config, "S", "missing"), nullptr);
}

TEST(ConfigFile, SaveWritesTheMarkSectionsAndEscapedValues)
{
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	config_ptr holder;
	holder.config = config_create(path.c_str());
	ASSERT_NE(holder.config, nullptr);
	// Creating the config writes no content; that waits for the save.
	EXPECT_EQ(folder.read("basic.ini"), "");

	config_set_string(holder.config, "A", "one", "1");
	config_set_string(holder.config, "A", "text", "back\\slash\rcr\nlf");
	config_set_string(holder.config, "B", "two", "2");
	// Replacing a value keeps the key's place, so "one" is still written before "text".
	config_set_string(holder.config, "A", "one", "replaced");
	EXPECT_EQ(config_save(holder.config), CONFIG_SUCCESS);

	// A blank line separates the sections, with none after the last. Escaping the backslash, CR
	// and LF keeps a value on one line, and the reading below turns the escapes back into the
	// original characters.
	EXPECT_EQ(folder.read("basic.ini"), bom + "[A]\none=replaced\ntext=back\\\\slash\\rcr\\nlf\n\n[B]\ntwo=2\n");

	config_ptr reread;
	ASSERT_EQ(config_open(&reread.config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	EXPECT_STREQ(config_get_string(reread.config, "A", "text"), "back\\slash\rcr\nlf");
}

TEST(ConfigFile, DuplicateNamesAreKeptAndWrittenBackInOrder)
{
	temp_folder folder;
	folder.write("dup.ini", bom + "[S]\nk=1\nk=2\n[S]\nj=3\n");
	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, folder.path("dup.ini").c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	EXPECT_EQ(config_save(holder.config), CONFIG_SUCCESS);
	// The two S sections are not merged and both k lines survive. The only change is the blank
	// line the save puts between sections.
	EXPECT_EQ(folder.read("dup.ini"), bom + "[S]\nk=1\nk=2\n\n[S]\nj=3\n");
}

TEST(ConfigFile, OpenReportsMissingFilesAndCreatesWhenAsked)
{
	temp_folder folder;
	std::string path = folder.path("new.ini");
	// Starts as a non-null dummy, so the null check after the failed open proves that config_open
	// cleared it. It must not be used before that.
	config_t *config = reinterpret_cast<config_t *>(1);

	// With CONFIG_OPEN_EXISTING a missing file is an error and is not created; CONFIG_OPEN_ALWAYS
	// below creates it and gives a config without sections.
	EXPECT_EQ(config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_FILENOTFOUND);
	EXPECT_EQ(config, nullptr);
	EXPECT_FALSE(folder.exists("new.ini"));

	EXPECT_EQ(config_open(&config, path.c_str(), CONFIG_OPEN_ALWAYS), CONFIG_SUCCESS);
	EXPECT_TRUE(folder.exists("new.ini"));
	EXPECT_EQ(config_num_sections(config), 0u);
	config_close(config);

	EXPECT_EQ(config_open(nullptr, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_ERROR);
	// Creating a config makes the file but not the folders above it, so a missing parent folder
	// gives null.
	EXPECT_EQ(config_create(folder.path("no/such/dir.ini").c_str()), nullptr);
	EXPECT_EQ(config_create(nullptr), nullptr);
}

TEST(ConfigFile, AFolderDoesNotOpenAsAConfig)
{
	temp_folder folder;
	// On Linux a folder can be opened for reading and fails only when it is read, so a successful
	// open does not prove there is a file. Both open types must report it as not found.
	for (config_open_type type : {CONFIG_OPEN_EXISTING, CONFIG_OPEN_ALWAYS}) {
		config_t *config = reinterpret_cast<config_t *>(1);
		EXPECT_EQ(config_open(&config, folder.path().c_str(), type), CONFIG_FILENOTFOUND) << type;
		EXPECT_EQ(config, nullptr) << type;
	}
	config_ptr holder;
	config_t *config = open_string(holder, "[S]\nkept=1\n");
	EXPECT_EQ(config_open_defaults(config, folder.path().c_str()), CONFIG_FILENOTFOUND);
	// A failed load of defaults leaves the config and its user values usable.
	EXPECT_EQ(config_get_int(config, "S", "kept"), 1);
}

TEST(ConfigFile, DefaultsFileFillsOnlyTheDefaultsLayer)
{
	temp_folder folder;
	folder.write("defaults.ini", bom + "[Video]\nFPS=30\n");
	config_ptr holder;
	config_t *config = open_string(holder, "");

	EXPECT_EQ(config_open_defaults(config, folder.path("defaults.ini").c_str()), CONFIG_SUCCESS);
	EXPECT_EQ(config_get_int(config, "Video", "FPS"), 30);
	// Unlike config_set_default_string and its relatives, loading a defaults file copies nothing
	// into the user layer. config_num_sections counts that layer, hence the 0 below.
	EXPECT_FALSE(config_has_user_value(config, "Video", "FPS"));
	EXPECT_EQ(config_num_sections(config), 0u);
	EXPECT_EQ(config_open_defaults(config, folder.path("missing.ini").c_str()), CONFIG_FILENOTFOUND);
	EXPECT_EQ(config_open_defaults(nullptr, "x"), CONFIG_ERROR);
}

TEST(ConfigFile, ConfigFromAStringCannotBeSaved)
{
	config_ptr holder;
	config_t *config = open_string(holder, "[A]\nk=v\n");
	// A config read from a string has no file to write to, so both ways of saving fail.
	EXPECT_EQ(config_save(config), CONFIG_ERROR);
	EXPECT_EQ(config_save_safe(config, "tmp", "bak"), CONFIG_ERROR);
	EXPECT_EQ(config_save(nullptr), CONFIG_ERROR);
}

TEST(ConfigFile, SaveSafeReplacesTheTargetAndKeepsABackup)
{
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	// This line belongs to no section and has no equals sign, so it gives no keys, but the file
	// still opens. The save replaces it, and the backup has to hold exactly these bytes.
	folder.write("basic.ini", "old contents");

	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	config_set_string(holder.config, "A", "k", "v");
	// The extension is given without a dot and the backup becomes basic.ini.bak. The later call
	// passes ".tmp" with the dot, which is accepted too.
	EXPECT_EQ(config_save_safe(holder.config, "tmp", "bak"), CONFIG_SUCCESS);

	EXPECT_EQ(folder.read("basic.ini"), bom + "[A]\nk=v\n");
	EXPECT_EQ(folder.read("basic.ini.bak"), "old contents");
	EXPECT_FALSE(folder.exists("basic.ini.tmp"));

	// The config still writes to its own file afterwards.
	config_set_string(holder.config, "A", "k", "w");
	EXPECT_EQ(config_save_safe(holder.config, ".tmp", nullptr), CONFIG_SUCCESS);
	EXPECT_EQ(folder.read("basic.ini"), bom + "[A]\nk=w\n");
	// With a null backup extension no backup is made, so the older one keeps the first contents
	// and not those of the previous save.
	EXPECT_EQ(folder.read("basic.ini.bak"), "old contents");
}

TEST(ConfigFile, SaveSafeMovesTheTemporaryFileWhenTheTargetIsMissing)
{
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	config_ptr holder;
	holder.config = config_create(path.c_str());
	// Takes the target away after the config was created. There is then nothing to back up, so the
	// save has only to put the new file in place and leaves no .bak.
	std::filesystem::remove(path);

	config_set_string(holder.config, "A", "k", "v");
	EXPECT_EQ(config_save_safe(holder.config, "tmp", "bak"), CONFIG_SUCCESS);
	EXPECT_EQ(folder.read("basic.ini"), bom + "[A]\nk=v\n");
	EXPECT_FALSE(folder.exists("basic.ini.tmp"));
	EXPECT_FALSE(folder.exists("basic.ini.bak"));
}

TEST(ConfigFile, SaveSafeOnAFullDiskKeepsTheTargetAndLeavesNoTemporary)
{
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	folder.write("basic.ini", "[A]\nk=old\n");
	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	// A value of 200 bytes cannot fit within the limit of 8, so the write is cut off partway.
	config_set_string(holder.config, "A", "k", std::string(200, 'v').c_str());
	{
		// The block ends the limit before the checks below read the files.
		vuk_test::file_size_limit full_disk(8);
		log_capture log;
		EXPECT_EQ(config_save_safe(holder.config, "tmp", "bak"), CONFIG_ERROR);
	}
	// The target keeps its old text because the new contents go to the temporary file first. The
	// backup is missing as well, since the failure comes before the target is replaced.
	EXPECT_EQ(folder.read("basic.ini"), "[A]\nk=old\n");
	EXPECT_FALSE(folder.exists("basic.ini.tmp")) << "a cut-off copy stays beside the file";
	EXPECT_FALSE(folder.exists("basic.ini.bak"));
}

TEST(ConfigFile, SaveSafeNeverWritesAByteOfAnOwnersFileWhereOthersCanRead)
{
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	folder.write("basic.ini", "[A]\nk=old\n");
	std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
				     std::filesystem::perm_options::replace);
	// A temporary file left readable beside it, and a second name that keeps what goes into it.
	folder.write("left-over", "");
	std::filesystem::permissions(folder.path("left-over"),
				     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
					     std::filesystem::perms::others_read,
				     std::filesystem::perm_options::replace);
	// Both names refer to the same file on disk. Bytes written into the old temporary file would
	// still show under "left-over" after the save has removed or replaced the name basic.ini.tmp.
	std::filesystem::create_hard_link(folder.path("left-over"), folder.path("basic.ini.tmp"));
	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	config_set_string(holder.config, "A", "k", std::string(200, 's').c_str());
	{
		// Cut off mid-write, before any permission could be changed after the fact.
		vuk_test::file_size_limit full_disk(8);
		log_capture log;
		EXPECT_EQ(config_save_safe(holder.config, "tmp", "bak"), CONFIG_ERROR);
	}
	struct stat status = {};
	ASSERT_EQ(stat(folder.path("left-over").c_str(), &status), 0);
	// The mask 077 covers the permissions of the group and of others. While one of them is set the
	// file must be empty; if the save narrowed the permissions to the owner, its content does not
	// matter.
	if (status.st_mode & 077) {
		EXPECT_EQ(folder.read("left-over"), "");
	}
	EXPECT_EQ(folder.read("basic.ini"), "[A]\nk=old\n");
}

TEST(ConfigFile, SaveSafeRefusesAnEmptyTemporaryExtension)
{
	log_capture log;
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	config_ptr holder;
	holder.config = config_create(path.c_str());
	config_set_string(holder.config, "A", "k", "v");

	// An empty extension and a null one are refused alike, and each refusal logs one error, which
	// is why the same text is expected twice.
	EXPECT_EQ(config_save_safe(holder.config, "", "bak"), CONFIG_ERROR);
	EXPECT_EQ(config_save_safe(holder.config, nullptr, "bak"), CONFIG_ERROR);
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (std::vector<std::string>{"config_save_safe: invalid temporary extension specified",
					    "config_save_safe: invalid temporary extension specified"}));
	// The refusal comes before writing, so the file is still as empty as when it was created.
	EXPECT_EQ(folder.read("basic.ini"), "");
}

TEST(ConfigFile, SaveSafeLeavesTheTargetWhenTheTemporaryWriteFails)
{
	log_capture log;
	temp_folder folder;
	std::string path = folder.path("basic.ini");
	folder.write("basic.ini", "keep me");
	// A folder with the temporary file's name makes opening it for writing fail.
	std::filesystem::create_directory(folder.path("basic.ini.tmp"));

	config_ptr holder;
	ASSERT_EQ(config_open(&holder.config, path.c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	config_set_string(holder.config, "A", "k", "v");
	// A temporary file that cannot be opened gives CONFIG_FILENOTFOUND, whereas a write cut off
	// midway gives CONFIG_ERROR. In both cases the target and its backup name stay untouched.
	EXPECT_EQ(config_save_safe(holder.config, "tmp", "bak"), CONFIG_FILENOTFOUND);
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (std::vector<std::string>{"config_save_safe: failed to write to " + path + ".tmp"}));
	EXPECT_EQ(folder.read("basic.ini"), "keep me");
	EXPECT_FALSE(folder.exists("basic.ini.bak"));
}

TEST(ConfigFile, SaveReportsAWriteThatFailsWhenTheFileIsClosed)
{
	// The full device accepts buffered writes and fails when they are flushed at close.
	if (!std::filesystem::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full";
	config_ptr holder;
	holder.config = config_create("/dev/full");
	ASSERT_NE(holder.config, nullptr);
	config_set_string(holder.config, "A", "k", "v");
	// The text is short enough to stay in the stream's buffer, so the individual writes appear to
	// succeed. Only the result of the final flush shows the failure, and a save that ignored it
	// would report success.
	EXPECT_EQ(config_save(holder.config), CONFIG_ERROR);
}
