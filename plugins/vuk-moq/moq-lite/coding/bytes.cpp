// Shared byte chunks and the growable buffer that hands them out.
#include "moq-lite/coding/bytes.hpp"

#include "moq-lite/panic.hpp"

#include <algorithm>

namespace moq_lite {

// Implements a shared read-only view and the growable buffer that feeds it. A view is an owner
// pointer plus a data range, so splitting a view moves pointers and leaves the bytes in place. The
// growable buffer collects bytes behind start_ and hands out its front as views that share its
// block. The block's use count links the two: while a view still holds the block, the buffer may
// write only after its own content and must not move bytes to the front. Callers filling the
// buffer directly call prepare first and then commit.
Bytes::Bytes(std::vector<uint8_t> bytes)
{
	if (bytes.empty())
		return;
	auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
	// The pointer is taken from the vector in its final place, and since the shared vector is
	// const its storage stays put for as long as owner_ lives.
	data_ = owner->data();
	size_ = owner->size();
	owner_ = std::move(owner);
}

Bytes Bytes::copy_from(std::span<const uint8_t> bytes)
{
	return Bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

Bytes Bytes::copy_from(std::string_view text)
{
	return Bytes(std::vector<uint8_t>(text.begin(), text.end()));
}

Bytes Bytes::slice(size_t from, size_t to) const
{
	invariant(from <= to && to <= size_, "Bytes::slice out of range");
	if (from == to)
		return {};
	return Bytes(owner_, data_ + from, to - from);
}

Bytes Bytes::split_to(size_t n)
{
	Bytes front = slice(0, n);
	advance(n);
	return front;
}

Bytes Bytes::split_off(size_t n)
{
	// The tail must be sliced before truncate shrinks size_, because its end is the old size. With
	// 10 bytes and n = 4, the result has 6 bytes and this keeps 4.
	Bytes rest = slice(n, size_);
	truncate(n);
	return rest;
}

void Bytes::truncate(size_t n)
{
	if (n < size_)
		size_ = n;
	if (size_ == 0)
		*this = Bytes();
}

void Bytes::advance(size_t n)
{
	invariant(n <= size_, "Bytes::advance past the end");
	data_ += n;
	size_ -= n;
	// An empty view lets go of its owner, so it neither keeps a block alive nor stops a BytesMut
	// from reusing it.
	if (size_ == 0)
		*this = Bytes();
}

void Bytes::copy_to(uint8_t *destination, size_t n)
{
	invariant(n <= size_, "Bytes::copy_to past the end");
	if (n)
		std::memcpy(destination, data_, n);
	advance(n);
}

bool operator==(const Bytes &a, const Bytes &b)
{
	return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

BytesMut::BytesMut(BytesMut &&other) noexcept
    : storage_(std::move(other.storage_)), capacity_(other.capacity_), start_(other.start_), size_(other.size_)
{
	// The moved-from buffer must not keep a pointer or sizes for a block it no longer owns; reset
	// like this, it is an empty buffer that can grow again.
	other.capacity_ = 0;
	other.start_ = nullptr;
	other.size_ = 0;
}

BytesMut &BytesMut::operator=(BytesMut &&other) noexcept
{
	if (this != &other) {
		storage_ = std::move(other.storage_);
		capacity_ = other.capacity_;
		start_ = other.start_;
		size_ = other.size_;
		other.capacity_ = 0;
		other.start_ = nullptr;
		other.size_ = 0;
	}
	return *this;
}

size_t BytesMut::spare_capacity() const
{
	if (!storage_)
		return 0;
	// Room in front of start_ does not count: with capacity 64, start_ 10 bytes in and 20 live
	// bytes, 34 are spare.
	return capacity_ - static_cast<size_t>(start_ - storage_.get()) - size_;
}

namespace {

// Caps the doubling of the old capacity, not the block size itself. An emptied buffer of 1024
// bytes that must grow by 100 gets 2048, one of 64 KiB gets 64 KiB again, and larger content still
// gets what it needs.
constexpr size_t handed_out_block = 64 * 1024;

} // namespace

void BytesMut::reserve(size_t additional)
{
	if (spare_capacity() >= additional)
		return;
	const size_t needed = size_ + additional;
	// Alone with the block, the live bytes can move to its front; handed-out chunks forbid that.
	if (storage_ && storage_.use_count() == 1 && capacity_ >= needed) {
		std::memmove(storage_.get(), start_, size_);
		start_ = storage_.get();
		return;
	}
	// Blocks grow with their content; chunks handed out of a block keep it alive, so a reader
	// handing out every chunk would otherwise double its blocks without end, each of them fresh
	// memory from the system.
	const size_t capacity = std::max({needed, size_ * 2, std::min(capacity_ * 2, handed_out_block), size_t(64)});
	auto storage = std::make_shared_for_overwrite<uint8_t[]>(capacity);
	// start_ points into the old block, so the copy has to come before storage_ is replaced.
	if (size_)
		std::memcpy(storage.get(), start_, size_);
	storage_ = std::move(storage);
	capacity_ = capacity;
	start_ = storage_.get();
}

void BytesMut::append(const uint8_t *bytes, size_t n)
{
	if (n == 0)
		return;
	reserve(n);
	std::memcpy(start_ + size_, bytes, n);
	size_ += n;
}

std::span<uint8_t> BytesMut::prepare(size_t min_size)
{
	reserve(min_size);
	return {start_ + size_, spare_capacity()};
}

void BytesMut::commit(size_t n)
{
	invariant(n <= spare_capacity(), "BytesMut::commit beyond the prepared room");
	size_ += n;
}

void BytesMut::advance(size_t n)
{
	invariant(n <= size_, "BytesMut::advance past the end");
	start_ += n;
	size_ -= n;
}

void BytesMut::clear()
{
	// Stepping over the content keeps start_ behind handed-out chunks; only a sole owner may
	// rewind and regain the whole capacity.
	start_ += size_;
	size_ = 0;
	if (storage_ && storage_.use_count() == 1)
		start_ = storage_.get();
}

Bytes BytesMut::split_to(size_t n)
{
	invariant(n <= size_, "BytesMut::split_to past the end");
	if (n == 0)
		return {};
	// The owner shares storage_'s count, which is how reserve and clear notice that a chunk is
	// still out.
	Bytes front(std::shared_ptr<const void>(storage_, storage_.get()), start_, n);
	advance(n);
	return front;
}

Bytes BytesMut::freeze()
{
	Bytes all = split_to(size_);
	*this = BytesMut();
	return all;
}

} // namespace moq_lite
