// What both output modes share: the stream output made once for each type, the archive-track
// services, recording file names and the forwarding of a finished file's path.
#include "outputs-fixture.hpp"

#include "main-window/outputs/basic-output-handler.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/util/calldata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the handler functions that do not depend on the output mode, mostly on the handler a
// started window owns. Those tests call Open first and then change the profile or call the handler
// directly, without starting an output. One test builds a stub handler while the core is down, to
// see what a failed creation leaves behind. The archive-track check is a plain function and needs
// no fixture.
class OutputHandlerBase : public OutputsTest {};
// No core runs, so no output can be made.
class OutputHandlerWithoutCore : public MainWindowMadeTest {};

bool ends_with(const std::string &text, const std::string &end)
{
	// The size check has to come first. With the five characters of "a.mp4" against the nine of
	// "/clip.mp4", the subtraction would wrap to a huge position and compare would throw.
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(OutputHandlerArchiveTrack, OnlyTheListedServiceInAnyCaseTakesIt)
{
	// "Twitch2" and "Twitc" are one character too long and too short, so a prefix match in either
	// direction would fail.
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
	// The last argument is the one that differs in the next mp4 call: false gives clip.mkv here,
	// true keeps clip.mp4 although AutoRemux is still on.
	const std::string remuxed = handler.MakeRecordingFilename(folder.c_str(), "mp4", false, false, "clip", false);
	EXPECT_EQ(remuxed, folder + "/clip.mkv");
	// Making a name also stores it as the last recording path.
	EXPECT_EQ(handler.LastRecordingPath(), remuxed);
	EXPECT_TRUE(ends_with(handler.MakeRecordingFilename(folder.c_str(), "mp4", false, false, "clip", true),
			      "/clip.mp4"));
	// AutoRemux leaves a mov recording's extension alone.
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
	// This output is never started; it serves as the source of the signal.
	VUKOutputAutoRelease output(vuk_output_create("ffmpeg_muxer", "split", nullptr, nullptr));
	ASSERT_TRUE(output);
	handler.ConnectRecordFileChangedSignal(output);
	// Stands for the file being written before the first change.
	handler.ExchangeLastRecordingPath("/rec/part1.mkv");

	const auto change = [&](const char *next) {
		calldata params;
		calldata_init(&params);
		calldata_set_string(&params, "next_file", next);
		calldata_set_ptr(&params, "output", output.Get());
		// The path is checked right after this call, so the handler must have taken the new one by
		// the time it returns.
		signal_handler_signal(vuk_output_get_signal_handler(output), "file_changed", &params);
		calldata_free(&params);
	};
	change("/rec/part2.mkv");
	EXPECT_EQ(handler.LastRecordingPath(), "/rec/part2.mkv");
	change("/rec/part3.mkv");
	EXPECT_EQ(handler.LastRecordingPath(), "/rec/part3.mkv");
	// The local output is released at the end of this test while the window's handler lives on, so
	// the connection is dropped while the output still exists.
	handler.recordFileChanged.Disconnect();
}

TEST_F(OutputHandlerBase, TheStreamOutputIsMadeOnceForEachType)
{
	Open("");
	BasicOutputHandler &handler = *window->outputHandler;
	ASSERT_TRUE(handler.EnsureStreamOutput("ffmpeg_muxer", "first"));
	vuk_output *first = handler.streamOutput;
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(vuk_output_get_name(first), "first");
	EXPECT_EQ(handler.outputType, "ffmpeg_muxer");
	// A weak reference does not keep the output alive, so it can show later whether the handler
	// let go of it.
	vuk_weak_output *firstWeak = vuk_output_get_weak_output(first);

	// The type matches, so the new name is ignored and the output stays "first".
	ASSERT_TRUE(handler.EnsureStreamOutput("ffmpeg_muxer", "second"));
	EXPECT_EQ(handler.streamOutput.Get(), first) << "the same type keeps its output";
	EXPECT_STREQ(vuk_output_get_name(handler.streamOutput), "first");

	ASSERT_TRUE(handler.EnsureStreamOutput("mp4_output", "third"));
	EXPECT_STREQ(vuk_output_get_name(handler.streamOutput), "third");
	EXPECT_EQ(handler.outputType, "mp4_output");
	// Gives null once the last strong reference is gone. The holder would give back a reference if
	// there were one.
	VUKOutputAutoRelease replaced(vuk_weak_output_get_output(firstWeak));
	EXPECT_EQ(replaced.Get(), nullptr) << "the replaced output is released";
	vuk_weak_output_release(firstWeak);
}

TEST_F(OutputHandlerBase, AStreamOutputLostToAFailedCreationIsMadeAgain)
{
	Open("");
	BasicOutputHandler &handler = *window->outputHandler;
	ASSERT_TRUE(handler.EnsureStreamOutput("ffmpeg_muxer", "stream"));
	// What a failed creation leaves: the connections dropped, no output, the old type remembered.
	for (VUKSignal *connection :
	     {&handler.streamDelayStarting, &handler.streamStopping, &handler.startStreaming, &handler.stopStreaming})
		connection->Disconnect();
	// Drops the output but leaves outputType at "ffmpeg_muxer".
	handler.streamOutput = VUKOutputAutoRelease();

	// Asks for the remembered type again: a handler comparing types alone would report success
	// with no output.
	ASSERT_TRUE(handler.EnsureStreamOutput("ffmpeg_muxer", "stream"));
	ASSERT_NE(handler.streamOutput.Get(), nullptr);
	EXPECT_STREQ(vuk_output_get_name(handler.streamOutput), "stream");
}

TEST_F(OutputHandlerWithoutCore, AStreamOutputTheCoreCannotMakeIsLoggedAndNotKept)
{
	ASSERT_FALSE(vuk_initialized());
	StubOutputHandler handler(window.get());
	// Made after the handler, so the exact list below holds just the warnings logged from here on.
	log_capture log;
	EXPECT_FALSE(handler.EnsureStreamOutput("rtmp_output", "simple_stream"));
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"Creation of stream output type 'rtmp_output' failed!"});
	EXPECT_EQ(handler.streamOutput.Get(), nullptr);
	// The failed type is not remembered, so it cannot pass for an output that exists.
	EXPECT_EQ(handler.outputType, "");
}
