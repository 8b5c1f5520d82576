// Helpers of the model tests: the writers' endings, a group with a first reader, bytes from text,
// and polling or awaiting a branch.
#pragma once

#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/task.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace model_test {

using namespace moq_lite;

inline Bytes text(std::string_view value)
{
	return Bytes::copy_from(value);
}

inline std::string text_of(const Bytes &bytes)
{
	return std::string(bytes.text());
}

struct GroupPair {
	GroupProducer producer;
	GroupConsumer consumer;
};

// The three ways a writer leaves, and what a reader learns after the last item.
enum class Ending { Finished, Aborted, Dropped };
struct EndingCase {
	Ending ending;
	std::optional<Error> error; // nothing: the plain end
};
inline const EndingCase endings[] = {
	{Ending::Finished, std::nullopt},
	{Ending::Aborted, Error::Timeout},
	{Ending::Dropped, Error::Cancel},
};

template <class P> void end_with(P &producer, Ending ending)
{
	switch (ending) {
	case Ending::Finished:
		producer.finish();
		break;
	case Ending::Aborted:
		producer.abort(Error::Timeout);
		break;
	case Ending::Dropped:
		producer = P();
		break;
	}
}

// A group of a throwaway track, with a reader at its first frame.
inline GroupPair make_group(uint64_t sequence = 0)
{
	auto [track, reader] = Track{"test", 0}.produce();
	auto producer = track.create_group(sequence);
	auto next = reader.next_group().poll();
	EXPECT_TRUE(producer && next && next->ok() && next->value());
	return {std::move(*producer), std::move(*next->value())};
}

// Polls a branch that must be ready now.
template <class B> typename B::Output ready(B branch)
{
	auto output = branch.poll();
	EXPECT_TRUE(output.has_value()) << "the wait was not ready";
	if (!output)
		throw std::runtime_error("not ready");
	return std::move(*output);
}

template <class B> bool pending(B branch)
{
	return !branch.poll().has_value();
}

// Awaits a branch from a task.
template <class B> Task<typename B::Output> await(B branch)
{
	co_return co_await std::move(branch);
}

// Runs every task that the library's runtime has queued up to now.
inline void settle()
{
	for (int pass = 0; pass < 3; ++pass)
		Runtime::library().block_on([]() -> Task<void> { co_return; }());
}

} // namespace model_test
