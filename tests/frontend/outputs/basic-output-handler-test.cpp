// What both output modes share: the archive-track services, recording file names and the
// forwarding of a finished file's path.
#include "outputs-fixture.hpp"

#include "main-window/basic-output-handler.hpp"

#include "libvuk/util/calldata.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class OutputHandlerBase : public OutputsTest {};

bool ends_with(const std::string &text, const std::string &end)
{
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(OutputHandlerArchiveTrack, OnlyTheListedServiceInAnyCaseTakesIt)
{
	const std::pair<const char *, bool> cases[] = {
		{"Twitch", true}, {"twitch", true}, {"TWITCH", true}, {"Twitch2", false}, {"Twitc", false}, {"", false},
	};
	for (const auto &[name, supported] : cases)
		EXPECT_EQ(ServiceSupportsArchiveTrack(name), supported) << name;
	EXPECT_FALSE(ServiceSupportsArchiveTrack(nullptr));
}

TEST_F(OutputHandlerBase, AutoRemuxRecordsMp4AsMkvUnlessFFmpegWrites)
{
	Open("");
	BasicOutputHandler &handler = *window->outputHandler;
	const std::string folder = recordings.string();
	config_set_bool(window->Config(), "Video", "AutoRemux", true);
	const std::string remuxed = handler.MakeRecordingFilename(folder.c_str(), "mp4", false, false, "clip", false);
	EXPECT_EQ(remuxed, folder + "/clip.mkv");
	EXPECT_EQ(handler.LastRecordingPath(), remuxed);
	EXPECT_TRUE(ends_with(handler.MakeRecordingFilename(folder.c_str(), "mp4", false, false, "clip", true),
			      "/clip.mp4"));
	EXPECT_TRUE(ends_with(handler.MakeRecordingFilename(folder.c_str(), "mov", false, false, "clip", false),
			      "/clip.mov"));
	config_set_bool(window->Config(), "Video", "AutoRemux", false);
	EXPECT_TRUE(ends_with(handler.MakeRecordingFilename(folder.c_str(), "mp4", false, false, "clip", false),
			      "/clip.mp4"));
}

TEST_F(OutputHandlerBase, AFileChangeReportsTheFinishedFileAndKeepsTheNext)
{
	Open("");
	BasicOutputHandler &handler = *window->outputHandler;
	VUKOutputAutoRelease output(vuk_output_create("ffmpeg_muxer", "split", nullptr, nullptr));
	ASSERT_TRUE(output);
	handler.ConnectRecordFileChangedSignal(output);
	handler.ExchangeLastRecordingPath("/rec/part1.mkv");

	const auto change = [&](const char *next) {
		calldata params;
		calldata_init(&params);
		calldata_set_string(&params, "next_file", next);
		calldata_set_ptr(&params, "output", output.Get());
		signal_handler_signal(vuk_output_get_signal_handler(output), "file_changed", &params);
		calldata_free(&params);
	};
	change("/rec/part2.mkv");
	EXPECT_EQ(handler.LastRecordingPath(), "/rec/part2.mkv");
	change("/rec/part3.mkv");
	EXPECT_EQ(handler.LastRecordingPath(), "/rec/part3.mkv");
	handler.recordFileChanged.Disconnect();
}
