// A MoQ frame written straight into a group, header and all, as a peer would: for the tests of
// the media track reader and of the tasks that read through it.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/model/frame.hpp"
#include "moq-lite/model/group.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace velk_test {

inline void raw_frame(moq_lite::GroupProducer &group, std::vector<moq_lite::Bytes> chunks)
{
	uint64_t size = 0;
	for (const auto &chunk : chunks)
		size += chunk.size();
	moq_lite::FrameProducer writer = group.create_frame(size);
	for (auto &chunk : chunks)
		writer.write_chunk(std::move(chunk));
	std::move(writer).finish();
}

} // namespace velk_test
