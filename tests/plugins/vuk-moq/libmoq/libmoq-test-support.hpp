// What the C interface tests share: the error events an entry logged, callbacks recorded for
// waiting, records put straight into the tables, and the test relay behind the in-memory connector.
#pragma once

#include "libmoq/connector.hpp"
#include "libmoq/consumer-tasks.hpp"
#include "libmoq/moq.h"
#include "libmoq/state.hpp"
#include "moq-lite/log/capture.hpp"
#include "relay/memory-connector.hpp"
#include "relay/moq-relay.hpp"
#include "support/wait-until.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace libmoq_test {

// The messages of the "moq::error" events, in order; the normal answers come at debug level.
inline std::vector<std::string> error_events(const moq_lite::log::Capture &capture)
{
	std::vector<std::string> messages;
	for (const auto &event : capture.events())
		if (event.target == "moq::error") {
			const bool normal = event.message == "not found" || event.message == "no index";
			EXPECT_EQ(event.level, normal ? moq_lite::log::Level::Debug : moq_lite::log::Level::Error)
				<< event.message;
			messages.push_back(event.message);
		}
	return messages;
}

// Every value a callback received; `react` runs on the runtime thread for each, before it is kept.
class Recorder {
      public:
	static void callback(void *user, int32_t value)
	{
		auto *self = static_cast<Recorder *>(user);
		if (self->react)
			self->react(value);
		{
			std::lock_guard guard(self->lock_);
			self->values_.push_back(value);
		}
		self->changed_.notify_all();
	}

	// Waits until `count` values arrived (or the tests' deadline passed) and gives them all.
	std::vector<int32_t> wait_for(size_t count)
	{
		std::unique_lock guard(lock_);
		changed_.wait_for(guard, vuk_test::wait_deadline, [&] { return values_.size() >= count; });
		return values_;
	}
	std::vector<int32_t> values()
	{
		std::lock_guard guard(lock_);
		return values_;
	}
	// Waits for `count` end values: 0 or an error code (MOQ_ERROR_INVALID_CODE stands in for an id).
	void wait_ends(size_t count)
	{
		std::unique_lock guard(lock_);
		changed_.wait_for(guard, vuk_test::wait_deadline, [&] {
			return static_cast<size_t>(std::count_if(values_.begin(), values_.end(), [](int32_t v) {
				       return v <= 0 && v != MOQ_ERROR_INVALID_CODE;
			       })) >= count;
		});
	}

	std::function<void(int32_t)> react;

      private:
	std::mutex lock_;
	std::condition_variable changed_;
	std::vector<int32_t> values_;
};

inline int32_t insert_catalog(velk::Catalog catalog, moq_lite::BroadcastConsumer broadcast = {})
{
	moq::State &state = moq::state();
	std::lock_guard guard(state.lock);
	return static_cast<int32_t>(
		state.catalogs.insert(moq::catalog_entry(std::move(catalog), std::move(broadcast))));
}

inline int32_t insert_frame(velk::Frame frame)
{
	moq::State &state = moq::state();
	std::lock_guard guard(state.lock);
	return static_cast<int32_t>(state.frames.insert(moq::frame_entry(std::move(frame))));
}

inline velk::Catalog video_catalog(std::vector<std::string> names)
{
	velk::Catalog catalog;
	catalog.video.emplace();
	catalog.video->priority = 2;
	for (auto &name : names) {
		velk::VideoConfig config;
		config.codec = velk::VideoCodec::parse("avc3.42001f").value();
		config.description = std::vector<uint8_t>{1, 2, 3};
		config.coded_width = 1280;
		config.coded_height = 720;
		catalog.video->renditions.emplace(std::move(name), std::move(config));
	}
	return catalog;
}

// A task removes its own entry just after its final call: waits for that.
inline bool wait_until_removed(moq::IdTable<moq::TaskEntry> moq::State::*table, int32_t id)
{
	moq::State &state = moq::state();
	return vuk_test::wait_until([&] {
		std::lock_guard guard(state.lock);
		return !(state.*table).get(static_cast<uint32_t>(id));
	});
}

// Lowers the id limit for one test.
class IdLimit {
      public:
	explicit IdLimit(uint32_t limit) : saved_(moq::id_limit()) { moq::set_id_limit(limit); }
	~IdLimit() { moq::set_id_limit(saved_); }

      private:
	uint32_t saved_;
};

// The test relay behind the in-memory connector for as long as it lives.
class RelayHarness {
      public:
	explicit RelayHarness(moq_test_relay::RelayOptions options = {})
	    : relay(std::move(options)), links(std::make_shared<moq_test_relay::MemoryLinks>())
	{
		moq::set_connector(moq_test_relay::memory_connector(relay.acceptor(), links));
	}
	~RelayHarness() { moq::set_connector({}); }

	moq_test_relay::MoqRelay relay;
	std::shared_ptr<moq_test_relay::MemoryLinks> links;
};

// A relay that answers the client setup with this version, and with the fault.
inline moq_test_relay::RelayOptions answering(uint64_t version,
					      moq_test_relay::SetupFault fault = moq_test_relay::SetupFault::None)
{
	moq_test_relay::RelayOptions options;
	options.version = version;
	options.fault = fault;
	return options;
}

} // namespace libmoq_test
