// Parameter packs: byte layout, replacing values, growth and the fixed-stack refusal.
#include <gtest/gtest.h>

#include "libvuk/util/calldata.h"
#include "tests/libvuk/log-capture.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Composes the expected bytes of a parameter pack by hand, compares them with the pack's stack,
// and reads values back through the getters. A filled pack is a run of entries closed by a zero
// word; an entry holds the name size, the name with its terminator, the data size and the data.
// Heap packs start without memory and grow as values are set, while fixed packs live in the
// caller's buffer and refuse what does not fit.
void append_word(std::vector<uint8_t> &bytes, size_t value)
{
	// Taken as the value lies in memory, so the expected bytes follow the machine's own byte order
	// and word width.
	const auto *first = reinterpret_cast<const uint8_t *>(&value);
	bytes.insert(bytes.end(), first, first + sizeof(value));
}

std::vector<uint8_t> word(size_t value)
{
	std::vector<uint8_t> bytes;
	append_word(bytes, value);
	return bytes;
}

std::vector<uint8_t> entry(const std::string &name, const std::vector<uint8_t> &data)
{
	std::vector<uint8_t> bytes;
	// The name size includes the terminator: "abc" gives 4, and with 8 data bytes the entry takes
	// 8 + 4 + 8 + 8 = 28 bytes.
	append_word(bytes, name.size() + 1);
	bytes.insert(bytes.end(), name.begin(), name.end());
	bytes.push_back(0);
	append_word(bytes, data.size());
	bytes.insert(bytes.end(), data.begin(), data.end());
	return bytes;
}

std::vector<uint8_t> stack_of(const calldata &data)
{
	// Only the first size bytes belong to the pack; the spare capacity behind them is left out.
	return std::vector<uint8_t>(data.stack, data.stack + data.size);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> bytes;
	for (const auto &part : parts)
		bytes.insert(bytes.end(), part.begin(), part.end());
	return bytes;
}

std::vector<uint8_t> int_bytes(long long value)
{
	std::vector<uint8_t> bytes(8);
	memcpy(bytes.data(), &value, 8);
	return bytes;
}

} // namespace

TEST(Calldata, FirstValueOfAHeapPackLaysOutNameSizeNameDataSizeDataAndTheEndWord)
{
	calldata data;
	calldata_init(&data);
	calldata_set_int(&data, "abc", 0x1122334455667788LL);

	// The 28-byte entry and the 8-byte end word. The first allocation is larger than that, which
	// leaves room for more entries.
	EXPECT_EQ(data.size, 36u);
	EXPECT_EQ(data.capacity, 128u);
	EXPECT_FALSE(data.fixed);
	EXPECT_EQ(stack_of(data), concat({entry("abc", int_bytes(0x1122334455667788LL)), word(0)}));
	calldata_free(&data);
}

TEST(Calldata, ReplacingAValueKeepsTheOtherEntriesAndMovesSizeByTheDifference)
{
	calldata data;
	calldata_init(&data);
	calldata_set_string(&data, "first", "one");
	calldata_set_int(&data, "second", 2);
	calldata_set_string(&data, "third", "three");
	size_t size = data.size;

	calldata_set_string(&data, "first", "much longer text");
	// 16 characters replace 3, so the size grows by 13; the terminators cancel out.
	EXPECT_EQ(data.size, size + strlen("much longer text") - strlen("one"));
	EXPECT_STREQ(calldata_string(&data, "first"), "much longer text");
	EXPECT_EQ(calldata_int(&data, "second"), 2);
	EXPECT_STREQ(calldata_string(&data, "third"), "three");

	calldata_set_string(&data, "first", "x");
	// Measured from the size with "one", not from the longer text in between: one character
	// against three.
	EXPECT_EQ(data.size, size - 2);
	EXPECT_EQ(stack_of(data), concat({entry("first", {'x', 0}), entry("second", int_bytes(2)),
					  entry("third", {'t', 'h', 'r', 'e', 'e', 0}), word(0)}));
	calldata_free(&data);
}

TEST(Calldata, NullStringIsAnEmptyValueReadBackAsNull)
{
	calldata data;
	calldata_init(&data);
	calldata_set_string(&data, "name", "abc");
	calldata_set_string(&data, "name", nullptr);

	// The null text has data size 0 and not even a terminator, unlike a one-character text, which
	// takes two bytes.
	EXPECT_EQ(stack_of(data), concat({entry("name", {}), word(0)}));
	const char *text = "untouched";
	// The entry exists, so the getter succeeds and overwrites the pointer with null.
	EXPECT_TRUE(calldata_get_string(&data, "name", &text));
	EXPECT_EQ(text, nullptr);
	calldata_free(&data);
}

TEST(Calldata, GetterRefusesAnotherSizeAndLeavesTheOutputAlone)
{
	calldata data;
	calldata_init(&data);
	calldata_set_bool(&data, "flag", true);

	long long value = 99;
	// A bool is stored in fewer bytes than a long long, and the getter requires the sizes to
	// match.
	EXPECT_FALSE(calldata_get_int(&data, "flag", &value));
	EXPECT_EQ(value, 99);
	// This form has no way to report the refusal: 0 may mean a stored zero, a missing name or
	// another size.
	EXPECT_EQ(calldata_int(&data, "flag"), 0);
	EXPECT_TRUE(calldata_bool(&data, "flag"));
	EXPECT_FALSE(calldata_get_int(&data, "missing", &value));
	EXPECT_FALSE(calldata_get_int(&data, "", &value));
	EXPECT_FALSE(calldata_get_int(&data, nullptr, &value));
	calldata_free(&data);
}

TEST(Calldata, EmptyPackAnswersNothing)
{
	calldata data;
	calldata_init(&data);
	const char *text = "untouched";
	EXPECT_FALSE(calldata_get_string(&data, "x", &text));
	EXPECT_STREQ(text, "untouched");
	EXPECT_EQ(calldata_ptr(&data, "x"), nullptr);
	EXPECT_EQ(calldata_float(&data, "x"), 0.0);

	calldata_set_int(&data, "", 1);
	calldata_set_int(nullptr, "x", 1);
	// An empty name and a null pack are ignored before anything is allocated, so there is nothing
	// to free here.
	EXPECT_EQ(data.stack, nullptr);
}

TEST(Calldata, HeapPackDoublesWhenItFillsUp)
{
	calldata data;
	calldata_init(&data);
	std::string long_text(200, 'q');
	calldata_set_int(&data, "a", 1);
	calldata_set_string(&data, "text", long_text.c_str());

	// The text needs 256 bytes in all, twice the first capacity.
	EXPECT_EQ(data.size, 8 + 2 + 8 + 8 + 8 + 5 + 8 + 201 + 8u);
	// 26 bytes for "a", 222 for the text and 8 for the end word make 256. A heap pack may be
	// filled to its last byte.
	EXPECT_EQ(data.capacity, data.size);
	EXPECT_EQ(calldata_string(&data, "text"), long_text);

	calldata_set_int(&data, "b", 2);
	// Another 26 bytes would make 282, so the capacity doubles to 512.
	EXPECT_EQ(data.capacity, 2 * (8 + 2 + 8 + 8 + 8 + 5 + 8 + 201 + 8u));
	EXPECT_EQ(calldata_int(&data, "a"), 1);
	EXPECT_EQ(calldata_int(&data, "b"), 2);
	calldata_free(&data);
}

TEST(Calldata, ClearEmptiesThePackButKeepsItsMemory)
{
	calldata data;
	calldata_init(&data);
	calldata_set_int(&data, "a", 1);
	uint8_t *stack = data.stack;
	calldata_clear(&data);

	// Only the end word is left, and the next value is written into the same memory.
	EXPECT_EQ(data.size, 8u);
	EXPECT_EQ(data.stack, stack);
	EXPECT_FALSE(calldata_get_int(&data, "a", nullptr));
	calldata_set_int(&data, "b", 5);
	EXPECT_EQ(calldata_int(&data, "b"), 5);
	calldata_free(&data);
}

TEST(Calldata, FixedPackAcceptsBelowItsSizeAndRefusesTheEntryThatWouldReachIt)
{
	log_capture log;
	uint8_t stack[128];
	calldata data;
	calldata_init_fixed(&data, stack, sizeof(stack));

	// 8 + (16 + 2 + 8) * 4 = 112 bytes: below 128.
	calldata_set_int(&data, "a", 1);
	calldata_set_int(&data, "b", 2);
	calldata_set_int(&data, "c", 3);
	calldata_set_int(&data, "d", 4);
	EXPECT_EQ(data.size, 112u);
	EXPECT_TRUE(log.lines.empty());

	// Another 26 bytes would need 138.
	calldata_set_int(&data, "e", 5);
	// The refusal comes before any change: size and the earlier entries stay as they were.
	EXPECT_EQ(data.size, 112u);
	EXPECT_FALSE(calldata_get_int(&data, "e", nullptr));
	EXPECT_EQ(calldata_int(&data, "d"), 4);

	// Growing an existing value by 16 bytes would need exactly 128: refused too.
	calldata_set_string(&data, "d", "0123456789abcdefghijklm");
	// The 23 characters and their terminator are 24 bytes against the 8 in place. The old value
	// must survive the refusal whole.
	EXPECT_EQ(calldata_int(&data, "d"), 4);

	ASSERT_EQ(log.texts(LOG_ERROR).size(), 2u);
	EXPECT_EQ(log.texts(LOG_ERROR)[0], "Tried to go above fixed calldata stack size!");
	// A refusal does not move a fixed pack to the heap.
	EXPECT_EQ(data.stack, stack);
	calldata_free(&data);
}

TEST(Calldata, FittingInitKeepsLongTextsOnTheHeap)
{
	log_capture log;
	std::string name(150, 'n');
	uint8_t stack[CALLDATA_FIXED_SIZE];
	int marker = 0;

	calldata data;
	// Worked out before the init, and it must cover the entries set afterwards, since the choice
	// between buffer and heap rests on it.
	size_t needed = calldata_entry_size("source", sizeof(void *)) +
			calldata_string_entry_size("new_name", name.c_str()) +
			calldata_string_entry_size("prev_name", "old");
	calldata_init_fitting(&data, stack, sizeof(stack), needed);
	calldata_set_ptr(&data, "source", &marker);
	calldata_set_string(&data, "new_name", name.c_str());
	calldata_set_string(&data, "prev_name", "old");

	// The 150-character name pushes the need beyond the buffer, so the pack went to the heap.
	EXPECT_FALSE(data.fixed);
	EXPECT_EQ(calldata_string(&data, "new_name"), name);
	EXPECT_STREQ(calldata_string(&data, "prev_name"), "old");
	EXPECT_EQ(calldata_ptr(&data, "source"), &marker);
	EXPECT_TRUE(log.lines.empty());
	calldata_free(&data);

	// The same variable is set up again after the free; a short name fits, so this time the
	// caller's buffer is used.
	calldata_init_fitting(&data, stack, sizeof(stack), calldata_string_entry_size("new_name", "short"));
	EXPECT_TRUE(data.fixed);
	EXPECT_EQ(data.stack, stack);
	calldata_free(&data);
}
