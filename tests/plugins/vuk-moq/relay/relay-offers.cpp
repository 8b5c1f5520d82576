// The relay's own broadcasts. Each task keeps its producers in its frame, so cancelling it takes
// the broadcast away.
#include "relay/relay-offers.hpp"

#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/model/frame.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace moq_test_relay {

namespace {

using moq_lite::Task;

// Never returns. Awaiting it keeps the caller's frame, and the producers in it, alive until the
// caller is cancelled; the hour is only the length of one sleep.
Task<void> hold_forever()
{
	for (;;) {
		auto sleeping = moq_lite::sleep_for(std::chrono::hours(1));
		co_await std::move(sleeping);
	}
}

void write_frame(moq_lite::GroupProducer &group, moq_lite::Bytes bytes)
{
	// The frame is announced with its full size, which has to be read before the bytes are moved
	// on the next line.
	auto frame = group.create_frame(bytes.size());
	frame.write_chunk(std::move(bytes));
	frame.finish();
}

// A group lasts (frames_per_group - 1) times frame_interval. With 4 frames 40 ms apart that is 120
// ms, so a group interval of 60 ms starts the next group while this one is still being written.
Task<void> write_group(moq_lite::GroupProducer group, SlowGroups slow, std::chrono::steady_clock::time_point start)
{
	for (uint32_t index = 0; index < slow.frames_per_group; ++index) {
		// No pause before frame 0, so a group has content as soon as its task runs.
		if (index > 0) {
			auto sleeping = moq_lite::sleep_for(slow.frame_interval);
			co_await std::move(sleeping);
		}
		// Measured after the pause and from the broadcast's start, not the group's, so timestamps
		// of overlapping groups lie on one time line.
		const auto elapsed =
			std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
		const std::string payload =
			"group " + std::to_string(group.sequence()) + " frame " + std::to_string(index);
		moq_lite::BytesMut bytes;
		bytes.append(velk::encode_frame_header(static_cast<uint64_t>(elapsed.count())).span());
		bytes.append(moq_lite::Bytes::copy_from(payload).span());
		write_frame(group, std::move(bytes).freeze());
	}
	group.finish();
}

} // namespace

Task<void> offer_malformed_catalog(moq_lite::OriginProducer origin, std::string path)
{
	auto [broadcast, consumer] = moq_lite::BroadcastProducer::new_pair();
	auto [catalog, catalog_reader] = moq_lite::Track{"catalog.json", 0}.produce();
	// The track and its finished group are in place before the broadcast is published, so a
	// consumer that finds the broadcast also finds the bad catalog.
	broadcast.insert_track(catalog_reader);
	auto group = catalog.append_group();
	write_frame(group, moq_lite::Bytes::copy_from(std::string_view("{")));
	group.finish();
	origin.publish_broadcast(path, std::move(consumer));
	auto holding = hold_forever();
	co_await std::move(holding);
}

Task<void> offer_slow_groups(moq_lite::OriginProducer origin, SlowGroups slow)
{
	velk::Catalog description;
	velk::VideoConfig config;
	config.codec = *velk::VideoCodec::parse("avc1.42e01e");
	config.coded_width = 64;
	config.coded_height = 64;
	description.video.emplace();
	description.video->renditions.emplace("video", config);
	auto [catalog, catalog_reader] = velk::CatalogProducer::create(description);
	{
		// Releasing the guard publishes the catalog.
		auto publishing = catalog.lock();
	}

	auto [broadcast, consumer] = moq_lite::BroadcastProducer::new_pair();
	auto [video, video_reader] = moq_lite::Track{"video", 0}.produce();
	// Both tracks are inserted before publishing, so a client that reads the catalog can subscribe
	// to "video" at once.
	broadcast.insert_track(catalog_reader);
	broadcast.insert_track(video_reader);
	origin.publish_broadcast(slow.path, std::move(consumer));

	const auto start = std::chrono::steady_clock::now();
	// Owns the running writers: cancelling this task destroys the vector and with it the groups
	// still being written.
	std::vector<moq_lite::ChildTask<void>> groups;
	for (;;) {
		// Drops the handles of finished groups, so the vector holds about as many as overlap
		// instead of growing for as long as the relay runs.
		std::erase_if(groups, [](const moq_lite::ChildTask<void> &task) { return task.finished(); });
		// Spawned and not awaited, so the next group starts after group_interval even when this
		// one has frames left.
		groups.push_back(moq_lite::spawn_child(write_group(video.append_group(), slow, start)));
		auto sleeping = moq_lite::sleep_for(slow.group_interval);
		co_await std::move(sleeping);
	}
}

} // namespace moq_test_relay
