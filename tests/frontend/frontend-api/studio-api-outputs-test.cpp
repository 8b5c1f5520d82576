// The output getters: the handler's stream, recording and replay-buffer outputs, the multitrack
// output in place of the stream while it holds one, each handed out with a reference of its own.
#include "frontend-api-fixture.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "vuk-frontend-api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OutputOfCall = VUKOwnedRef<vuk_output, vuk_output_release>;

// Registers a minimal output type, which lets the tests create real outputs that never stream or
// record.
void RegisterPlainOutputType()
{
	vuk_output_info info = {};
	info.id = "api_test_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;
	info.get_name = [](void *) { return "API test output"; };
	// The output pointer doubles as the instance data, so nothing is allocated and the destroy
	// callback has nothing to free.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *) { return false; };
	info.stop = [](void *, uint64_t) {};
	vuk_register_output(&info);
}

// The result carries a reference that the caller must release; the tests hand it straight to an
// owning wrapper.
vuk_output *MakeOutput(const char *name)
{
	return vuk_output_create("api_test_output", name, nullptr, nullptr);
}

class StudioApiOutputs : public FrontendApiTest<MainWindowCoreTest> {
      protected:
	void SetUp() override
	{
		FrontendApiTest::SetUp();
		// The type has to be known before a test creates an output by its id.
		RegisterPlainOutputType();
		OpenWindow();
	}
};

TEST_F(StudioApiOutputs, WithoutAHandlerEveryGetterAnswersNull)
{
	window->outputHandler.reset();
	EXPECT_EQ(vuk_frontend_get_streaming_output(), nullptr);
	EXPECT_EQ(vuk_frontend_get_recording_output(), nullptr);
	EXPECT_EQ(vuk_frontend_get_replay_buffer_output(), nullptr);
}

TEST_F(StudioApiOutputs, TheGettersLendTheHandlersOutputsWithTheirOwnReference)
{
	auto *handler = new StubOutputHandler(window.get());
	// The window owns the handler from here on, so the raw pointer is good only until the handler
	// is reset.
	window->outputHandler.reset(handler);
	EXPECT_EQ(vuk_frontend_get_streaming_output(), nullptr) << "no output made yet";

	handler->streamOutput = VUKOutputAutoRelease(MakeOutput("stream"));
	handler->fileOutput = VUKOutputAutoRelease(MakeOutput("recording"));
	handler->replayBuffer = VUKOutputAutoRelease(MakeOutput("replay"));
	// Each wrapper releases the reference its getter added, and none of them touches the handler's
	// own.
	const OutputOfCall stream(vuk_frontend_get_streaming_output());
	const OutputOfCall recording(vuk_frontend_get_recording_output());
	const OutputOfCall replay(vuk_frontend_get_replay_buffer_output());
	EXPECT_EQ(stream.Get(), handler->streamOutput.Get());
	EXPECT_EQ(recording.Get(), handler->fileOutput.Get());
	EXPECT_EQ(replay.Get(), handler->replayBuffer.Get());

	// The callers' references keep the outputs after the handler has gone.
	window->outputHandler.reset();
	EXPECT_STREQ(vuk_output_get_name(stream), "stream");
	EXPECT_STREQ(vuk_output_get_name(recording), "recording");
	EXPECT_STREQ(vuk_output_get_name(replay), "replay");
}

TEST_F(StudioApiOutputs, AMultitrackOutputThatHoldsAStreamIsTheStreamingOutput)
{
	auto *handler = new StubOutputHandler(window.get());
	window->outputHandler.reset(handler);
	handler->streamOutput = VUKOutputAutoRelease(MakeOutput("single"));
	// The multitrack object exists but holds no output yet, so the getter still has to fall back
	// to the plain stream.
	handler->multitrackVideo = std::make_unique<MultitrackVideoOutput>();
	{
		// The inner scope gives this reference back before the multitrack output takes over.
		const OutputOfCall stream(vuk_frontend_get_streaming_output());
		EXPECT_EQ(stream.Get(), handler->streamOutput.Get()) << "the multitrack output holds none yet";
	}

	// The holder is optional and must be created before an output can be put in it.
	handler->multitrackVideo->current.emplace();
	handler->multitrackVideo->current->output = OwnedOutput(MakeOutput("multitrack"));
	const OutputOfCall stream(vuk_frontend_get_streaming_output());
	ASSERT_NE(stream.Get(), nullptr);
	// The plain stream output is still set, so this shows that the multitrack one takes precedence
	// and does not merely fill a gap.
	EXPECT_STREQ(vuk_output_get_name(stream), "multitrack");
	handler->multitrackVideo->current.reset();
	EXPECT_STREQ(vuk_output_get_name(stream), "multitrack") << "the caller's reference keeps it";
}

} // namespace
