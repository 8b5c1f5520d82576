/*
 * Checks how a caption frame becomes SEI messages with EIA-608 byte pairs. messages_of() goes from
 * text through a frame to payload copies, and pairs_of() verifies the fixed bytes of a payload and
 * returns its pairs. The tests then compare pairs: control codes, padding, indents and the split
 * of long captions.
 */
#include "libvuk/codecs/vuk-caption-internal.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

std::vector<bytes> messages_of(const std::string &text)
{
	auto frame = std::make_unique<caption_frame>();
	caption_frame_from_text(frame.get(), text.c_str());
	caption_sei_list sei = {};
	// Success is 1 here, whereas caption_frame_from_text reports it as 0.
	EXPECT_EQ(sei_from_caption_frame(&sei, frame.get()), 1);
	std::vector<bytes> out;
	for (sei_message *m = sei.head; m; m = m->next) {
		EXPECT_EQ(m->type, 4);
		out.emplace_back(m->payload, m->payload + m->size);
	}
	// The list owns the payloads, so they are copied out before it is freed.
	caption_sei_list_free(&sei);
	return out;
}

// The byte pairs of one message, checking the fixed bytes around them.
std::vector<uint16_t> pairs_of(const bytes &payload)
{
	const bytes head = {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03};
	EXPECT_EQ(bytes(payload.begin(), payload.begin() + 8), head);
	// The low five bits hold the pair count, so one message can carry at most 31 pairs.
	const size_t count = payload[8] & 0x1F;
	EXPECT_EQ(payload[8] & 0xE0, 0x40);
	EXPECT_EQ(payload[9], 0xFF);
	// Ten bytes come before the pairs and one after, and each pair takes three: 6 pairs make 29
	// bytes.
	EXPECT_EQ(payload.size(), 11 + 3 * count);
	EXPECT_EQ(payload.back(), 0xFF);
	std::vector<uint16_t> pairs;
	for (size_t i = 0; i < count; i++) {
		EXPECT_EQ(payload[10 + 3 * i], 0xFC);
		pairs.push_back(static_cast<uint16_t>(payload[11 + 3 * i] << 8 | payload[12 + 3 * i]));
	}
	return pairs;
}

TEST(CaptionSei, EncodesTwoLettersAsOneMessage)
{
	const std::vector<bytes> messages = messages_of("Hi");
	ASSERT_EQ(messages.size(), 1u);
	const bytes expected = {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03, 0x46, 0xFF,
				0xFC, 0x94, 0xAE, 0xFC, 0x94, 0x20, 0xFC, 0x91, 0x40, 0xFC,
				0xC8, 0xE9, 0xFC, 0x94, 0x2F, 0xFC, 0x94, 0x2F, 0xFF};
	EXPECT_EQ(messages[0], expected);
}

TEST(CaptionSei, PairsCharactersByKind)
{
	// These codes already carry odd parity: 0x14 has two ones and becomes 0x94.
	const uint16_t erase = 0x94AE, resume = 0x9420, end = 0x942F, row0 = 0x9140;
	const struct {
		std::string text;
		std::vector<uint16_t> pairs;
	} cases[] = {
		{"ab", {erase, resume, row0, 0x6162, end, end}},
		{"a", {erase, resume, row0, 0x6180, end, end}},
		{"é", {erase, resume, row0, 0xDC80, end, end}},
		{"É", {erase, resume, row0, 0x2080, 0x92A1, end, end}},
		{"aÉ", {erase, resume, row0, 0x6120, 0x92A1, end, end}},
		{"®", {erase, resume, row0, 0x91B0, resume, end, end}},
		{"a®", {erase, resume, row0, 0x6180, 0x91B0, resume, end, end}},
		{"", {erase, resume, end, end}},
		{"  x", {erase, resume, row0, 0xF880, end, end}},
	};
	for (const auto &c : cases) {
		const std::vector<bytes> messages = messages_of(c.text);
		ASSERT_EQ(messages.size(), 1u) << c.text;
		EXPECT_EQ(pairs_of(messages[0]), c.pairs) << c.text;
	}
}

TEST(CaptionSei, IndentsWithPreambleAndTab)
{
	auto frame = std::make_unique<caption_frame>();
	caption_frame_from_text(frame.get(), "");
	// The cell is written directly because text layout drops leading spaces and so cannot produce
	// an indent.
	std::strcpy(frame->front.cells[14][6].text, "z");
	caption_sei_list sei = {};
	sei_from_caption_frame(&sei, frame.get());
	ASSERT_NE(sei.head, nullptr);
	const std::vector<uint16_t> pairs = pairs_of(bytes(sei.head->payload, sei.head->payload + sei.head->size));
	caption_sei_list_free(&sei);
	// Preambles indent in steps of four, so column 6 is reached with an indent of 4 and a tab of
	// 2, the pair 0x97A2.
	const uint16_t preamble = eia608_row_preamble(14, 4);
	EXPECT_EQ(pairs, (std::vector<uint16_t>{0x94AE, 0x9420, preamble, 0x97A2, 0x7A80, 0x942F, 0x942F}));
}

TEST(CaptionSei, SplitsLongCaptionsIntoMessagesOf31Pairs)
{
	std::string text;
	for (int row = 0; row < 4; row++)
		text.append(30, char('a' + row)).append("\n");
	const std::vector<bytes> messages = messages_of(text);
	ASSERT_GT(messages.size(), 1u);
	size_t total = 0;
	for (size_t i = 0; i < messages.size(); i++) {
		const std::vector<uint16_t> pairs = pairs_of(messages[i]);
		ASSERT_LE(pairs.size(), 31u);
		total += pairs.size();
		if (i > 0) {
			// Each message after the first opens with the resume code, sent twice.
			EXPECT_EQ(pairs[0], 0x9420) << "message " << i;
			EXPECT_EQ(pairs[1], 0x9420) << "message " << i;
		}
	}
	EXPECT_EQ(pairs_of(messages.back()).back(), 0x942F);
	// Four rows of 30 letters fill 15 pairs each, and the control codes come on top of those 60.
	EXPECT_GT(total, 4u * 15u);
}

} // namespace
