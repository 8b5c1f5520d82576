// The wizard's finish on a window started in full: the settings it applies take effect at once, so
// a recording made right after it uses them.
#include "frontend/outputs/outputs-fixture.hpp"
#include "wizards/auto-config.hpp"

#include "libvuk/vuk.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class AutoConfigFinish : public OutputsTest {};

struct VideoSize {
	int width = 0;
	int height = 0;
	bool operator==(const VideoSize &) const = default;
};

// The size of the file's video stream, zero when it has none that libavformat reads.
VideoSize RecordedVideoSize(const std::string &path)
{
	VideoSize size;
	AVFormatContext *context = nullptr;
	if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
		return size;
	if (avformat_find_stream_info(context, nullptr) >= 0)
		for (unsigned i = 0; i < context->nb_streams; i++)
			if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
				size = {context->streams[i]->codecpar->width, context->streams[i]->codecpar->height};
	avformat_close_input(&context);
	return size;
}

} // namespace

TEST_F(AutoConfigFinish, ARecordingStartsRightAfterApplySettings)
{
	Open("RecFormat2=mkv\nRecQuality=Stream\n", "[Video]\nBaseCX=640\nBaseCY=360\nOutputCX=640\nOutputCY=360\n");
	{
		AutoConfig wizard(window.get(), window.get());
		wizard.wizardUse = AutoConfig::WizardUse::Recording;
		// Recordings get encoders of their own, where the window's outputs share the stream's.
		wizard.recordQuality = AutoConfig::RecordQuality::Small;
		wizard.recordEncoderKind = AutoConfig::EncoderKind::X264;
		wizard.baseCX = 320;
		wizard.baseCY = 180;
		wizard.outputCX = 160;
		wizard.outputCY = 90;
		wizard.fpsNum = 30;
		wizard.done(QDialog::Accepted);
	}

	QSignalSpy started(window.get(), &VUKBasic::RecordingStarted);
	QSignalSpy stopped(window.get(), &VUKBasic::RecordingStopped);
	window->StartRecording();
	ASSERT_TRUE(WaitFor([&] { return started.count() == 1; })) << "the outputs were made anew for the settings";
	// The muxer holds the first packets of a still picture in its buffer: the file is read once
	// it is closed, after some frames went out.
	ASSERT_TRUE(WaitFor([&] {
		vuk_output *output = vuk_get_output_by_name("simple_file_output");
		const int frames = output ? vuk_output_get_total_frames(output) : 0;
		vuk_output_release(output);
		return frames > 30;
	}));
	window->StopRecording();
	ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1 && !window->RecordingActive(); }));
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_EQ(RecordedVideoSize(RecordedFile().string()), (VideoSize{160, 90}));
}
