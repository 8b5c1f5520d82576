// The recording stand-in for the MoQ library's C entries.
#include "fake-moq-entries.hpp"

#include "support/wait-until.hpp"

#include <gtest/gtest.h>

namespace moq_module_test {
namespace {

// Swaps the module's entry table for lambdas that log each call as text and give scripted or
// counted answers. The lambdas capture nothing, so they reach the live FakeMoq through this
// pointer, which the constructor sets and the destructor clears; two instances must not overlap.
// Entries that start tasks keep the callback they were given, and a test fetches it by index to
// play the runtime. Log, ids and kept callbacks share one mutex, and a new log line signals
// changed_, which wakes wait_for_call.
FakeMoq *installed = nullptr;

FakeMoq &fake()
{
	return *installed;
}

std::string text(const char *pointer, size_t length)
{
	return pointer ? std::string(pointer, length) : std::string();
}

// Closing only logs and answers 0: the id is not checked and no kept callback fires, so a test
// must deliver the task's final call itself.
int32_t closing(const char *name, int32_t id)
{
	return fake().record(std::string(name) + " " + std::to_string(id), 0);
}

} // namespace

FakeMoq::FakeMoq()
{
	// Starting from a full table means an entry not replaced below keeps the library's function.
	entries = library_entries_copy();
	entries.log_level = [](const char *level, size_t length) {
		return fake().record("log_level " + text(level, length), 0);
	};
	entries.origin_create = [] {
		// The hook runs with the mutex free and before an id is taken, so a blocked hook does not
		// stop other threads from recording calls.
		if (fake().on_origin_create)
			fake().on_origin_create();
		const int32_t id = fake().next_id("origin");
		return fake().record("origin_create " + std::to_string(id), id);
	};
	entries.origin_close = [](int32_t id) { return closing("origin_close", id); };
	entries.origin_publish = [](int32_t origin, const char *path, size_t length, int32_t broadcast) {
		return fake().record("origin_publish " + std::to_string(origin) + " " + text(path, length) + " " +
					     std::to_string(broadcast),
				     0);
	};
	entries.origin_consume = [](int32_t origin, const char *path, size_t length) {
		const int32_t answer = fake().take_consume_answer();
		return fake().record("origin_consume " + std::to_string(origin) + " " + text(path, length) + " " +
					     std::to_string(answer),
				     answer);
	};
	entries.consume_close = [](int32_t id) { return closing("consume_close", id); };
	entries.broadcast_create = [] {
		const int32_t id = fake().next_id("broadcast");
		return fake().record("broadcast_create " + std::to_string(id), id);
	};
	entries.broadcast_close = [](int32_t id) { return closing("broadcast_close", id); };
	entries.media_create = [](int32_t broadcast, const char *format, size_t length, const uint8_t *, size_t size) {
		// A scripted answer is returned as it is and uses up no media id.
		const int32_t answer =
			fake().media_create_answer ? fake().media_create_answer : fake().next_id("media");
		return fake().record("media_create " + std::to_string(broadcast) + " " + text(format, length) + " " +
					     std::to_string(size) + " " + std::to_string(answer),
				     answer);
	};
	entries.media_write = [](int32_t media, const uint8_t *, size_t size, uint64_t timestamp_us) {
		// Noted before the call is recorded, so a test woken by the media_write text already finds
		// its timestamp.
		fake().note_write(timestamp_us);
		return fake().record("media_write " + std::to_string(media) + " " + std::to_string(size) + " " +
					     std::to_string(timestamp_us),
				     0);
	};
	entries.media_close = [](int32_t id) { return closing("media_close", id); };
	entries.session_connect = [](const char *url, size_t length, int32_t publish, int32_t consume,
				     moq_callback callback, void *user) {
		// A refused connect starts no task, so there is no callback to keep.
		const int32_t refused = fake().session_connect_answer;
		// Kept before the call is recorded, so a test that waits for the text can fetch the
		// callback. The true marks a session, for which 0 is a status and only a negative value
		// ends the task.
		if (!refused)
			fake().keep(&FakeMoq::session_callbacks, {callback, user, true});
		const int32_t id = refused ? refused : fake().next_id("session");
		return fake().record("session_connect " + text(url, length) + " " + std::to_string(publish) + " " +
					     std::to_string(consume) + " " + std::to_string(id),
				     id);
	};
	entries.session_close = [](int32_t id) { return closing("session_close", id); };
	entries.consume_catalog = [](int32_t consume, moq_callback callback, void *user) {
		fake().keep(&FakeMoq::catalog_callbacks, {callback, user});
		const int32_t id = fake().next_id("catalog_task");
		return fake().record("consume_catalog " + std::to_string(consume), id);
	};
	entries.catalog_close = [](int32_t id) { return closing("catalog_close", id); };
	entries.catalog_video_config = [](int32_t catalog, uint32_t index, moq_video_config *out) {
		FakeMoq &self = fake();
		// This entry holds the mutex throughout and record() would lock it again, so the call is
		// logged and signalled by hand below.
		std::lock_guard guard(self.mutex);
		if (self.video_config_answer != 0)
			return self.video_config_answer;
		// The copy keeps the returned codec pointer good until the next config call, even if the
		// test changes video_config.codec.
		self.config_codec_ = self.video_config.codec;
		*out = {};
		out->codec = self.config_codec_.c_str();
		out->codec_len = self.config_codec_.size();
		if (!self.video_config.description.empty()) {
			out->description = self.video_config.description.data();
			out->description_len = self.video_config.description.size();
		}
		// A zero dimension is reported as absent, through a null pointer.
		out->coded_width = self.video_config.coded_width ? &self.video_config.coded_width : nullptr;
		out->coded_height = self.video_config.coded_height ? &self.video_config.coded_height : nullptr;
		self.calls_.push_back("catalog_video_config " + std::to_string(catalog) + " " + std::to_string(index));
		self.changed_.notify_all();
		return 0;
	};
	entries.catalog_video_subscribe = [](int32_t catalog, uint32_t index, uint64_t latency, moq_callback callback,
					     void *user) {
		fake().keep(&FakeMoq::track_callbacks, {callback, user});
		const int32_t id = fake().next_id("track");
		return fake().record("catalog_video_subscribe " + std::to_string(catalog) + " " +
					     std::to_string(index) + " " + std::to_string(latency) + " " +
					     std::to_string(id),
				     id);
	};
	entries.track_close = [](int32_t id) { return closing("track_close", id); };
	entries.frame_chunk = [](int32_t frame, uint32_t index, moq_chunk *out) {
		FakeMoq &self = fake();
		std::lock_guard guard(self.mutex);
		auto found = self.frames.find(frame);
		// Each frame has just chunk 0; index 1 gets MOQ_ERROR_NOT_FOUND even for a known frame.
		if (found == self.frames.end() || index != 0)
			return int32_t{MOQ_ERROR_NOT_FOUND};
		// The pointer leads into the frames map, and frame_close does not erase the entry, so the
		// data stays until the test removes or changes it.
		out->data = found->second.data.data();
		out->size = found->second.data.size();
		out->timestamp_us = found->second.timestamp_us;
		out->keyframe = found->second.keyframe;
		return int32_t{0};
	};
	entries.frame_close = [](int32_t id) { return closing("frame_close", id); };
	// Set before the table is handed over, because the entries dereference it.
	installed = this;
	vuk_moq::set_moq_entries(&entries);
}

FakeMoq::~FakeMoq()
{
	// Tasks end while the table and pointer are still in place, since a callback may call entries.
	// Copies share the ended flag, so a task the test finished through a fetched copy is not ended
	// twice.
	for (auto *list : {&session_callbacks, &catalog_callbacks, &track_callbacks})
		for (const KeptCallback &callback : *list)
			if (!*callback.ended)
				callback(callback.session ? MOQ_ERROR_CLOSED : 0);
	vuk_moq::set_moq_entries(nullptr);
	installed = nullptr;
}

FakeMoq &FakeMoq::current()
{
	return fake();
}

vuk_moq::MoqEntries FakeMoq::library_entries_copy()
{
	return vuk_moq::library_entries();
}

int32_t FakeMoq::record(const std::string &call, int32_t answer)
{
	{
		std::lock_guard guard(mutex);
		calls_.push_back(call);
	}
	changed_.notify_all();
	return answer;
}

int32_t FakeMoq::next_id(const std::string &kind)
{
	std::lock_guard guard(mutex);
	// A missing kind starts at 0, so its first id is 1; origin 1 and broadcast 1 can coexist.
	return ++ids_[kind];
}

void FakeMoq::keep(std::vector<KeptCallback> FakeMoq::*list, KeptCallback callback)
{
	std::lock_guard guard(mutex);
	(this->*list).push_back(callback);
}

int32_t FakeMoq::take_consume_answer()
{
	std::lock_guard guard(mutex);
	// Scripted answers leave the counter alone: with {-2, 5} the calls get -2, 5, then 1.
	if (consume_answers.empty())
		return ++ids_["consumer"];
	const int32_t answer = consume_answers.front();
	consume_answers.erase(consume_answers.begin());
	return answer;
}

void FakeMoq::note_write(uint64_t timestamp_us)
{
	std::lock_guard guard(mutex);
	timestamps_.push_back(timestamp_us);
}

std::vector<uint64_t> FakeMoq::written_timestamps() const
{
	std::lock_guard guard(mutex);
	return timestamps_;
}

std::vector<std::string> FakeMoq::calls() const
{
	std::lock_guard guard(mutex);
	return calls_;
}

std::vector<std::string> FakeMoq::calls_of(const std::string &prefix) const
{
	std::vector<std::string> matching;
	// calls() locks and returns a copy, so this method must not hold the mutex. The prefix
	// "session_close 1" also matches "session_close 12".
	for (const std::string &call : calls())
		if (call.compare(0, prefix.size(), prefix) == 0)
			matching.push_back(call);
	return matching;
}

void FakeMoq::clear_calls()
{
	std::lock_guard guard(mutex);
	calls_.clear();
}

bool FakeMoq::wait_for_call(const std::string &text) const
{
	std::unique_lock guard(mutex);
	// The log is checked before waiting, so an earlier call counts; the whole text must match, and
	// the deadline gives false.
	return changed_.wait_for(guard, vuk_test::wait_deadline, [&] {
		for (const std::string &call : calls_)
			if (call == text)
				return true;
		return false;
	});
}

KeptCallback FakeMoq::session(size_t index) const
{
	std::lock_guard guard(mutex);
	// Throws std::out_of_range if that connect has not been kept yet.
	return session_callbacks.at(index);
}

KeptCallback FakeMoq::catalog_task(size_t index) const
{
	std::lock_guard guard(mutex);
	return catalog_callbacks.at(index);
}

KeptCallback FakeMoq::latest_catalog_task() const
{
	std::lock_guard guard(mutex);
	return catalog_callbacks.back();
}

KeptCallback FakeMoq::track(size_t index) const
{
	std::lock_guard guard(mutex);
	return track_callbacks.at(index);
}

size_t FakeMoq::sessions() const
{
	std::lock_guard guard(mutex);
	return session_callbacks.size();
}

} // namespace moq_module_test
