// UTF-8 and wide text: sizes, truncation, the byte-order mark and malformed input.
#include <gtest/gtest.h>

#include "util/bmem.h"
#include "util/text-conversion.h"

#include <string>

TEST(TextConversion, Utf8ToWideDecodesEveryLength)
{
	struct Case {
		std::string utf8;
		std::wstring wide;
	};
	// Each stray or invalid byte becomes one U+FFFD: the overlong c0 af gives two, the encoded
	// surrogate ed a0 80 gives three. A valid start that is cut short, such as e2 82 before x,
	// gives one for the whole piece. Literals are split where the next letter is a hex digit,
	// since the escape would otherwise swallow it.
	const Case cases[] = {
		{"plain", L"plain"},
		{"\xc3\xa9t\xc3\xa9", L"\x00e9t\x00e9"},
		{"\xe2\x82\xac 5", L"\x20ac 5"},
		{"\xf0\x9f\x8e\xa5", L"\x1f3a5"},
		{"\xef\xbb\xbf"
		 "after mark",
		 L"after mark"},
		{"\xef\xbb", L"\xfffd"},
		{"\xc3", L"\xfffd"},
		{"a\x80"
		 "b",
		 L"a\xfffd"
		 L"b"},
		{"\xc0\xaf", L"\xfffd\xfffd"},
		{"\xed\xa0\x80", L"\xfffd\xfffd\xfffd"},
		{"\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},
		{"\xe2\x82"
		 "x",
		 L"\xfffdx"},
		{"", L""},
	};
	for (const auto &c : cases) {
		// Without a destination the call only measures. The answer leaves out the terminator, so
		// "plain" gives 5.
		EXPECT_EQ(os_utf8_to_wcs(c.utf8.c_str(), 0, nullptr, 0), c.wide.size())
			<< testing::PrintToString(c.utf8);
		wchar_t out[32];
		EXPECT_EQ(os_utf8_to_wcs(c.utf8.c_str(), 0, out, 32), c.wide.size());
		EXPECT_EQ(std::wstring(out), c.wide) << testing::PrintToString(c.utf8);
	}
}

TEST(TextConversion, WideToUtf8EncodesEveryLength)
{
	struct Case {
		std::wstring wide;
		std::string utf8;
	};
	// The values sit on the borders between encoded lengths: 7ff is the last with two bytes and
	// 800 the first with three, ffff the last with three and 10000 the first with four. A
	// surrogate and a value above 10ffff are both written as U+FFFD, which is ef bf bd.
	const Case cases[] = {
		{L"plain", "plain"},
		{L"\x00e9", "\xc3\xa9"},
		{L"\x07ff\x0800", "\xdf\xbf\xe0\xa0\x80"},
		{L"\xffff\x10000", "\xef\xbf\xbf\xf0\x90\x80\x80"},
		{L"\x10ffff", "\xf4\x8f\xbf\xbf"},
		{std::wstring(1, static_cast<wchar_t>(0xd800)), "\xef\xbf\xbd"},
		{std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
		{L"", ""},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(os_wcs_to_utf8(c.wide.c_str(), 0, nullptr, 0), c.utf8.size());
		char out[32];
		EXPECT_EQ(os_wcs_to_utf8(c.wide.c_str(), 0, out, sizeof(out)), c.utf8.size());
		EXPECT_EQ(std::string(out), c.utf8);
	}
}

TEST(TextConversion, LengthLimitsTheInput)
{
	wchar_t wide[8];
	// A length of 0 means the text runs to its terminator; any other length counts input units,
	// here 3 bytes.
	EXPECT_EQ(os_utf8_to_wcs("abcdef", 3, wide, 8), 3u);
	EXPECT_EQ(std::wstring(wide), L"abc");

	// The mark is skipped only when the input holds all three of its bytes.
	EXPECT_EQ(os_utf8_to_wcs("\xef\xbb\xbf"
				 "z",
				 3, wide, 8),
		  0u);
	// Two bytes are not a whole mark, so they are decoded as text and give one U+FFFD.
	EXPECT_EQ(os_utf8_to_wcs("\xef\xbb\xbf"
				 "z",
				 2, wide, 8),
		  1u);

	char utf8[8];
	// Here the length counts wide characters, not bytes: two of them give 2 bytes for the accented
	// letter and 1 for x, so 3.
	EXPECT_EQ(os_wcs_to_utf8(L"\x00e9xyz", 2, utf8, 8), 3u);
	EXPECT_EQ(std::string(utf8), "\xc3\xa9x");
}

TEST(TextConversion, SmallDestinationsTruncateOnWholeCharacters)
{
	wchar_t wide[4] = {L'q', L'q', L'q', L'q'};
	EXPECT_EQ(os_utf8_to_wcs("abcdef", 0, wide, 0), 0u);
	EXPECT_EQ(wide[0], L'q') << "a destination of size 0 is not touched";
	EXPECT_EQ(os_utf8_to_wcs("abcdef", 0, wide, 1), 0u);
	EXPECT_EQ(wide[0], 0);
	// The destination size includes the terminator, so 4 places hold three characters.
	EXPECT_EQ(os_utf8_to_wcs("abcdef", 0, wide, 4), 3u);
	EXPECT_EQ(std::wstring(wide), L"abc");

	char utf8[6] = "qqqqq";
	EXPECT_EQ(os_wcs_to_utf8(L"ab", 0, utf8, 0), 0u);
	EXPECT_EQ(utf8[0], 'q');
	EXPECT_EQ(os_wcs_to_utf8(L"ab", 0, utf8, 1), 0u);
	EXPECT_EQ(utf8[0], 0);
	// "a" then a 3-byte character that does not fit in the 4 bytes left before the terminator.
	EXPECT_EQ(os_wcs_to_utf8(L"ab\x20ac", 0, utf8, 5), 2u);
	EXPECT_EQ(std::string(utf8), "ab");
	// One byte more than above is enough: 2 for "ab", 3 for the euro sign and 1 for the
	// terminator.
	EXPECT_EQ(os_wcs_to_utf8(L"ab\x20ac", 0, utf8, 6), 5u);
	EXPECT_EQ(std::string(utf8), "ab\xe2\x82\xac");
}

TEST(TextConversion, NullTextAnswersZero)
{
	wchar_t wide[4] = {L'q'};
	char utf8[4] = {'q'};
	EXPECT_EQ(os_utf8_to_wcs(nullptr, 0, wide, 4), 0u);
	EXPECT_EQ(os_wcs_to_utf8(nullptr, 0, utf8, 4), 0u);

	// Neither pointer is null at the start, so the checks below prove that the calls wrote null
	// themselves. The values are never dereferenced.
	wchar_t *wide_result = reinterpret_cast<wchar_t *>(1);
	char *utf8_result = reinterpret_cast<char *>(1);
	const long before = bnum_allocs();
	EXPECT_EQ(os_utf8_to_wcs_ptr(nullptr, 0, &wide_result), 0u);
	EXPECT_EQ(os_wcs_to_utf8_ptr(nullptr, 0, &utf8_result), 0u);
	EXPECT_EQ(wide_result, nullptr);
	EXPECT_EQ(utf8_result, nullptr);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(TextConversion, AllocatingFormsRoundTripAndAllocateEmptyResults)
{
	const char *text = "\xef\xbb\xbf"
			   "Gr\xc3\xbc\xc3\x9f"
			   "e \xf0\x9f\x8e\xa5";
	wchar_t *wide = nullptr;
	// The mark is dropped, which leaves seven characters: five letters, a space and one emoji,
	// which fits in a single wchar_t.
	EXPECT_EQ(os_utf8_to_wcs_ptr(text, 0, &wide), 7u);
	EXPECT_EQ(std::wstring(wide), L"Gr\x00fc\x00df"
				      L"e \x1f3a5");

	char *back = nullptr;
	// 12 bytes: three plain letters and the space take 4, the two accented characters 2 each, the
	// emoji 4. The mark does not come back, hence the comparison with text + 3.
	EXPECT_EQ(os_wcs_to_utf8_ptr(wide, 0, &back), 12u);
	EXPECT_STREQ(back, text + 3);
	bfree(wide);
	bfree(back);

	// Taken after both buffers are freed, so the difference of 2 below comes from the two empty
	// results alone. Empty text yields an allocated terminator, unlike null text, which yields a
	// null pointer.
	const long before = bnum_allocs();
	EXPECT_EQ(os_utf8_to_wcs_ptr("", 0, &wide), 0u);
	ASSERT_NE(wide, nullptr);
	EXPECT_EQ(wide[0], 0);
	EXPECT_EQ(os_wcs_to_utf8_ptr(L"", 0, &back), 0u);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back[0], 0);
	EXPECT_EQ(bnum_allocs(), before + 2);
	bfree(wide);
	bfree(back);
}
