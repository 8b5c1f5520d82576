// Reading a reply body as text in its content type's charset.
#include "moq-native/client/reply-text.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

TEST(ReplyText, FindsTheCharsetParameter)
{
	const std::pair<std::string, std::string> cases[] = {
		{"text/plain", ""},
		{"text/plain; charset=utf-8", "utf-8"},
		{"text/plain;CHARSET=\"UTF-16LE\"", "UTF-16LE"},
		{"text/plain; format=flowed; charset = latin1 ", "latin1"},
		{"text/plain; charsets=utf-16", ""},
		{"", ""},
	};
	for (const auto &[content_type, charset] : cases)
		EXPECT_EQ(content_type_charset(content_type), charset) << content_type;
}

TEST(ReplyText, DecodesIntoUtf8)
{
	struct Case {
		std::string body;
		std::string content_type;
		std::string text;
	};
	const Case cases[] = {
		{"ab\n", "", "ab\n"},
		{"ab\xe2\x80\x83", "text/plain", "ab\xe2\x80\x83"},
		{std::string("a\0b\0", 4), "text/plain; charset=utf-16le", "ab"},
		{std::string("\0a\0b", 4), "text/plain; charset=UTF-16BE", "ab"},
		{"\xe9", "text/plain; charset=iso-8859-1", "\xc3\xa9"},
		// The mark wins over the label and is dropped.
		{std::string("\xff\xfe"
			     "a\0",
			     4),
		 "text/plain; charset=utf-8", "a"},
		{"\xef\xbb\xbf"
		 "ab",
		 "", "ab"},
		// Bytes that do not decode stand as U+FFFD; an unknown charset reads as UTF-8.
		{"a\xff"
		 "b",
		 "",
		 "a\xef\xbf\xbd"
		 "b"},
		{"a\xc3", "text/plain; charset=utf-8", "a\xef\xbf\xbd"},
		{"ab", "text/plain; charset=no-such-charset", "ab"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(reply_text(c.body, c.content_type), c.text) << c.content_type;
}
