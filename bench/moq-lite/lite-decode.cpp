// Decoding 1,000,000 small lite messages (group headers, announces, subscribes, subscribe replies)
// from one buffer, on a cursor and through a stream reader; counts heap allocations per message
// (expected 0: every name is short enough to live inside its string). The baseline only steps over
// each message by its size prefix.
#include "bench/support/bench-runner.hpp"
#include "bench/support/new-counter.hpp"

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace moq_lite;

namespace {

constexpr size_t message_count = 1'000'000;
constexpr size_t kinds = 4;

// The messages in a repeating order of four kinds.
const std::vector<uint8_t> &message_bytes()
{
	static const std::vector<uint8_t> bytes = [] {
		BytesMut buffer;
		for (size_t i = 0; i < message_count; ++i) {
			switch (i % kinds) {
			case 0:
				lite_encode_group_header(i % 7, i, buffer);
				break;
			case 1:
				lite_encode_announce(lite::Announce::Active(Path("room/cam")), buffer);
				break;
			case 2:
				lite_encode_subscribe({i, Path("room/cam"), "video", 2}, buffer);
				break;
			case 3:
				lite_encode_subscribe_ok(2, lite_version_1, buffer);
				break;
			}
		}
		return std::vector<uint8_t>(buffer.span().begin(), buffer.span().end());
	}();
	return bytes;
}

// Decodes message i of the sequence; a checksum keeps the work from being optimised away.
template <class DecodeNext> uint64_t decode_all(DecodeNext &&next)
{
	uint64_t checksum = 0;
	for (size_t i = 0; i < message_count; ++i)
		checksum += next(i);
	return checksum;
}

uint64_t decode_from_cursor(Cursor &cursor, size_t i)
{
	switch (i % kinds) {
	case 0:
		return lite_decode_group_header(cursor)->sequence;
	case 1:
		return lite_decode_announce(cursor)->path.text().size();
	case 2:
		return lite_decode_subscribe(cursor)->track.size();
	default:
		return lite_decode_subscribe_ok(cursor, lite_version_1)->priority;
	}
}

template <class M> uint64_t take(Reader &reader)
{
	auto decoding = reader.decode<M>();
	auto decoded = decoding.poll();
	benchmark::DoNotOptimize(decoded);
	return decoded && decoded->ok() ? 1 : 0;
}

uint64_t decode_from_reader(Reader &reader, size_t i)
{
	switch (i % kinds) {
	case 0:
		return take<lite::GroupHeader>(reader);
	case 1:
		return take<lite::Announce>(reader);
	case 2:
		return take<lite::Subscribe>(reader);
	default:
		return take<lite::SubscribeOk>(reader);
	}
}

void report_allocations(benchmark::State &state, uint64_t counted_allocations)
{
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * message_count));
	state.counters["messages_per_second"] = benchmark::Counter(
		static_cast<double>(state.iterations() * message_count), benchmark::Counter::kIsRate);
	state.counters["allocations_per_message"] =
		static_cast<double>(counted_allocations) / static_cast<double>(state.iterations() * message_count);
}

void BM_DecodeOnCursor(benchmark::State &state)
{
	const auto &bytes = message_bytes();
	uint64_t counted = 0;
	for (auto _ : state) {
		Cursor cursor(bytes);
		const uint64_t before = operator_new_calls.load(std::memory_order_relaxed);
		benchmark::DoNotOptimize(decode_all([&](size_t i) { return decode_from_cursor(cursor, i); }));
		counted += operator_new_calls.load(std::memory_order_relaxed) - before;
	}
	report_allocations(state, counted);
}

void BM_DecodeThroughReader(benchmark::State &state)
{
	const auto &bytes = message_bytes();
	uint64_t counted = 0;
	for (auto _ : state) {
		state.PauseTiming();
		auto stream = memory_test_stream();
		stream.peer.send->push(bytes);
		Reader reader(std::move(stream.local.recv), lite_version_1);
		(void)take<lite::GroupHeader>(reader); // the one read that fills the buffer
		state.ResumeTiming();
		const uint64_t before = operator_new_calls.load(std::memory_order_relaxed);
		benchmark::DoNotOptimize(
			decode_all([&](size_t i) { return i == 0 ? 1 : decode_from_reader(reader, i); }));
		counted += operator_new_calls.load(std::memory_order_relaxed) - before;
	}
	report_allocations(state, counted);
}

// Steps over each message by its size prefix: the least any decoder must do.
void BM_SkipBySize(benchmark::State &state)
{
	const auto &bytes = message_bytes();
	for (auto _ : state) {
		Cursor cursor(bytes);
		benchmark::DoNotOptimize(decode_all([&](size_t) {
			const uint64_t size = *varint_decode(cursor);
			cursor.advance(static_cast<size_t>(size));
			return size;
		}));
	}
	report_allocations(state, 0);
}

} // namespace

BENCHMARK(BM_DecodeOnCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeThroughReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipBySize)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool lite_decode_ratios =
	vuk_bench::add_ratios({{"BM_DecodeOnCursor", "BM_SkipBySize", "0 allocations per message"},
			       {"BM_DecodeThroughReader", "BM_SkipBySize", "0 allocations per message"}});
