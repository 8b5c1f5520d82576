// The memory allocator: its properties, aligned buffers, and samples going out and coming back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "com-runtime.h"
#include "dshow-interfaces.h"
#include "support/wait-until.hpp"

namespace {

// Takes the allocator through its life: SetProperties, Commit, GetBuffer, Decommit, Release. The
// order matters, as Commit fails without sizes and GetBuffer fails before Commit. Two tests use a
// pool of one buffer to hold a second thread in GetBuffer, and end that wait once by releasing the
// sample and once by decommitting.
IMemAllocator *new_allocator()
{
	IMemAllocator *allocator = nullptr;
	EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
				   reinterpret_cast<void **>(&allocator)),
		  S_OK);
	return allocator;
}

TEST(MemoryAllocator, HandsOutAlignedBuffersOfTheSetSize)
{
	IMemAllocator *allocator = new_allocator();
	ASSERT_NE(allocator, nullptr);
	// Count, size, alignment and prefix. The 8 prefix bytes must not shift the data pointer off
	// its 32-byte boundary.
	ALLOCATOR_PROPERTIES request{3, 1000, 32, 8}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	EXPECT_EQ(actual.cBuffers, 3);
	EXPECT_EQ(actual.cbBuffer, 1000);
	EXPECT_EQ(actual.cbAlign, 32);
	IMediaSample *sample = nullptr;
	EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
	ASSERT_EQ(allocator->Commit(), S_OK);
	ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
	BYTE *data = nullptr;
	ASSERT_EQ(sample->GetPointer(&data), S_OK);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
	EXPECT_EQ(sample->GetSize(), 1000);
	std::memset(data, 1, 1000);
	EXPECT_EQ(sample->SetActualDataLength(1001), E_INVALIDARG);
	EXPECT_EQ(sample->SetActualDataLength(1000), S_OK);
	REFERENCE_TIME start = 5, end = 10;
	sample->SetTime(&start, &end);
	REFERENCE_TIME read_start = 0, read_end = 0;
	EXPECT_EQ(sample->GetTime(&read_start, &read_end), S_OK);
	EXPECT_EQ(read_start, 5);
	EXPECT_EQ(read_end, 10);
	sample->Release();
	allocator->Decommit();
	allocator->Release();
}

TEST(MemoryAllocator, WaitsForABufferToComeBack)
{
	IMemAllocator *allocator = new_allocator();
	ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	ASSERT_EQ(allocator->Commit(), S_OK);
	IMediaSample *first = nullptr;
	ASSERT_EQ(allocator->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
	std::atomic<bool> got_second{false};
	std::thread waiter([&] {
		IMediaSample *second = nullptr;
		if (allocator->GetBuffer(&second, nullptr, nullptr, 0) == S_OK) {
			got_second = true;
			second->Release();
		}
	});
	// True however far the thread has got, since the only buffer is still out.
	EXPECT_FALSE(got_second.load());
	first->Release();
	EXPECT_TRUE(vuk_test::wait_until([&] { return got_second.load(); }));
	// The thread uses locals by reference, so it must end before they do.
	waiter.join();
	allocator->Decommit();
	allocator->Release();
}

TEST(MemoryAllocator, EndsAWaitWhenDecommitted)
{
	IMemAllocator *allocator = new_allocator();
	ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
	ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
	ASSERT_EQ(allocator->Commit(), S_OK);
	IMediaSample *held = nullptr;
	ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
	std::atomic<HRESULT> answer{S_OK};
	std::atomic<bool> answered{false};
	std::thread waiter([&] {
		IMediaSample *sample = nullptr;
		answer = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
		// Set after the answer is stored, so whoever sees it true can read the final answer.
		answered = true;
	});
	// The thread may not have reached GetBuffer yet. Called on a decommitted allocator, it gets
	// the same error as a wait that is cut short.
	allocator->Decommit();
	EXPECT_TRUE(vuk_test::wait_until([&] { return answered.load(); }));
	waiter.join();
	EXPECT_EQ(answer.load(), VFW_E_NOT_COMMITTED);
	// The allocator lives on until its last sample is back.
	allocator->Release();
	BYTE *data = nullptr;
	EXPECT_EQ(held->GetPointer(&data), S_OK);
	// Writes the last of the 16 bytes to show that the held sample's buffer outlives the test's
	// own reference to the allocator.
	data[15] = 1;
	held->Release();
}

TEST(MemoryAllocator, RefusesPropertiesItCannotMeet)
{
	IMemAllocator *allocator = new_allocator();
	// In turn: no buffers, empty buffers, an alignment that is not a power of two, and a negative
	// prefix.
	const ALLOCATOR_PROPERTIES refused[] = {{0, 16, 1, 0}, {1, 0, 1, 0}, {1, 16, 3, 0}, {1, 16, 1, -1}};
	for (auto request : refused) {
		ALLOCATOR_PROPERTIES actual{};
		EXPECT_EQ(allocator->SetProperties(&request, &actual), E_INVALIDARG)
			<< request.cBuffers << " " << request.cbBuffer;
	}
	// The refused requests must leave no sizes behind, so there is still nothing to commit.
	EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
	allocator->Release();
}

} // namespace
