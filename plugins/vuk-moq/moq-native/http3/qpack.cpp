// QPACK header blocks with a dynamic table capacity of 0.
#include "moq-native/http3/qpack.hpp"

#include <nghttp3/nghttp3.h>

#include <memory>

namespace moq_native {

namespace {

struct EncoderDelete {
	void operator()(nghttp3_qpack_encoder *encoder) const { nghttp3_qpack_encoder_del(encoder); }
};
struct DecoderDelete {
	void operator()(nghttp3_qpack_decoder *decoder) const { nghttp3_qpack_decoder_del(decoder); }
};
struct ContextDelete {
	void operator()(nghttp3_qpack_stream_context *context) const { nghttp3_qpack_stream_context_del(context); }
};

// Frees the buffer's storage with the allocator that grew it.
struct BufferGuard {
	// The encoder grows this buffer as it writes; the guard frees it on every return path.
	nghttp3_buf buffer;
	BufferGuard() { nghttp3_buf_init(&buffer); }
	~BufferGuard() { nghttp3_buf_free(&buffer, nghttp3_mem_default()); }
	// A copy would share the storage and free it twice.
	BufferGuard(const BufferGuard &) = delete;
	BufferGuard &operator=(const BufferGuard &) = delete;
};

// Copies the bytes, so the string stays valid after the caller drops its reference to the buffer.
std::string view_of(nghttp3_rcbuf *buffer)
{
	const nghttp3_vec vec = nghttp3_rcbuf_get_buf(buffer);
	return std::string(reinterpret_cast<const char *>(vec.base), vec.len);
}

} // namespace

moq_lite::Result<std::vector<uint8_t>, std::string> encode_header_block(const std::vector<Http3Header> &headers)
{
	nghttp3_qpack_encoder *raw = nullptr;
	// The 0 is the largest dynamic table this encoder may use, which keeps its output free of
	// references to earlier blocks.
	if (nghttp3_qpack_encoder_new(&raw, 0, nghttp3_mem_default()) != 0)
		return std::string("cannot create the QPACK encoder");
	std::unique_ptr<nghttp3_qpack_encoder, EncoderDelete> encoder(raw);

	std::vector<nghttp3_nv> fields;
	fields.reserve(headers.size());
	// The fields borrow the names and values from headers instead of copying them, so headers must
	// stay unchanged until the encode call is done. The casts are there because nghttp3_nv
	// declares its pointers without const.
	for (const auto &header : headers)
		fields.push_back({reinterpret_cast<uint8_t *>(const_cast<char *>(header.name.data())),
				  reinterpret_cast<uint8_t *>(const_cast<char *>(header.value.data())),
				  header.name.size(), header.value.size(), NGHTTP3_NV_FLAG_NONE});
	BufferGuard prefix, request, encoder_stream;
	// The stream id only matters for a dynamic table.
	if (nghttp3_qpack_encoder_encode(encoder.get(), &prefix.buffer, &request.buffer, &encoder_stream.buffer, 0,
					 fields.data(), fields.size()) != 0)
		return std::string("cannot encode the header block");
	// The QPACK prefix must precede the field lines on the wire, but nghttp3 writes the two into
	// separate buffers; they are joined here. The range from pos to last is the filled part of
	// each buffer.
	std::vector<uint8_t> block(prefix.buffer.pos, prefix.buffer.last);
	block.insert(block.end(), request.buffer.pos, request.buffer.last);
	return block;
}

moq_lite::Result<std::vector<Http3Header>, std::string> decode_header_block(std::span<const uint8_t> block)
{
	nghttp3_qpack_decoder *raw_decoder = nullptr;
	if (nghttp3_qpack_decoder_new(&raw_decoder, 0, 0, nghttp3_mem_default()) != 0)
		return std::string("cannot create the QPACK decoder");
	std::unique_ptr<nghttp3_qpack_decoder, DecoderDelete> decoder(raw_decoder);
	nghttp3_qpack_stream_context *raw_context = nullptr;
	if (nghttp3_qpack_stream_context_new(&raw_context, 0, nghttp3_mem_default()) != 0)
		return std::string("cannot create the QPACK decoder");
	std::unique_ptr<nghttp3_qpack_stream_context, ContextDelete> context(raw_context);

	std::vector<Http3Header> headers;
	const uint8_t *at = block.data();
	size_t left = block.size();
	// One call may stop after a single field, so the loop hands over the rest of the block until
	// the decoder reports the end. The final argument 1 says that no bytes follow this block,
	// which lets the decoder tell a complete block from one still arriving.
	for (;;) {
		nghttp3_qpack_nv field{};
		uint8_t flags = NGHTTP3_QPACK_DECODE_FLAG_NONE;
		const nghttp3_ssize used =
			nghttp3_qpack_decoder_read_request(decoder.get(), context.get(), &field, &flags, at, left, 1);
		if (used < 0)
			return std::string("malformed header block: ") + nghttp3_strerror(static_cast<int>(used));
		at += used;
		left -= static_cast<size_t>(used);
		if (flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT) {
			// An emitted field carries a reference on its name and its value that the caller has
			// to release. The text is copied first, because the release may free the buffers.
			headers.push_back({view_of(field.name), view_of(field.value)});
			nghttp3_rcbuf_decref(field.name);
			nghttp3_rcbuf_decref(field.value);
		}
		// Blocked means waiting for table entries from an encoder stream. None is read here, so
		// waiting could never end.
		if (flags & NGHTTP3_QPACK_DECODE_FLAG_BLOCKED)
			return std::string("header block refers to a dynamic table");
		if (flags & NGHTTP3_QPACK_DECODE_FLAG_FINAL)
			return headers;
		// No byte taken and no field given means another call would do the same; without this exit
		// the loop could spin forever.
		if (used == 0 && !(flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT))
			return std::string("truncated header block");
	}
}

// The name is compared exactly, including case. The result points into headers, so it is valid
// only while that vector is alive and unchanged; it is null when no field matches.
const std::string *find_header(const std::vector<Http3Header> &headers, std::string_view name)
{
	for (const auto &header : headers)
		if (header.name == name)
			return &header.value;
	return nullptr;
}

} // namespace moq_native
