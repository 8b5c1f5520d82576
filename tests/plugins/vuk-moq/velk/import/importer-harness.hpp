// What the importer tests share: a broadcast, reading a track's frames back, and catalog peeks.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "moq-lite/runtime/runtime.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/model/track-consumer.hpp"

namespace velk_test {

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> out;
	for (const auto &part : parts)
		out.insert(out.end(), part.begin(), part.end());
	return out;
}

inline std::vector<uint8_t> payload_bytes(const velk::Frame &frame)
{
	std::vector<uint8_t> out;
	for (const auto &chunk : frame.payload)
		out.insert(out.end(), chunk.begin(), chunk.end());
	return out;
}

struct ImporterHarness : ::testing::Test {
	// A reader of a track the broadcast holds.
	velk::MediaTrackConsumer subscribe(const std::string &name)
	{
		return velk::MediaTrackConsumer(broadcast.producer.consume().subscribe_track(moq_lite::Track{name, 0}),
						1000000);
	}

	velk::Frame read(velk::MediaTrackConsumer &reader)
	{
		auto frame = runtime.block_on(velk::velk_track_read_frame(reader));
		EXPECT_TRUE(frame && *frame);
		if (!frame || !*frame)
			return {};
		return std::move(**frame);
	}

	// The catalog as it stands; taking the lock publishes it once more, which no test minds.
	velk::Catalog catalog()
	{
		velk::CatalogGuard guard = broadcast.catalog.lock();
		return *guard;
	}

	moq_lite::Runtime runtime;
	velk::MediaBroadcast broadcast = velk::velk_broadcast_new();
};

// Units behind start codes of `code_length` bytes (3 or 4), as an Annex B stream carries them.
inline std::vector<uint8_t> annexb(std::initializer_list<std::vector<uint8_t>> units, size_t code_length = 4)
{
	std::vector<uint8_t> out;
	for (const auto &unit : units) {
		if (code_length == 4)
			out.push_back(0);
		out.insert(out.end(), {0, 0, 1});
		out.insert(out.end(), unit.begin(), unit.end());
	}
	return out;
}

} // namespace velk_test
