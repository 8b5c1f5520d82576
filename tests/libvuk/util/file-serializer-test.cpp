// File serializers: reading and seeking, plain output, and the safe output that replaces its
// target only after a complete write.
#include <gtest/gtest.h>

#include "libvuk/util/file-serializer.h"
#include "tests/libvuk/log-capture.hpp"
#include "tests/libvuk/util/temp-folder.hpp"

#include <filesystem>
#include <string>

// Drives the file serializers through the function pointers that their init calls fill in, handing
// `s.data` back as the first argument of each call. Every test works in its own temporary folder
// and judges an output by the bytes found on disk. Outputs are compared only after
// `file_output_serializer_free`, which finishes the file; for the safe output, that call also
// swaps the temporary file into the target's place.
TEST(FileSerializer, InputReadsAndSeeks)
{
	temp_folder folder;
	folder.write("in.bin", "0123456789");
	serializer s;
	ASSERT_TRUE(file_input_serializer_init(&s, folder.path("in.bin").c_str()));
	EXPECT_EQ(s.write, nullptr);

	char buffer[4] = {};
	EXPECT_EQ(s.read(s.data, buffer, 3), 3u);
	EXPECT_EQ(std::string(buffer, 3), "012");
	EXPECT_EQ(s.get_pos(s.data), 3);
	// Seeks return the new position: the file has 10 bytes, so -2 from the end is 8.
	EXPECT_EQ(s.seek(s.data, -2, SEEK_FROM_END), 8);
	// Only bytes 8 and 9 are left, so a request for 4 returns 2 and leaves the position at 10;
	// stepping back by 1 then gives 9.
	EXPECT_EQ(s.read(s.data, buffer, 4), 2u);
	EXPECT_EQ(s.seek(s.data, -1, SEEK_FROM_CURRENT), 9);
	EXPECT_EQ(s.seek(s.data, 1, SEEK_FROM_START), 1);
	EXPECT_EQ(s.seek(s.data, -5, SEEK_FROM_START), -1);
	file_input_serializer_free(&s);

	EXPECT_FALSE(file_input_serializer_init(&s, folder.path("missing").c_str()));
	EXPECT_FALSE(file_input_serializer_init(&s, nullptr));
}

TEST(FileSerializer, OutputWritesAndSeeks)
{
	temp_folder folder;
	serializer s;
	ASSERT_TRUE(file_output_serializer_init(&s, folder.path("out.bin").c_str()));
	EXPECT_EQ(s.read, nullptr);
	EXPECT_EQ(s.write(s.data, "abcdef", 6), 6u);
	// Going back to 2 overwrites "cd" in place; the position ends at 4 and "ef" survives.
	EXPECT_EQ(s.seek(s.data, 2, SEEK_FROM_START), 2);
	EXPECT_EQ(s.write(s.data, "XY", 2), 2u);
	EXPECT_EQ(s.get_pos(s.data), 4);
	file_output_serializer_free(&s);
	EXPECT_EQ(folder.read("out.bin"), "abXYef");

	EXPECT_FALSE(file_output_serializer_init(&s, folder.path("no/dir/out.bin").c_str()));
	EXPECT_FALSE(file_output_serializer_init(&s, nullptr));
}

TEST(FileSerializer, SafeOutputReplacesTheTargetWhenFreed)
{
	// The extension works with or without its dot: both spellings must give `scene.json.tmp`, not
	// `scene.jsontmp` or `scene.json..tmp`.
	for (const char *extension : {"tmp", ".tmp"}) {
		temp_folder folder;
		folder.write("scene.json", "old");
		serializer s;
		ASSERT_TRUE(file_output_serializer_init_safe(&s, folder.path("scene.json").c_str(), extension));
		s.write(s.data, "new", 3);
		EXPECT_TRUE(folder.exists("scene.json.tmp")) << extension;
		EXPECT_EQ(folder.read("scene.json"), "old") << extension;

		file_output_serializer_free(&s);
		EXPECT_EQ(folder.read("scene.json"), "new") << extension;
		EXPECT_FALSE(folder.exists("scene.json.tmp")) << extension;
	}
}

TEST(FileSerializer, SafeOutputNeedsATemporaryExtension)
{
	temp_folder folder;
	serializer s;
	EXPECT_FALSE(file_output_serializer_init_safe(&s, folder.path("a").c_str(), ""));
	EXPECT_FALSE(file_output_serializer_init_safe(&s, folder.path("a").c_str(), nullptr));
	EXPECT_FALSE(file_output_serializer_init_safe(&s, folder.path("no/dir/a").c_str(), "tmp"));
	// A refused init leaves nothing behind, neither a target nor a temporary file.
	EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(FileSerializer, SafeOutputKeepsTheOldFileWhenTheWriteFails)
{
	if (!std::filesystem::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full";

	// The temporary name leads to a device that refuses every byte when it is flushed.
	temp_folder folder;
	folder.write("scene.json", "old");
	std::filesystem::create_symlink("/dev/full", folder.path("scene.json.tmp"));

	log_capture log;
	serializer s;
	ASSERT_TRUE(file_output_serializer_init_safe(&s, folder.path("scene.json").c_str(), "tmp"));
	// The write still reports all 3 bytes because they are only buffered; the device's refusal
	// surfaces in the free call, which must then keep the old target.
	EXPECT_EQ(s.write(s.data, "new", 3), 3u);
	file_output_serializer_free(&s);

	EXPECT_EQ(folder.read("scene.json"), "old");
	// Tests the link itself, since `exists` would follow it to the device.
	EXPECT_FALSE(std::filesystem::is_symlink(folder.path("scene.json.tmp")));
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{"Failed to write '" + folder.path("scene.json.tmp") +
								  "' (No space left on device); '" +
								  folder.path("scene.json") + "' was left as it was"}));
}
