// Declaration strings: parameters with types and flags, the return parameter, and the messages.
#include <gtest/gtest.h>

#include "libvuk/util/decl.h"
#include "tests/libvuk/log-capture.hpp"

#include <string>
#include <vector>

namespace {

// A parameter in comparable form, used for the expected values and for those copied out of the
// parsed declaration.
struct param {
	std::string name;
	call_param_type type;
	uint32_t flags;

	bool operator==(const param &other) const
	{
		return name == other.name && type == other.type && flags == other.flags;
	}
};

// Lets gtest print a differing parameter as name:type:flags instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const param &p)
{
	return out << p.name << ":" << p.type << ":" << p.flags;
}

// One input with its complete expected outcome. The failing cases leave name and params empty,
// because a failed parse must not hand out partial results.
struct decl_case {
	const char *text;
	bool success;
	std::string name;
	std::vector<param> params;
	std::vector<std::string> messages; // "row, column): message" of each logged entry
};

constexpr uint32_t IN = CALL_PARAM_IN;
constexpr uint32_t OUT = CALL_PARAM_OUT;

// The logged list holds one "declaration (row, column): message" line per entry.
std::vector<std::string> logged_messages(const log_capture &log)
{
	std::vector<std::string> out;
	for (const std::string &line : log.texts(LOG_WARNING)) {
		// The heading of the warning ends with a blank line and the list follows it. Text without
		// a blank line adds no entries.
		size_t pos = line.find("\n\n");
		std::string list = pos == std::string::npos ? "" : line.substr(pos + 2);
		size_t start = 0;
		while (start < list.size()) {
			// Entries end in a newline, so end + 1 is the start of the next entry or the end of
			// the list.
			size_t end = list.find('\n', start);
			std::string entry = list.substr(start, end - start);
			const std::string prefix = "declaration (";
			// An entry without the prefix is kept whole, so it shows up as a mismatch instead of
			// being lost.
			out.push_back(entry.rfind(prefix, 0) == 0 ? entry.substr(prefix.size()) : entry);
			start = end + 1;
		}
	}
	return out;
}

} // namespace

TEST(Decl, ParsesDeclarationStrings)
{
	// A result type other than void becomes a last parameter named "return" with the OUT flag, and
	// a parameter without a specifier counts as IN. Parsing ends at the closing parenthesis, so
	// trailing tokens do no harm, and a comma just before it is accepted. Positions are row and
	// column counted from 1: in "void f(int a, float)" the missing name is noticed at the
	// parenthesis, column 20. A failure does not have to log anything, as "void f int a" shows.
	const decl_case cases[] = {
		{"void volume(ptr source, in out float volume)",
		 true,
		 "volume",
		 {{"source", CALL_PARAM_TYPE_PTR, IN}, {"volume", CALL_PARAM_TYPE_FLOAT, IN | OUT}},
		 {}},
		{"int count()", true, "count", {{"return", CALL_PARAM_TYPE_INT, OUT}}, {}},
		{"  string\nname(out bool ok, int a,)",
		 true,
		 "name",
		 {{"ok", CALL_PARAM_TYPE_BOOL, OUT},
		  {"a", CALL_PARAM_TYPE_INT, IN},
		  {"return", CALL_PARAM_TYPE_STRING, OUT}},
		 {}},
		{"void audio_sync(ptr source, int out int offset)",
		 true,
		 "audio_sync",
		 {{"source", CALL_PARAM_TYPE_PTR, IN}, {"out", CALL_PARAM_TYPE_INT, IN}},
		 {}},
		{"void f(int a) trailing tokens", true, "f", {{"a", CALL_PARAM_TYPE_INT, IN}}, {}},
		{"void f(int a, float)",
		 false,
		 "",
		 {},
		 {"1, 20): Expected 'parameter name'", "1, 21): Unexpected EOF"}},
		{"void f(int a, int a)", false, "", {}, {"1, 19): 'a' already exists"}},
		{"void f(in in int a)", false, "", {}, {"1, 11): 'in' specifier already exists"}},
		{"void f(out out int a)", false, "", {}, {"1, 12): 'out' specifier already exists"}},
		{"void return(int a)", false, "", {}, {"1, 6): 'return' is a reserved name"}},
		{"void f(int void)", false, "", {}, {"1, 12): 'void' is a reserved name"}},
		{"void f(void a)", false, "", {}, {"1, 8): Expected 'type'"}},
		{"void f(in 5 a, int b)", false, "", {}, {"1, 11): Expected 'type or storage specifier'"}},
		{"number f(int a)", false, "", {}, {"1, 1): Expected 'return type'"}},
		{"void (int a)", false, "", {}, {"1, 6): Expected 'function name'"}},
		{"void f int a", false, "", {}, {}},
		{"void f int (a)", false, "", {}, {"1, 12): Expected '('", "1, 13): Expected 'type'"}},
		{"void f(int a b, int c)", false, "", {}, {"1, 15): Expected ','"}},
		{"void f(int a", false, "", {}, {"1, 13): Unexpected EOF"}},
		{"void f(", false, "", {}, {"1, 7): Unexpected EOF"}},
		{"void f(int a; float b", true, "f", {{"a", CALL_PARAM_TYPE_INT, IN}}, {}},
	};

	for (const auto &c : cases) {
		// A new capture for each case keeps one case's messages out of the next.
		log_capture log;
		decl_info decl = {};
		EXPECT_EQ(parse_decl_string(&decl, c.text), c.success) << c.text;

		std::vector<param> params;
		for (size_t i = 0; i < decl.params.num; i++)
			params.push_back(
				{decl.params.array[i].name, decl.params.array[i].type, decl.params.array[i].flags});
		// A failed parse leaves the name null, which is compared as an empty text.
		EXPECT_EQ(decl.name ? decl.name : "", c.name) << c.text;
		EXPECT_EQ(params, c.params) << c.text;
		EXPECT_EQ(logged_messages(log), c.messages) << c.text;
		if (c.success) {
			EXPECT_EQ(decl.decl_string, c.text);
		}
		// Called after failures as well as successes, so it has to accept a declaration that was
		// left empty.
		decl_info_free(&decl);
	}
}

TEST(Decl, LogsOneWarningWithTheWholeList)
{
	log_capture log;
	decl_info decl = {};
	// The wrong return type does not stop the parser: it goes on and also finds the repeated
	// specifier at column 10. Both messages arrive in one log entry, in the order of their
	// positions.
	EXPECT_FALSE(parse_decl_string(&decl, "bad f(in in int a)"));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LOG_WARNING);
	EXPECT_EQ(log.lines[0].text, "Errors/warnings for 'bad f(in in int a)':\n\n"
				     "declaration (1, 1): Expected 'return type'\n"
				     "declaration (1, 10): 'in' specifier already exists\n");
	// These hold without a call to decl_info_free, so the failing parse itself has to clear what
	// it had collected.
	EXPECT_EQ(decl.name, nullptr);
	EXPECT_EQ(decl.params.num, 0u);
}

TEST(Decl, EmptyDeclarationFailsQuietly)
{
	log_capture log;
	decl_info decl = {};
	// No text at all is a failure, but there is no position to complain about, so nothing is
	// logged.
	EXPECT_FALSE(parse_decl_string(&decl, ""));
	EXPECT_TRUE(log.lines.empty());
	decl_info_free(&decl);
}
