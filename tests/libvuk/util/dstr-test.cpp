// Growable strings and the string helpers: the empty state, editing, formatting,
// replacement, comparisons, splitting and CRC-32.
#include <gtest/gtest.h>

#include "util/dstr.h"
#include "util/lexer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Owns a dstr for the length of a test. str is zeroed before the constructor copies into it,
// because dstr_copy works on an existing string. The default null text leaves it in the empty
// state.
struct DstrHolder {
	dstr str = {};
	explicit DstrHolder(const char *text = nullptr) { dstr_copy(&str, text); }
	~DstrHolder() { dstr_free(&str); }
	// Built from len and not from the terminator, so a wrong length shows up as a wrong text.
	std::string text() const { return str.array ? std::string(str.array, str.len) : std::string(); }
};

// An empty string owns no block at all: the pointer is null and both sizes are 0. Code that reads
// array directly must therefore check it first.
void expect_empty_state(const dstr &str, const std::string &what)
{
	EXPECT_EQ(str.array, nullptr) << what;
	EXPECT_EQ(str.len, 0u) << what;
	EXPECT_EQ(str.capacity, 0u) << what;
}

std::vector<std::string> split(const char *text, char separator, bool include_empty)
{
	std::vector<std::string> parts;
	char **list = strlist_split(text, separator, include_empty);
	// The list ends with a null pointer. The texts are copied out before the list is freed,
	// because they live in its block. A null list would be dereferenced here, so the null input is
	// tested without this helper.
	for (char **part = list; *part; part++)
		parts.emplace_back(*part);
	strlist_free(list);
	return parts;
}

} // namespace

TEST(Dstr, OperationsThatLeaveNoTextFreeTheString)
{
	struct Case {
		const char *name;
		std::function<void(dstr *)> operation;
	};
	const dstr empty_source = {};
	// The pointer leads to real text but the length is 0, so the length has to decide.
	const strref empty_reference = {"abc", 0};
	// All of these start from "abc". Some reach the empty state through null or empty input,
	// others by cutting: removing 3 characters from position 0, or taking the right part from
	// position 3, which is the end. In several cases the string is source and target at once.
	const Case cases[] = {
		{"copy of null", [](dstr *s) { dstr_copy(s, nullptr); }},
		{"copy of an empty text", [](dstr *s) { dstr_copy(s, ""); }},
		{"ncopy of 0 bytes", [](dstr *s) { dstr_ncopy(s, "xyz", 0); }},
		{"copy of an empty reference", [&](dstr *s) { dstr_copy_strref(s, &empty_reference); }},
		{"ncopy_dstr of an empty string", [&](dstr *s) { dstr_ncopy_dstr(s, &empty_source, 5); }},
		{"ncopy_dstr of 0 bytes", [](dstr *s) { dstr_ncopy_dstr(s, s, 0); }},
		{"resize to 0", [](dstr *s) { dstr_resize(s, 0); }},
		{"remove of everything", [](dstr *s) { dstr_remove(s, 0, 3); }},
		{"printf of nothing", [](dstr *s) { dstr_printf(s, "%s", ""); }},
		{"safe_printf of null", [](dstr *s) { dstr_safe_printf(s, nullptr, "a", nullptr, nullptr, nullptr); }},
		{"replace of the whole text", [](dstr *s) { dstr_replace(s, "abc", nullptr); }},
		{"left of 0", [](dstr *s) { dstr_left(s, s, 0); }},
		{"mid of 0 bytes", [](dstr *s) { dstr_mid(s, s, 1, 0); }},
		{"right from the end", [](dstr *s) { dstr_right(s, s, 3); }},
		{"from_wcs of an empty text", [](dstr *s) { dstr_from_wcs(s, L""); }},
		{"from_wcs of null", [](dstr *s) { dstr_from_wcs(s, nullptr); }},
		{"from_mbs of an empty text", [](dstr *s) { dstr_from_mbs(s, ""); }},
		{"from_mbs of null", [](dstr *s) { dstr_from_mbs(s, nullptr); }},
	};
	const long before = bnum_allocs();
	for (const auto &c : cases) {
		dstr str = {};
		dstr_copy(&str, "abc");
		c.operation(&str);
		expect_empty_state(str, c.name);
		// Runs on a string that is already empty, so the count below holds only if the operation
		// itself released the block.
		dstr_free(&str);
	}
	EXPECT_EQ(bnum_allocs(), before);

	dstr padded = {};
	dstr_copy(&padded, " \t\r\n \t");
	dstr_depad(&padded);
	expect_empty_state(padded, "depad of padding only");
}

TEST(Dstr, CopyReusesStorageThatIsLargeEnough)
{
	DstrHolder s("a longer text");
	char *storage = s.str.array;
	const size_t capacity = s.str.capacity;
	// "short" needs 6 bytes with its terminator and the block already holds at least 14, so
	// pointer and capacity stay as they are.
	dstr_copy(&s.str, "short");
	EXPECT_EQ(s.str.array, storage);
	EXPECT_EQ(s.str.capacity, capacity);
	EXPECT_EQ(s.text(), "short");
	EXPECT_EQ(s.str.len, 5u);
}

TEST(Dstr, CopiesMayComeFromTheStringItself)
{
	DstrHolder s("abcdef");
	// The source lies inside the block that is being replaced, so its text must be read before
	// that block is freed or overwritten.
	dstr_ncopy(&s.str, s.str.array + 2, 3);
	EXPECT_EQ(s.text(), "cde");
	// Three characters and the terminator. Unlike dstr_copy in the test above, this copy does not
	// keep the larger capacity.
	EXPECT_EQ(s.str.capacity, 4u);

	// Refers to "de" within "cde", again a pointer into the target's own block.
	const strref inside = {s.str.array + 1, 2};
	dstr_copy_strref(&s.str, &inside);
	EXPECT_EQ(s.text(), "de");

	dstr_copy(&s.str, "abcdef");
	dstr_copy(&s.str, s.str.array + 3);
	EXPECT_EQ(s.text(), "def");
}

TEST(Dstr, AppendsHonourTheirCounts)
{
	DstrHolder s("ab");
	DstrHolder tail("cdef");
	const strref ref = {"ghij", 2};
	// The length says 4, but the text begins with its terminator, so it counts as empty and
	// nothing is appended.
	const strref empty_text_ref = {"", 4};

	dstr_ncat(&s.str, "xyz", 0);
	dstr_ncat(&s.str, nullptr, 3);
	dstr_cat_strref(&s.str, &empty_text_ref);
	EXPECT_EQ(s.text(), "ab");

	// Step by step the text becomes "abcd", "abcdgh" and "abcdghk". The count of 100 is then
	// limited to the 4 characters of tail, the plain append adds the same 4, and the last two
	// calls bring the length to 17.
	dstr_ncat_dstr(&s.str, &tail.str, 2);
	dstr_cat_strref(&s.str, &ref);
	dstr_ncat(&s.str, "klm", 1);
	dstr_ncat_dstr(&s.str, &tail.str, 100);
	dstr_cat_dstr(&s.str, &tail.str);
	dstr_cat(&s.str, "!");
	dstr_cat_ch(&s.str, '?');
	EXPECT_EQ(s.text(), "abcdghkcdefcdef!?");
	EXPECT_EQ(s.str.len, 17u);
	EXPECT_EQ(s.str.array[s.str.len], 0);
}

TEST(Dstr, InsertsAndRemovals)
{
	struct Case {
		const char *start;
		std::function<void(dstr *)> operation;
		const char *expected;
	};
	// A position equal to the length appends, and inserting into an empty string works too. Null
	// or empty insertions and a removal of 0 characters leave the text alone.
	const Case cases[] = {
		{"bc", [](dstr *s) { dstr_insert_ch(s, 0, 'a'); }, "abc"},
		{"ac", [](dstr *s) { dstr_insert_ch(s, 1, 'b'); }, "abc"},
		{"ab", [](dstr *s) { dstr_insert_ch(s, 2, 'c'); }, "abc"},
		{"", [](dstr *s) { dstr_insert_ch(s, 0, 'x'); }, "x"},
		{"ad", [](dstr *s) { dstr_insert(s, 1, "bc"); }, "abcd"},
		{"ab", [](dstr *s) { dstr_insert(s, 2, "cd"); }, "abcd"},
		{"ab", [](dstr *s) { dstr_insert(s, 1, ""); }, "ab"},
		{"ab", [](dstr *s) { dstr_insert(s, 1, nullptr); }, "ab"},
		{"", [](dstr *s) { dstr_insert(s, 0, "new"); }, "new"},
		{"abcdef", [](dstr *s) { dstr_remove(s, 1, 2); }, "adef"},
		{"abcdef", [](dstr *s) { dstr_remove(s, 3, 3); }, "abc"},
		{"abcdef", [](dstr *s) { dstr_remove(s, 0, 0); }, "abcdef"},
	};
	for (const auto &c : cases) {
		DstrHolder s(c.start);
		c.operation(&s.str);
		EXPECT_EQ(s.text(), c.expected) << "from '" << c.start << "'";
		EXPECT_EQ(s.str.len, strlen(c.expected));
		// No case ends without text, so array is not null and the terminator can be read.
		EXPECT_EQ(s.str.array[s.str.len], 0);
	}

	DstrHolder inserted("xy");
	DstrHolder target("ab");
	dstr_insert_dstr(&target.str, 1, &inserted.str);
	// The first insertion gives "axyb", so position 4 is its end and this one appends.
	dstr_insert_dstr(&target.str, 4, &inserted.str);
	EXPECT_EQ(target.text(), "axybxy");
}

TEST(Dstr, PrintfReplacesAndCatfAppends)
{
	DstrHolder s("old text");
	EXPECT_EQ(dstr_printf(&s.str, "%d-%s", 42, "x"), 4);
	EXPECT_EQ(s.text(), "42-x");
	EXPECT_EQ(s.str.len, 4u);

	// Appending nothing keeps the text, whereas dstr_printf with an empty result would free it.
	EXPECT_EQ(dstr_catf(&s.str, "%s", ""), 0);
	EXPECT_EQ(s.text(), "42-x");
	// The return value counts only the appended characters: "002.5" is 5 wide, and the brackets
	// make it 7.
	EXPECT_EQ(dstr_catf(&s.str, "[%05.1f]", 2.5), 7);
	EXPECT_EQ(s.text(), "42-x[002.5]");

	DstrHolder abc("abc");
	dstr_catf(&abc.str, "%s", "");
	EXPECT_EQ(abc.text(), "abc");

	DstrHolder empty;
	EXPECT_EQ(dstr_catf(&empty.str, "%s", ""), 0);
	expect_empty_state(empty.str, "catf of nothing onto nothing");

	// Long enough to show that the result is measured and the string grown to fit it.
	const std::string long_text(10000, 'q');
	dstr_printf(&s.str, "%s!", long_text.c_str());
	EXPECT_EQ(s.str.len, 10001u);
	EXPECT_EQ(s.text(), long_text + "!");
}

TEST(Dstr, SafePrintfReplacesOnlyNumberedMarkers)
{
	struct Case {
		const char *format, *value1, *value2, *value3, *value4, *expected;
	};
	// The values are put in one after another, starting with $1, so a value that itself contains
	// "$2" is replaced in the next step. A null value leaves its marker in place. Percent signs
	// and $5 are ordinary text.
	const Case cases[] = {
		{"Expected $1, got $2", "x", "y", nullptr, nullptr, "Expected x, got y"},
		{"Expected $1, got $2", "$2", "z", nullptr, nullptr, "Expected z, got z"},
		{"$1$1 %s %d $5", "a", nullptr, nullptr, nullptr, "aa %s %d $5"},
		{"$4$3$2$1", "1", "2", "3", "4", "4321"},
		{"keep $2", "x", nullptr, nullptr, nullptr, "keep $2"},
	};
	for (const auto &c : cases) {
		DstrHolder s("previous");
		dstr_safe_printf(&s.str, c.format, c.value1, c.value2, c.value3, c.value4);
		EXPECT_EQ(s.text(), c.expected) << c.format;
		EXPECT_EQ(s.str.len, strlen(c.expected));
	}
}

TEST(Dstr, ReplaceScansLeftToRightWithoutRescanningInsertedText)
{
	struct Case {
		const char *text, *find, *replacement, *expected;
	};
	// Scanning continues behind the inserted text: "aaa" with a doubled gives six letters and then
	// stops, and "aaaa" with aa replaced by a gives "aa", not "a". A null replacement deletes the
	// matches. The cases cover results that are shorter, longer and of equal length.
	const Case cases[] = {
		{"aaa", "a", "aa", "aaaaaa"},           {"aaaa", "aa", "a", "aa"},
		{"one two one", "one", "1", "1 two 1"}, {"a-b-c", "-", "+", "a+b+c"},
		{"a-b-c", "-", nullptr, "abc"},         {"xyz", "q", "long replacement", "xyz"},
		{"abab", "ab", "ba", "baba"},           {"ab", "b", "bbbbbbbbbbbbbbbbbbbb", "abbbbbbbbbbbbbbbbbbbb"},
	};
	for (const auto &c : cases) {
		DstrHolder s(c.text);
		dstr_replace(&s.str, c.find, c.replacement);
		EXPECT_EQ(s.text(), c.expected) << c.text << " / " << c.find;
		EXPECT_EQ(s.str.len, strlen(c.expected));
		EXPECT_GE(s.str.capacity, s.str.len + 1);
	}

	DstrHolder empty;
	dstr_replace(&empty.str, "a", "b");
	expect_empty_state(empty.str, "replace in nothing");
}

TEST(Dstr, SubstringsMayWriteIntoTheirSource)
{
	DstrHolder s("abcdef");
	DstrHolder out;
	dstr_left(&out.str, &s.str, 2);
	EXPECT_EQ(out.text(), "ab");
	dstr_mid(&out.str, &s.str, 1, 3);
	EXPECT_EQ(out.text(), "bcd");
	// The number is a start position, not a count: from position 4 of "abcdef" only "ef" remains.
	dstr_right(&out.str, &s.str, 4);
	EXPECT_EQ(out.text(), "ef");

	// From here on, source and target are the same string, so the kept part moves within the
	// storage it is read from. Later calls work on the shortened text.
	dstr_mid(&s.str, &s.str, 1, 4);
	EXPECT_EQ(s.text(), "bcde");
	dstr_right(&s.str, &s.str, 1);
	EXPECT_EQ(s.text(), "cde");
	dstr_left(&s.str, &s.str, 2);
	EXPECT_EQ(s.text(), "cd");
	EXPECT_EQ(s.str.len, 2u);
}

TEST(Dstr, DepadTrimsBothEnds)
{
	DstrHolder s("\r\n\t  middle text \t\n");
	dstr_depad(&s.str);
	// Only the ends are trimmed; the space between the words stays.
	EXPECT_EQ(s.text(), "middle text");
	EXPECT_EQ(s.str.len, 11u);
}

TEST(Dstr, CaseMappingAndWideConversionKeepUtf8)
{
	DstrHolder s("Hello, w\xc3\xb6rld \xe2\x82\xac");
	dstr_to_upper(&s.str);
	// Only the ASCII beginning is compared, which leaves open what happens to the accented letter.
	// The euro sign has no case, so its three bytes must survive both mappings.
	EXPECT_EQ(s.text().substr(0, 7), "HELLO, ");
	dstr_to_lower(&s.str);
	EXPECT_EQ(s.text().substr(0, 7), "hello, ");
	EXPECT_NE(s.text().find("\xe2\x82\xac"), std::string::npos);

	wchar_t *wide = dstr_to_wcs(&s.str);
	// The text is 17 bytes of UTF-8 but 14 characters, as the accented letter takes two bytes and
	// the euro sign three. The euro sign is therefore at index 13.
	EXPECT_EQ(wcslen(wide), 14u);
	EXPECT_EQ(wide[13], L'\x20ac');
	DstrHolder back;
	dstr_from_wcs(&back.str, wide);
	EXPECT_EQ(back.text(), s.text());
	EXPECT_EQ(back.str.len, s.str.len);
	// The converted text is a separate block that the caller has to release with bfree.
	bfree(wide);

	DstrHolder empty;
	dstr_to_upper(&empty.str);
	expect_empty_state(empty.str, "upper case of nothing");
	// An empty string converts to null and not to an empty wide text, so callers must check the
	// result.
	EXPECT_EQ(dstr_to_wcs(&empty.str), nullptr);
}

TEST(Dstr, MultibyteConversionOfPlainText)
{
	DstrHolder s("previous");
	// Plain ASCII is used because its bytes are the same in the usual multibyte encodings, so the
	// result does not depend on the locale.
	dstr_from_mbs(&s.str, "plain text");
	EXPECT_EQ(s.text(), "plain text");
	EXPECT_EQ(s.str.len, 10u);
	EXPECT_GE(s.str.capacity, 11u);

	char *mbs = dstr_to_mbs(&s.str);
	EXPECT_STREQ(mbs, "plain text");
	bfree(mbs);
}

TEST(StringHelpers, ComparisonsAnswerMinusOneZeroOrOne)
{
	struct Case {
		const char *str1, *str2;
		int expected;
	};
	// Null and an empty text are equal. That "_" comes after "a" shows folding to upper case,
	// since 0x5F lies above "A", 0x41, but below "a", 0x61. The last case has the byte 0xC3
	// sorting before "z", as a signed char of value -61 does.
	const Case ignoring_case[] = {
		{"abc", "ABC", 0}, {"_", "a", 1},  {"a", "_", -1},  {nullptr, "", 0}, {nullptr, nullptr, 0},
		{"", "a", -1},     {"ab", "a", 1}, {"a", "ab", -1}, {"b", "A", 1},    {"\xc3\xa9", "z", -1},
	};
	for (const auto &c : ignoring_case)
		EXPECT_EQ(astrcmpi(c.str1, c.str2), c.expected)
			<< (c.str1 ? c.str1 : "(null)") << " vs " << (c.str2 ? c.str2 : "(null)");

	EXPECT_EQ(astrcmpi_n("abcdef", "ABCxyz", 3), 0);
	// The fourth characters, d and x, are the first to differ. A count of 0 compares nothing and
	// answers equal.
	EXPECT_EQ(astrcmpi_n("abcdef", "ABCxyz", 4), -1);
	EXPECT_EQ(astrcmpi_n("abc", "xyz", 0), 0);
	EXPECT_EQ(astrcmp_n("abcdef", "abcxyz", 3), 0);
	EXPECT_EQ(astrcmp_n("abc", "ABC", 3), 1);
	// A count beyond the end is harmless: the comparison stops at the terminator, and the shorter
	// text comes first.
	EXPECT_EQ(astrcmp_n("ab", "abc", 10), -1);
	EXPECT_EQ(astrcmp_n(nullptr, "", 5), 0);

	EXPECT_EQ(wstrcmpi(L"Stra\x00dfe", L"STRA\x00dfE"), 0);
	EXPECT_EQ(wstrcmpi(L"a", L"\x20ac"), -1);
	EXPECT_EQ(wstrcmpi(nullptr, L""), 0);
	EXPECT_EQ(wstrcmp_n(L"abc", L"abd", 2), 0);
	EXPECT_EQ(wstrcmp_n(L"abc", L"abd", 3), -1);
	EXPECT_EQ(wstrcmpi_n(L"abc", L"ABD", 2), 0);
}

TEST(StringHelpers, SearchIgnoringCase)
{
	const char *text = "Hello World";
	// The result points into the searched text, so it is compared with an offset and not with a
	// copy. An empty search text matches at the start, and null on either side gives null.
	EXPECT_EQ(astrstri(text, "WORLD"), text + 6);
	EXPECT_EQ(astrstri(text, "o w"), text + 4);
	EXPECT_EQ(astrstri(text, ""), text);
	EXPECT_EQ(astrstri(text, "worlds"), nullptr);
	EXPECT_EQ(astrstri(nullptr, "a"), nullptr);
	EXPECT_EQ(astrstri(text, nullptr), nullptr);

	const wchar_t *wide = L"Hello World";
	EXPECT_EQ(wstrstri(wide, L"wOrLd"), wide + 6);
	EXPECT_EQ(wstrstri(wide, L"x"), nullptr);
}

TEST(StringHelpers, DepadMovesTheTextToTheStart)
{
	// A writable array, not a literal, because the text is moved to the front in place and the
	// same pointer comes back.
	char text[] = " \t padded\r\n";
	EXPECT_EQ(strdepad(text), text);
	EXPECT_STREQ(text, "padded");
	EXPECT_EQ(strdepad(nullptr), nullptr);

	wchar_t wide[] = L"\n wide \t";
	EXPECT_EQ(wcsdepad(wide), wide);
	EXPECT_STREQ(wide, L"wide");
}

TEST(StringHelpers, SplitKeepsEmptyPartsOnlyWhenAsked)
{
	struct Case {
		const char *text;
		bool include_empty;
		std::vector<std::string> expected;
	};
	// Separators at the ends count as well: ",a," has three parts when empty ones are kept and one
	// when they are not. An empty text is one empty part or none at all.
	const Case cases[] = {
		{"a,,b", false, {"a", "b"}},
		{"a,,b", true, {"a", "", "b"}},
		{"", true, {""}},
		{"", false, {}},
		{",a,", true, {"", "a", ""}},
		{",a,", false, {"a"}},
		{"one", false, {"one"}},
		{"x,yz,", false, {"x", "yz"}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(split(c.text, ',', c.include_empty), c.expected)
			<< "'" << c.text << "' with empty parts " << c.include_empty;

	// Null input gives a null list, while an empty text gives a list that holds at least its
	// closing null pointer.
	EXPECT_EQ(strlist_split(nullptr, ',', true), nullptr);

	const long before = bnum_allocs();
	char **list = strlist_split("a b c", ' ', false);
	EXPECT_EQ(bnum_allocs(), before + 1) << "one block holds pointers and texts";
	strlist_free(list);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(StringHelpers, Crc32IsTheStandardChecksum)
{
	// The nine digits are the usual check input for CRC-32, and this is the published result for
	// them.
	EXPECT_EQ(calc_crc32(0, "123456789", 9), 0xCBF43926u);
	EXPECT_EQ(calc_crc32(0, "", 0), 0u);
	EXPECT_EQ(calc_crc32(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);

	const uint32_t first = calc_crc32(0, "12345", 5);
	// Passing the result for "12345" as the start value must give the same sum as all nine digits
	// in one call, so data can be checked in pieces.
	EXPECT_EQ(calc_crc32(first, "6789", 4), 0xCBF43926u) << "a previous result continues the checksum";
}
