// A stand-in for the MoQ library's C entries, installed in the module's entry table for one test:
// every call is recorded as text ("session_close 2"), ids are counted from 1 per kind, and the
// callbacks that tasks were given are kept so that the test can call them as the runtime would.
#pragma once

#include "module/moq-entries.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace moq_module_test {

// A task's callback as the module gave it; the stand-in ends every task the test left running when
// it goes, as the library does once its ids are closed, so that nothing the tasks hold is left over.
struct KeptCallback {
	moq_callback function = nullptr;
	void *user = nullptr;
	bool session = false;
	std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

	void operator()(int32_t value) const
	{
		if (session ? value < 0 : value <= 0)
			*ended = true;
		function(user, value);
	}
};

struct FakeFrame {
	std::vector<uint8_t> data;
	uint64_t timestamp_us = 0;
	bool keyframe = false;
};

struct FakeVideoConfig {
	std::string codec;
	std::vector<uint8_t> description;
	uint32_t coded_width = 0;
	uint32_t coded_height = 0;
};

class FakeMoq {
      public:
	FakeMoq();
	~FakeMoq();
	FakeMoq(const FakeMoq &) = delete;
	FakeMoq &operator=(const FakeMoq &) = delete;

	static FakeMoq &current();

	// Every call so far, and the calls whose text begins with the prefix.
	std::vector<std::string> calls() const;
	std::vector<std::string> calls_of(const std::string &prefix) const;
	void clear_calls();
	bool wait_for_call(const std::string &text) const;

	// The callback given to the n-th (from 0) session connect, catalog consume or subscribe.
	KeptCallback session(size_t index) const;
	KeptCallback catalog_task(size_t index) const;
	KeptCallback track(size_t index) const;
	KeptCallback latest_catalog_task() const;
	size_t sessions() const;

	// What the entries answer.
	FakeVideoConfig video_config{"avc1.42001f", {}, 64, 36};
	int32_t video_config_answer = 0;      // 0: the config above
	std::vector<int32_t> consume_answers; // taken in order; then a new id each time
	int32_t media_create_answer = 0;      // 0: a new id
	int32_t session_connect_answer = 0;   // 0: a new id and a kept callback
	std::map<int32_t, FakeFrame> frames;  // by frame id, for moq_frame_chunk
	// Runs inside moq_origin_create before it answers; lets a test hold a reconnect there.
	std::function<void()> on_origin_create;
	// The timestamps of every media write, in order.
	std::vector<uint64_t> written_timestamps() const;

	vuk_moq::MoqEntries entries;

	// Used by the entries themselves.
	int32_t record(const std::string &call, int32_t answer);
	int32_t next_id(const std::string &kind);
	void keep(std::vector<KeptCallback> FakeMoq::*list, KeptCallback callback);
	int32_t take_consume_answer();
	void note_write(uint64_t timestamp_us);

	std::vector<KeptCallback> session_callbacks;
	std::vector<KeptCallback> catalog_callbacks;
	std::vector<KeptCallback> track_callbacks;
	mutable std::mutex mutex;

      private:
	static vuk_moq::MoqEntries library_entries_copy();
	mutable std::condition_variable changed_;
	std::vector<std::string> calls_;
	std::map<std::string, int32_t> ids_;
	std::vector<uint64_t> timestamps_;
	std::string config_codec_;
};

} // namespace moq_module_test
