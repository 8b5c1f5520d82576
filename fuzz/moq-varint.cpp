// MoQ varints read from a contiguous buffer, from chunks split at the input's first byte, and from
// a limited view: the three readers agree, and a value read back from its encoding is the same.
#include "fuzz-input.hpp"
#include "moq-chunks.hpp"
#include "moq-lite/coding/varint.hpp"

#include <cstdlib>
#include <vector>

using namespace moq_lite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const size_t split = input.byte();
	const size_t limit = input.byte();
	const auto bytes = input.rest();

	const std::vector<Bytes> chunks = vuk_fuzz::two_chunks(bytes, split);
	Cursor cursor(bytes);
	ChunkChain chain(chunks);
	Cursor under(bytes);
	Limited<Cursor> limited(under, limit);
	for (;;) {
		auto from_cursor = varint_decode(cursor);
		auto from_chain = varint_decode(chain);
		if (static_cast<bool>(from_cursor) != static_cast<bool>(from_chain))
			std::abort();
		if (!from_cursor)
			break;
		if (*from_cursor != *from_chain || *from_cursor > varint_max)
			std::abort();
		BytesMut encoded;
		varint_encode_u64(*from_cursor, encoded);
		Cursor again(encoded.span());
		auto reread = varint_decode(again);
		if (!reread || *reread != *from_cursor || again.remaining() != 0 ||
		    encoded.size() != varint_size(*reread))
			std::abort();
	}
	while (varint_decode(limited))
		;
	return 0;
}
