// Draft-14 subgroup stream headers, read from one buffer and from two chunks split at the input's
// first byte: both readers agree, and a header read back from its encoding is the same.
#include "fuzz-input.hpp"
#include "moq-chunks.hpp"
#include "moq-lite/ietf/group.hpp"
#include "moq-lite/ietf/version.hpp"

#include <cstdlib>
#include <vector>

using namespace moq_lite;
using namespace moq_lite::ietf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const size_t split = input.byte();
	const auto bytes = input.rest();
	const std::vector<Bytes> chunks = vuk_fuzz::two_chunks(bytes, split);

	Cursor cursor(bytes);
	ChunkChain chain(chunks);
	auto header = GroupHeader::decode(cursor, draft_14);
	auto chained = GroupHeader::decode(chain, draft_14);
	if (static_cast<bool>(header) != static_cast<bool>(chained))
		std::abort();
	if (!header)
		return 0;
	if (!(*header == *chained) || cursor.remaining() != chain.remaining())
		std::abort();
	(void)debug_string(*header);

	BytesMut encoded;
	header->encode(encoded, draft_14);
	Cursor again(encoded.span());
	auto reread = GroupHeader::decode(again, draft_14);
	if (!reread || !(*reread == *header) || again.remaining() != 0)
		std::abort();
	return 0;
}
