// The buffered file writer: positions across seeks, chunking, its I/O thread, waiting for
// room and the dead stream after a disk error.
#include <gtest/gtest.h>

#include "libvuk/util/base.h"
#include "libvuk/util/buffered-file-serializer.h"
#include "libvuk/util/buffered-file-serializer-hold-internal.hpp"
#include "libvuk/log-capture.hpp"
#include "tests/libvuk/util/temp-folder.hpp"
#include "support/wait-until.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string pattern(size_t size)
{
	std::string bytes(size, 0);
	for (size_t i = 0; i < size; i++)
		bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
	return bytes;
}

std::vector<std::string> thread_names()
{
	std::vector<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
		FILE *file = fopen((entry.path() / "comm").c_str(), "r");
		char name[64] = {};
		if (file && fgets(name, sizeof(name), file)) {
			std::string text = name;
			if (!text.empty() && text.back() == '\n')
				text.pop_back();
			names.push_back(text);
		}
		if (file)
			fclose(file);
	}
	return names;
}

} // namespace

TEST(BufferedFileSerializer, SeekPlacesTheFollowingBytes)
{
	temp_folder folder;
	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init_defaults(&s, folder.path("out.bin").c_str()));
	EXPECT_EQ(s.read, nullptr);

	EXPECT_EQ(s.write(s.data, "0123456789", 10), 10u);
	EXPECT_EQ(s.seek(s.data, 100, SEEK_FROM_START), 100);
	EXPECT_EQ(s.write(s.data, "abcdefghij", 10), 10u);
	EXPECT_EQ(s.get_pos(s.data), 110);
	buffered_file_serializer_free(&s);

	std::string expected = "0123456789" + std::string(90, '\0') + "abcdefghij";
	EXPECT_EQ(folder.read("out.bin"), expected);
}

TEST(BufferedFileSerializer, SeekFromCurrentAndFromEndMoveTheLogicalPosition)
{
	temp_folder folder;
	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init_defaults(&s, folder.path("out.bin").c_str()));
	s.write(s.data, "abcdef", 6);
	EXPECT_EQ(s.seek(s.data, -4, SEEK_FROM_CURRENT), 2);
	s.write(s.data, "X", 1);
	// Counted back from the logical position: the writer does not know the file's length.
	EXPECT_EQ(s.seek(s.data, 2, SEEK_FROM_END), 1);
	s.write(s.data, "Y", 1);
	buffered_file_serializer_free(&s);
	EXPECT_EQ(folder.read("out.bin"), "aYXdef");
}

TEST(BufferedFileSerializer, LargeWritesAreSplitIntoChunksInOrder)
{
	temp_folder folder;
	std::string bytes = pattern(1000 * 1000 + 17);
	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init(&s, folder.path("big.bin").c_str(), 0, 4096));
	EXPECT_EQ(s.write(s.data, bytes.data(), bytes.size()), bytes.size());
	EXPECT_EQ(s.get_pos(s.data), static_cast<int64_t>(bytes.size()));
	buffered_file_serializer_free(&s);
	EXPECT_EQ(folder.read("big.bin"), bytes);
}

TEST(BufferedFileSerializer, WriterWaitsForRoomWhenTheQueueIsFull)
{
	log_capture log; // the I/O thread logs too: read through texts()
	temp_folder folder;
	std::string bytes = pattern(4 * 1024 * 1024);
	serializer s;
	// A queue limit below the reserved capacity: the capacity is the limit then.
	ASSERT_TRUE(buffered_file_serializer_init(&s, folder.path("big.bin").c_str(), 4096, 1024));
	// Held back, the I/O thread cannot keep up however fast the disk is.
	buffered_file_serializer_hold_io(&s, true);
	std::vector<size_t> written;
	std::thread writer([&] {
		for (size_t offset = 0; offset < bytes.size(); offset += 64 * 1024)
			written.push_back(s.write(s.data, bytes.data() + offset, 64 * 1024));
	});
	const auto waiting = [&] {
		auto debug = log.texts(LOG_DEBUG);
		return std::count(debug.begin(), debug.end(), "Waiting for I/O thread...") > 0;
	};
	EXPECT_TRUE(vuk_test::wait_until(waiting));
	buffered_file_serializer_hold_io(&s, false);
	writer.join();
	buffered_file_serializer_free(&s);

	EXPECT_EQ(written, std::vector<size_t>(bytes.size() / (64 * 1024), 64 * 1024));

	EXPECT_EQ(folder.read("big.bin"), bytes);
	EXPECT_EQ(log.texts(LOG_DEBUG).back(), "Final buffer capacity: 1024 KiB");
}

TEST(BufferedFileSerializer, ChunkLargerThanTheQueueLimitDoesNotStall)
{
	temp_folder folder;
	std::string bytes = pattern(3 * 1024 * 1024);
	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init(&s, folder.path("big.bin").c_str(), 1024, 2 * 1024 * 1024));
	EXPECT_EQ(s.write(s.data, bytes.data(), bytes.size()), bytes.size());
	buffered_file_serializer_free(&s);
	EXPECT_EQ(folder.read("big.bin"), bytes);
}

TEST(BufferedFileSerializer, WritesOnItsOwnNamedThread)
{
	temp_folder folder;
	const auto writers = [] {
		auto names = thread_names();
		return std::count(names.begin(), names.end(), "buffered writer");
	};
	// The writer of the test before may still be leaving.
	EXPECT_TRUE(vuk_test::wait_until([&] { return writers() == 0; }));

	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init_defaults(&s, folder.path("out.bin").c_str()));
	EXPECT_TRUE(vuk_test::wait_until([&] { return writers() == 1; }));
	buffered_file_serializer_free(&s);

	// A joined thread's task entry can outlive the join for a moment: the kernel wakes the joiner
	// before it removes the entry.
	EXPECT_TRUE(vuk_test::wait_until([&] { return writers() == 0; }));
}

TEST(BufferedFileSerializer, DiskErrorKillsTheStream)
{
	if (!std::filesystem::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full";

	log_capture log; // the I/O thread logs too: read through texts()
	std::string bytes = pattern(1024 * 1024);
	serializer s;
	ASSERT_TRUE(buffered_file_serializer_init_defaults(&s, "/dev/full"));

	// Writes go on being taken until the I/O thread meets the full disk.
	EXPECT_TRUE(vuk_test::wait_until([&] { return s.write(s.data, bytes.data(), bytes.size()) == 0; }));
	EXPECT_EQ(s.get_pos(s.data), -1);
	EXPECT_EQ(s.seek(s.data, 0, SEEK_FROM_START), -1);
	buffered_file_serializer_free(&s);

	auto errors = log.texts(LOG_ERROR);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].rfind("Error writing to '/dev/full': No space left on device (", 0), 0u) << errors[0];
	const std::string tail = " != 1048576)\n";
	EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail) << errors[0];
}

TEST(BufferedFileSerializer, InitFailsWithoutAFile)
{
	temp_folder folder;
	serializer s;
	EXPECT_FALSE(buffered_file_serializer_init_defaults(&s, nullptr));
	EXPECT_FALSE(buffered_file_serializer_init_defaults(&s, folder.path("no/dir/out.bin").c_str()));
}
