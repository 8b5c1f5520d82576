// Whole-file reads and writes, the safe write with its temporary and backup files, and multibyte text.
#include "libvuk/util/platform.h"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"

#include "libvuk/log-capture.hpp"
#include "temp-folder.hpp"
#include "tests/support/file-size-limit.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Writes and reads whole files and checks their bytes, their permissions, the files left beside
// them and the logged messages. The safe write goes through a temporary file that then takes the
// target's place, so several tests put a folder in the way to stop it at a chosen step. Text
// handed back by the library is copied and released with bfree. The file mask and the locale
// belong to the whole process, so tests that change them put the old value back.
std::string take(char *text)
{
	std::string result = text ? text : "";
	bfree(text);
	return result;
}

// The process's file-creation mask for one test; 0 leaves a plain write readable and writable by all.
class umask_guard {
      public:
	// umask returns the mask it replaces, which is how the old value is saved in the same step.
	explicit umask_guard(mode_t mask) : previous(umask(mask)) {}
	~umask_guard() { umask(previous); }
	// A copy would put the old mask back a second time, perhaps in the middle of another test.
	umask_guard(const umask_guard &) = delete;
	umask_guard &operator=(const umask_guard &) = delete;

      private:
	mode_t previous;
};

mode_t mode_of(const std::string &path)
{
	struct stat status = {};
	// Keeps the permission bits and drops the file type. A file that cannot be examined answers 0,
	// which matches none of the expected modes.
	return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void write_with_mode(const temp_folder &folder, const std::string &name, const std::string &bytes, mode_t mode)
{
	folder.write(name, bytes);
	// chmod ignores the file mask, so the file gets exactly the mode asked for.
	chmod(folder.path(name).c_str(), mode);
}

} // namespace

TEST(QuickRead, SkipsTheByteOrderMarkAndAnswersNullForNoText)
{
	temp_folder folder;
	// The flag tells a null answer from text, which take would both turn into a string. Two of the
	// mark's three bytes are not a mark and stay in the text.
	const struct {
		const char *name;
		std::string bytes;
		bool has_text;
		std::string text;
	} cases[] = {
		{"plain", "abc", true, "abc"},
		{"marked", "\xEF\xBB\xBFhello", true, "hello"},
		{"only-mark", "\xEF\xBB\xBF", false, ""},
		{"empty", "", false, ""},
		{"short", "\xEF\xBB", true, "\xEF\xBB"},
	};
	for (const auto &c : cases) {
		folder.write(c.name, c.bytes);
		char *text = os_quick_read_utf8_file(folder.path(c.name).c_str());
		// Compared before take releases the pointer.
		EXPECT_EQ(text != nullptr, c.has_text) << c.name;
		EXPECT_EQ(take(text), c.text) << c.name;
	}
	EXPECT_EQ(os_quick_read_utf8_file(folder.path("missing").c_str()), nullptr);
	EXPECT_EQ(os_quick_read_utf8_file(nullptr), nullptr);
}

TEST(QuickRead, FreadUtf8ReadsFromTheStartAndReportsTheLength)
{
	temp_folder folder;
	folder.write("f", "\xEF\xBB\xBFline one\nline two");
	FILE *file = os_fopen(folder.path("f").c_str(), "rb");
	ASSERT_NE(file, nullptr);
	// Moves away from the start, so the full text can only come back if the function rewinds
	// first.
	fseek(file, 5, SEEK_SET);
	char *text = nullptr;
	// The file has 20 bytes; without the 3-byte mark, 17 are left.
	EXPECT_EQ(os_fread_utf8(file, &text), 17u);
	EXPECT_EQ(take(text), "line one\nline two");
	fclose(file);
}

TEST(QuickRead, AFolderIsNoFileToOpenReadOrSize)
{
	temp_folder folder;
	// On Linux, fopen can open a folder for reading and fail only at the first read, so the
	// refusal has to come from os_fopen itself.
	for (const char *mode : {"rb", "r", "r+b"}) {
		// Cleared so that a value from an earlier call cannot pass for this one.
		errno = 0;
		EXPECT_EQ(os_fopen(folder.path().c_str(), mode), nullptr) << mode;
		EXPECT_EQ(errno, EISDIR) << mode;
	}
	EXPECT_EQ(os_get_file_size(folder.path().c_str()), -1);
	EXPECT_EQ(os_quick_read_utf8_file(folder.path().c_str()), nullptr);
}

TEST(QuickRead, SizesOfFilesAndStreams)
{
	temp_folder folder;
	folder.write("f", std::string(1234, 'x'));
	EXPECT_EQ(os_get_file_size(folder.path("f").c_str()), 1234);
	EXPECT_EQ(os_get_file_size(folder.path("missing").c_str()), -1);
	EXPECT_EQ(os_get_file_size(nullptr), -1);

	FILE *file = os_fopen(folder.path("f").c_str(), "rb");
	ASSERT_NE(file, nullptr);
	// A position other than the start or the end shows whether it is really restored.
	os_fseeki64(file, 100, SEEK_SET);
	EXPECT_EQ(os_fgetsize(file), 1234);
	EXPECT_EQ(os_ftelli64(file), 100) << "the position is restored";
	fclose(file);

	struct stat st;
	EXPECT_EQ(os_stat(folder.path("f").c_str(), &st), 0);
	EXPECT_EQ(st.st_size, 1234);
	EXPECT_EQ(os_stat(nullptr, &st), -1);
	EXPECT_EQ(os_stat(("\xEF\xBB\xBF" + folder.path("f")).c_str(), &st), 0) << "a marked path names the file";
}

TEST(QuickWrite, WritesTheMarkAndExactlyTheGivenLength)
{
	temp_folder folder;
	// The length decides, not the end of the string: 5 of the 11 bytes are written.
	ASSERT_TRUE(os_quick_write_utf8_file(folder.path("a").c_str(), "hello world", 5, true));
	EXPECT_EQ(folder.read("a"), "\xEF\xBB\xBFhello");
	// Here a length of 0 means no bytes, while the conversion functions below take 0 to mean the
	// whole string.
	ASSERT_TRUE(os_quick_write_utf8_file(folder.path("b").c_str(), "ignored", 0, false));
	EXPECT_EQ(folder.read("b"), "");
	EXPECT_FALSE(os_quick_write_utf8_file(folder.path("no/such/folder").c_str(), "x", 1, false));
}

TEST(SafeWrite, ReplacesTheTargetAndKeepsTheOldOneAsBackup)
{
	temp_folder folder;
	std::string target = folder.path("scene.json");
	folder.write("scene.json", "old");

	// The extensions are given without a dot here and with one in the second write; both lead to
	// the same file names.
	ASSERT_TRUE(os_quick_write_utf8_file_safe(target.c_str(), "new", 3, false, "tmp", "bak"));
	EXPECT_EQ(folder.read("scene.json"), "new");
	EXPECT_EQ(folder.read("scene.json.bak"), "old");
	EXPECT_FALSE(folder.exists("scene.json.tmp")) << "the temporary file became the target";

	ASSERT_TRUE(os_quick_write_utf8_file_safe(target.c_str(), "newer", 5, false, ".tmp", ".bak"));
	EXPECT_EQ(folder.read("scene.json"), "newer");
	EXPECT_EQ(folder.read("scene.json.bak"), "new") << "an existing backup is replaced";
}

TEST(SafeWrite, CreatesAMissingTargetWithoutBackup)
{
	temp_folder folder;
	std::string target = folder.path("new.json");
	ASSERT_TRUE(os_quick_write_utf8_file_safe(target.c_str(), "{}", 2, true, "tmp", "bak"));
	EXPECT_EQ(folder.read("new.json"), "\xEF\xBB\xBF{}");
	// There was no old file to keep, so asking for a backup makes none.
	EXPECT_FALSE(folder.exists("new.json.bak"));
	EXPECT_FALSE(folder.exists("new.json.tmp"));
}

TEST(SafeWrite, OnAFullDiskKeepsTheTargetAndLeavesNoTemporary)
{
	temp_folder folder;
	std::string target = folder.path("scene.json");
	folder.write("scene.json", "old");
	const std::string text(4096, 'x');
	{
		// The limit and the log capture end with this block, so the checks after it run under
		// normal conditions.
		vuk_test::file_size_limit full_disk(16);
		log_capture log;
		EXPECT_FALSE(
			os_quick_write_utf8_file_safe(target.c_str(), text.c_str(), text.size(), false, "tmp", "bak"));
	}
	EXPECT_EQ(folder.read("scene.json"), "old");
	EXPECT_FALSE(folder.exists("scene.json.tmp")) << "a cut-off copy stays beside the file";
	// The backup is made from the target, so it must not appear before the new text is completely
	// written.
	EXPECT_FALSE(folder.exists("scene.json.bak"));
}

TEST(SafeWrite, TemporaryNamesWithAndWithoutDotAreTheSame)
{
	temp_folder folder;
	// A folder in the temporary file's place makes the write fail, so the message names the path.
	ASSERT_EQ(os_mkdir(folder.path("f.tmp").c_str()), 0);
	for (const char *extension : {"tmp", ".tmp"}) {
		log_capture log;
		EXPECT_FALSE(
			os_quick_write_utf8_file_safe(folder.path("f").c_str(), "x", 1, false, extension, nullptr));
		// Exactly one message is expected for a failure, and the text below proves which path was
		// tried.
		ASSERT_EQ(log.lines.size(), 1u) << extension;
		EXPECT_EQ(log.lines[0].level, LOG_ERROR);
		EXPECT_EQ(log.lines[0].text,
			  "os_quick_write_utf8_file_safe: failed to write to " + folder.path("f.tmp"));
	}
}

TEST(SafeWrite, RefusesAMissingTemporaryExtension)
{
	temp_folder folder;
	// Null and empty extensions are refused alike, since without an extension the temporary would
	// be the target itself.
	for (const char *extension : {static_cast<const char *>(nullptr), ""}) {
		log_capture log;
		EXPECT_FALSE(os_quick_write_utf8_file_safe(folder.path("f").c_str(), "x", 1, false, extension, "bak"));
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].level, LOG_ERROR);
		EXPECT_EQ(log.lines[0].text, "os_quick_write_utf8_file_safe: invalid temporary extension specified");
	}
	EXPECT_FALSE(folder.exists("f"));
}

TEST(SafeWriteOwnerOnly, TheFileAndItsBackupAreTheOwnersAloneWhateverStoodThere)
{
	// With no mask, a plain new file would be open to all, so 0600 has to come from the function
	// under test.
	umask_guard open_to_all(0);
	// The cases vary which files already exist with open permissions. The last one uses the plain
	// write and expects 0666, which shows that the setup really does leave files open.
	const struct {
		const char *name;
		bool owner_only, target_exists, backup_exists, temp_left;
		mode_t expected;
	} cases[] = {
		{"new file", true, false, false, false, 0600},
		{"open target", true, true, false, false, 0600},
		{"open target and backup", true, true, true, false, 0600},
		{"open temporary left over", true, true, false, true, 0600},
		{"plain write, for contrast", false, true, false, false, 0666},
	};
	for (const auto &c : cases) {
		temp_folder folder;
		const std::string target = folder.path("service.json");
		if (c.target_exists)
			write_with_mode(folder, "service.json", "old key", 0666);
		if (c.backup_exists)
			write_with_mode(folder, "service.json.bak", "older key", 0666);
		if (c.temp_left)
			write_with_mode(folder, "service.json.tmp", "stale key", 0666);

		// Both functions take the same arguments, so one pointer can stand for either.
		const auto write =
			c.owner_only ? os_quick_write_utf8_file_safe_owner_only : os_quick_write_utf8_file_safe;
		ASSERT_TRUE(write(target.c_str(), "new key", 7, false, "tmp", "bak")) << c.name;
		EXPECT_EQ(folder.read("service.json"), "new key") << c.name;
		EXPECT_EQ(mode_of(target), c.expected) << c.name;
		EXPECT_FALSE(folder.exists("service.json.tmp")) << c.name;
		if (c.target_exists) {
			// "old key" comes from the replaced target; "older key" would mean that the earlier
			// backup had stayed.
			EXPECT_EQ(folder.read("service.json.bak"), "old key") << c.name;
			// The backup is the former target, which was open to all, so its permissions have to
			// be narrowed too.
			EXPECT_EQ(mode_of(folder.path("service.json.bak")), c.expected) << c.name;
		}
	}
}

TEST(SafeWriteOwnerOnly, TheTemporaryIsTheOwnersAloneWhileItHoldsTheText)
{
	umask_guard open_to_all(0);
	temp_folder folder;
	// A folder in the target's place makes the replace fail, which leaves the temporary to look at.
	ASSERT_EQ(os_mkdir(folder.path("service.json").c_str()), 0);
	// Opening an existing file for writing keeps its mode, so a leftover open to all would expose
	// the new text unless it is dealt with.
	write_with_mode(folder, "service.json.tmp", "stale key", 0666);
	EXPECT_FALSE(os_quick_write_utf8_file_safe_owner_only(folder.path("service.json").c_str(), "new key", 7, false,
							      "tmp", nullptr));
	EXPECT_EQ(folder.read("service.json.tmp"), "new key");
	// Narrowing the mode after the replace would be too late: the text already lies in this file.
	EXPECT_EQ(mode_of(folder.path("service.json.tmp")), 0600u);
}

TEST(SafeWriteOwnerOnly, NamesItselfWhenTheTemporaryCannotBeWritten)
{
	temp_folder folder;
	ASSERT_EQ(os_mkdir(folder.path("f.tmp").c_str()), 0);
	log_capture log;
	EXPECT_FALSE(os_quick_write_utf8_file_safe_owner_only(folder.path("f").c_str(), "x", 1, false, "tmp", "bak"));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LOG_ERROR);
	// The message carries the name of the function called, not that of the plain safe write.
	EXPECT_EQ(log.lines[0].text,
		  "os_quick_write_utf8_file_safe_owner_only: failed to write to " + folder.path("f.tmp"));
	EXPECT_FALSE(folder.exists("f"));
}

TEST(MultibyteText, RoundTripsThroughUtf8UnderAUtf8Locale)
{
	const char *previous = setlocale(LC_CTYPE, nullptr);
	// Copied because a later setlocale call may overwrite the text behind the returned pointer.
	std::string saved = previous ? previous : "C";
	// A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
	if (!setlocale(LC_CTYPE, "C.UTF-8"))
		GTEST_SKIP() << "no UTF-8 locale";

	char *mbs = nullptr;
	// Two plain letters and two letters of two bytes each make 6 bytes, and the count leaves out
	// the ending zero.
	EXPECT_EQ(os_utf8_to_mbs_ptr("gr\xC3\xBC\xC3\x9F", 0, &mbs), 6u);
	char *utf8 = nullptr;
	EXPECT_EQ(os_mbs_to_utf8_ptr(mbs, 0, &utf8), 6u);
	EXPECT_EQ(take(utf8), "gr\xC3\xBC\xC3\x9F");
	bfree(mbs);

	wchar_t dst[3];
	// The size 3 includes the ending zero, so two characters fit and the rest is cut.
	EXPECT_EQ(os_mbs_to_wcs("abcdef", 0, dst, 3), 2u);
	EXPECT_EQ(std::wstring(dst), L"ab");
	// Without a destination the call just counts the characters, which tells a caller how much
	// room is needed.
	EXPECT_EQ(os_mbs_to_wcs("abcdef", 0, nullptr, 0), 6u);
	EXPECT_EQ(os_mbs_to_wcs(nullptr, 0, dst, 3), 0u);

	setlocale(LC_CTYPE, saved.c_str());
}

TEST(MultibyteText, UnrepresentableTextGivesAnAllocatedEmptyResult)
{
	const char *previous = setlocale(LC_CTYPE, nullptr);
	std::string saved = previous ? previous : "C";
	setlocale(LC_CTYPE, "C");

	char *mbs = nullptr;
	// This character has no form in the "C" locale. The result is still allocated and has to be
	// freed although the length is 0.
	EXPECT_EQ(os_wcs_to_mbs_ptr(L"\x4e2d", 0, &mbs), 0u);
	ASSERT_NE(mbs, nullptr);
	EXPECT_STREQ(mbs, "");
	bfree(mbs);

	// Null input, by contrast, allocates nothing and overwrites the pointer with null.
	wchar_t *wide = reinterpret_cast<wchar_t *>(1);
	EXPECT_EQ(os_mbs_to_wcs_ptr(nullptr, 0, &wide), 0u);
	EXPECT_EQ(wide, nullptr);

	setlocale(LC_CTYPE, saved.c_str());
}

TEST(MultibyteText, QuickMbsFilesConvertToUtf8)
{
	const char *previous = setlocale(LC_CTYPE, nullptr);
	std::string saved = previous ? previous : "C";
	if (!setlocale(LC_CTYPE, "C.UTF-8"))
		GTEST_SKIP() << "no UTF-8 locale";

	temp_folder folder;
	// The length counts bytes: three letters and the two bytes of the accented one make 5.
	ASSERT_TRUE(os_quick_write_mbs_file(folder.path("m").c_str(), "caf\xC3\xA9 au lait", 5));
	EXPECT_EQ(folder.read("m"), "caf\xC3\xA9");
	EXPECT_EQ(take(os_quick_read_mbs_file(folder.path("m").c_str())), "caf\xC3\xA9");
	folder.write("empty", "");
	// An empty file answers null rather than an empty string, as the UTF-8 reader does.
	EXPECT_EQ(os_quick_read_mbs_file(folder.path("empty").c_str()), nullptr);

	setlocale(LC_CTYPE, saved.c_str());
}
