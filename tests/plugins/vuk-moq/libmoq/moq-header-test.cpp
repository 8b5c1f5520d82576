// The public header of the MoQ library is plain C: it compiles as C11 with pedantic warnings as
// errors, and as C++ here.
#include <gtest/gtest.h>

#include "libmoq/moq.h"
#include "support/test-paths.hpp"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

TEST(MoqHeader, CompilesAsPedanticC11)
{
	// The fixtures folder is tests/fixtures/ of the source tree, named by an absolute path (this
	// file's own name may be relative to the source root).
	const auto source_root = std::filesystem::path(test_paths::fixtures).parent_path().parent_path();
	const std::string command = "cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c " +
				    (source_root / "plugins/vuk-moq/libmoq/moq.h").string();
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(MoqHeader, LaysOutTheChunkRecordInItsOrder)
{
	EXPECT_LT(offsetof(moq_chunk, data), offsetof(moq_chunk, size));
	EXPECT_LT(offsetof(moq_chunk, size), offsetof(moq_chunk, timestamp_us));
	EXPECT_LT(offsetof(moq_chunk, timestamp_us), offsetof(moq_chunk, keyframe));
	EXPECT_LT(offsetof(moq_video_config, name_len), offsetof(moq_video_config, codec));
	EXPECT_LT(offsetof(moq_video_config, description_len), offsetof(moq_video_config, coded_width));
	EXPECT_LT(offsetof(moq_video_config, coded_width), offsetof(moq_video_config, coded_height));
}
