// Byte buffers: Bytes, shared immutable chunks that split without copying, and BytesMut, the
// growable buffer that messages are encoded into and received bytes collect in.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace moq_lite {

class Bytes {
      public:
	Bytes() = default;
	// Takes the vector's storage; nothing is copied.
	explicit Bytes(std::vector<uint8_t> bytes);
	static Bytes copy_from(std::span<const uint8_t> bytes);
	static Bytes copy_from(std::string_view text);

	size_t size() const { return size_; }
	bool empty() const { return size_ == 0; }
	const uint8_t *data() const { return data_; }
	const uint8_t *begin() const { return data_; }
	const uint8_t *end() const { return data_ + size_; }
	uint8_t operator[](size_t i) const
	{
		assert(i < size_);
		return data_[i];
	}
	std::span<const uint8_t> span() const { return {data_, size_}; }
	std::string_view text() const { return {reinterpret_cast<const char *>(data_), size_}; }

	// The bytes [from, to) sharing this storage.
	Bytes slice(size_t from, size_t to) const;
	// Splits off and returns the first n bytes; this keeps the rest.
	Bytes split_to(size_t n);
	// Keeps the first n bytes and returns the rest.
	Bytes split_off(size_t n);
	void truncate(size_t n);
	std::vector<uint8_t> to_vector() const { return {begin(), end()}; }
	// True when both refer to one storage block (a split, not a copy).
	bool shares_storage_with(const Bytes &other) const { return owner_ && owner_ == other.owner_; }

	// Readable-buffer interface: the bytes are consumed from the front.
	size_t remaining() const { return size_; }
	uint8_t peek() const { return (*this)[0]; }
	void advance(size_t n);
	void copy_to(uint8_t *destination, size_t n);

	friend bool operator==(const Bytes &a, const Bytes &b);

      private:
	friend class BytesMut;
	Bytes(std::shared_ptr<const void> owner, const uint8_t *data, size_t size)
	    : owner_(std::move(owner)), data_(data), size_(size)
	{
	}

	std::shared_ptr<const void> owner_;
	const uint8_t *data_ = nullptr;
	size_t size_ = 0;
};

class BytesMut {
      public:
	BytesMut() = default;
	explicit BytesMut(size_t capacity) { reserve(capacity); }
	BytesMut(const BytesMut &) = delete;
	BytesMut &operator=(const BytesMut &) = delete;
	BytesMut(BytesMut &&other) noexcept;
	BytesMut &operator=(BytesMut &&other) noexcept;

	size_t size() const { return size_; }
	bool empty() const { return size_ == 0; }
	uint8_t *data() { return start_; }
	const uint8_t *data() const { return start_; }
	std::span<const uint8_t> span() const { return {start_, size_}; }
	// Bytes that can be appended without growing.
	size_t spare_capacity() const;

	// Makes room for at least this many further bytes.
	void reserve(size_t additional);
	void append(const uint8_t *bytes, size_t n);
	void append(std::span<const uint8_t> bytes) { append(bytes.data(), bytes.size()); }
	void push_back(uint8_t byte) { append(&byte, 1); }
	// Room for at least min_size bytes after the content, for a read to fill; commit what it wrote.
	std::span<uint8_t> prepare(size_t min_size);
	void commit(size_t n);

	// Drops the first n bytes.
	void advance(size_t n);
	void clear();
	// Hands out the first n bytes without copying them; this keeps the rest.
	Bytes split_to(size_t n);
	// Hands out everything without copying; this is left empty.
	Bytes freeze();

      private:
	std::shared_ptr<uint8_t[]> storage_;
	size_t capacity_ = 0;
	uint8_t *start_ = nullptr;
	size_t size_ = 0;
};

// The two growable buffers the encoders write into.
inline void buffer_append(std::vector<uint8_t> &buffer, const uint8_t *bytes, size_t n)
{
	buffer.insert(buffer.end(), bytes, bytes + n);
}
inline void buffer_append(BytesMut &buffer, const uint8_t *bytes, size_t n)
{
	buffer.append(bytes, n);
}

template <class B>
concept ByteBuffer = requires(B &buffer, const uint8_t *bytes, size_t n)
{
	buffer_append(buffer, bytes, n);
};

} // namespace moq_lite
