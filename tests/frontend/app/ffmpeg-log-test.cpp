// FFmpeg's messages reach the program's log by the line, at the level they were logged at.
#include "app/ffmpeg-log.hpp"
#include "libvuk/log-capture.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends messages through av_log and checks the level and text with which they arrive in the
// program's log. FFmpeg keeps its callback and level for the whole process, so SetUp sets both and
// TearDown puts the default callback and the info level back for later tests. A log_capture
// collects the lines, and a small object with an FFmpeg class serves to check the prefix.
class FFmpegLog : public ::testing::Test {
      protected:
	void SetUp() override
	{
		av_log_set_level(AV_LOG_INFO);
		RouteFFmpegLogToProgramLog();
	}
	void TearDown() override
	{
		av_log_set_callback(av_log_default_callback);
		av_log_set_level(AV_LOG_INFO);
	}
};

// Stands for an FFmpeg object, whose class names it in the line's prefix.
struct NamedContext {
	// Has to be the first member: av_log takes the start of the object it is given as a pointer to
	// its class.
	const AVClass *avClass;
};

// Built field by field: the class has more members than one FFmpeg version to the next.
const AVClass encoder_class = [] {
	AVClass named = {};
	named.class_name = "libx264";
	named.item_name = av_default_item_name;
	named.version = LIBAVUTIL_VERSION_INT;
	return named;
}();

} // namespace

TEST_F(FFmpegLog, EachLevelMapsToTheProgramsLevel)
{
	struct LevelCase {
		int ffmpegLevel;
		int programLevel; // 0: left out
	};
	const LevelCase cases[] = {
		{AV_LOG_PANIC, LOG_ERROR}, {AV_LOG_FATAL, LOG_ERROR},
		{AV_LOG_ERROR, LOG_ERROR}, {AV_LOG_WARNING, LOG_WARNING},
		{AV_LOG_INFO, LOG_INFO},   {AV_LOG_VERBOSE, 0},
		{AV_LOG_DEBUG, 0},         {AV_LOG_TRACE, 0},
	};
	for (const LevelCase &c : cases) {
		EXPECT_EQ(ProgramLogLevelOfFFmpeg(c.ffmpegLevel), c.programLevel) << c.ffmpegLevel;
		// Made anew for each case, so lines of earlier levels don't count.
		log_capture log;
		av_log(nullptr, c.ffmpegLevel, "message at %d\n", c.ffmpegLevel);
		const std::vector<std::string> expected =
			c.programLevel ? std::vector<std::string>{"message at " + std::to_string(c.ffmpegLevel)}
				       : std::vector<std::string>{};
		EXPECT_EQ(log.lines.size(), expected.size()) << c.ffmpegLevel;
		if (c.programLevel) {
			EXPECT_EQ(log.texts(c.programLevel), expected) << c.ffmpegLevel;
		}
	}

	// Which levels are left out follows FFmpeg's current level: verbose and debug now pass as
	// debug, while trace is still above it.
	av_log_set_level(AV_LOG_DEBUG);
	EXPECT_EQ(ProgramLogLevelOfFFmpeg(AV_LOG_VERBOSE), LOG_DEBUG);
	EXPECT_EQ(ProgramLogLevelOfFFmpeg(AV_LOG_DEBUG), LOG_DEBUG);
	EXPECT_EQ(ProgramLogLevelOfFFmpeg(AV_LOG_TRACE), 0);
}

TEST_F(FFmpegLog, PiecesOfALineBecomeOneLineWithTheObjectsPrefix)
{
	NamedContext encoder{&encoder_class};
	log_capture log;
	// Has no line feed, so the text waits for the next call to complete it.
	av_log(&encoder, AV_LOG_INFO, "using cpu capabilities: ");
	av_log(&encoder, AV_LOG_INFO, "MMX2 SSE2\n");
	av_log(&encoder, AV_LOG_WARNING, "frame I:1 Avg QP:20.00\n");

	const std::vector<std::string> info = log.texts(LOG_INFO);
	ASSERT_EQ(info.size(), 1u);
	// The object's address differs from run to run, so only the text around it is compared.
	EXPECT_EQ(info[0].rfind("[libx264 @ 0x", 0), 0u) << info[0];
	EXPECT_NE(info[0].find("] using cpu capabilities: MMX2 SSE2"), std::string::npos) << info[0];
	EXPECT_EQ(info[0].find('\n'), std::string::npos);
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_NE(warnings[0].find("] frame I:1 Avg QP:20.00"), std::string::npos) << warnings[0];
}
