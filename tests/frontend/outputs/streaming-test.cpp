// Streaming in the simple mode to a stream output made by the test: the set-up and start, the
// window's signals and state, the stop, and the reports of a failed start and of a stream's end.
#include "outputs-fixture.hpp"

#include "common/locale-string.hpp"
#include "main-window/frontend-api/output-flags.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A stream output type of the RTMP protocol that takes the encoded packets and counts them.
struct TestStreamType {
	// The info points back at this struct through type_data, so the struct has to stay alive as
	// long as an output of this type can be created or run.
	vuk_output_info info = {};
	// The start callback reads this at each start, so a test may set it after the type is
	// registered and still before it starts the stream.
	bool startFails = false;
	// Both counters are atomic because the callbacks may raise them on another thread while the
	// test polls them.
	std::atomic<int> starts{0};
	std::atomic<size_t> packets{0};
};

// One instance belongs to one output. It borrows both pointers and owns neither, so destroy
// deletes only the instance.
struct TestStream {
	TestStreamType *type;
	vuk_output *output;
};

// Fills in the callbacks and registers the type. The lambdas capture nothing, as they must convert
// to plain function pointers, so they reach the test's counters through the type data instead.
void register_test_stream_type(TestStreamType &type)
{
	vuk_output_info &info = type.info;
	info.id = "rtmp_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	info.protocols = "RTMP;RTMPS";
	info.type_data = &type;
	info.get_name = [](void *) { return "Test stream"; };
	// The type data given at registration comes back here, which ties each new output to the same
	// shared counters.
	info.create = [](vuk_data *, vuk_output *output) -> void * {
		return new TestStream{static_cast<TestStreamType *>(vuk_output_get_type_data(output)), output};
	};
	info.destroy = [](void *data) { delete static_cast<TestStream *>(data); };
	info.start = [](void *data) {
		auto *stream = static_cast<TestStream *>(data);
		// Counted before the failure check, so a refused start is counted too, and zero means that
		// the output was never asked to start.
		stream->type->starts++;
		if (stream->type->startFails)
			return false;
		// The encoders are initialised only if capture can begin, and capture begins only if both
		// steps succeed.
		if (vuk_output_can_begin_data_capture(stream->output, 0) &&
		    vuk_output_initialize_encoders(stream->output, 0))
			vuk_output_begin_data_capture(stream->output, 0);
		return true;
	};
	info.stop = [](void *data, uint64_t) { vuk_output_end_data_capture(static_cast<TestStream *>(data)->output); };
	info.encoded_packet = [](void *data, vuk_encoder_packet *packet) {
		// A null packet carries no data and is left out of the count.
		if (packet)
			static_cast<TestStream *>(data)->type->packets++;
	};
	vuk_register_output(&info);
}

class SimpleStreaming : public OutputsTest {
      protected:
	void SetUp() override
	{
		// The base set-up has to come first, because the type is registered with the core that it
		// prepares.
		OutputsTest::SetUp();
		register_test_stream_type(streamType);
	}

	// Outlives the core, which the fixture shuts down before its members go.
	TestStreamType streamType;
};

} // namespace

TEST_F(SimpleStreaming, StartsAndStopsTheServicesOutput)
{
	Open("StreamEncoder=x264\nVBitrate=1500\n");
	VUKDataAutoRelease server(vuk_data_create());
	vuk_data_set_string(server, "server", "rtmp://127.0.0.1/live");
	vuk_data_set_string(server, "key", "test-key");
	vuk_service_update(window->GetService(), server);
	// The spies are connected before the start, since a signal sent earlier than its spy would not
	// be counted.
	QSignalSpy preparing(window.get(), &VUKBasic::StreamingPreparing);
	QSignalSpy starting(window.get(), &VUKBasic::StreamingStarting);
	QSignalSpy started(window.get(), &VUKBasic::StreamingStarted);
	QSignalSpy ready(window.get(), &VUKBasic::BroadcastStreamReady);
	QSignalSpy stopped(window.get(), &VUKBasic::StreamingStopped);

	window->StartStreaming();
	// The start is reported asynchronously, so the test waits for the signal before it looks at
	// any state.
	ASSERT_TRUE(WaitFor([&] { return started.count() == 1; }));
	EXPECT_EQ(preparing.count(), 1);
	EXPECT_EQ(starting.count(), 1);
	EXPECT_FALSE(started.at(0).at(0).toBool()) << "no delay";
	EXPECT_TRUE(window->StreamingActive());
	EXPECT_TRUE(OutputFlags().streamingActive);
	EXPECT_EQ(window->outputHandler->outputType, "rtmp_output");
	vuk_output *stream = window->outputHandler->streamOutput;
	EXPECT_STREQ(vuk_output_get_name(stream), "simple_stream");
	EXPECT_EQ(vuk_output_get_service(stream), window->GetService());
	EXPECT_EQ(vuk_output_get_delay(stream), 0u);
	// Counted packets show that encoded data really reaches the output, which the started signal
	// alone does not prove.
	ASSERT_TRUE(WaitFor([&] { return streamType.packets > 10; }));

	window->StopStreaming();
	// Waits for the signal and the inactive state together, so the checks below do not depend on
	// which of them comes first.
	ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1 && !window->StreamingActive(); }));
	EXPECT_FALSE(stopped.at(0).at(0).toBool());
	EXPECT_FALSE(OutputFlags().streamingActive);
	ASSERT_EQ(ready.count(), 1);
	EXPECT_FALSE(ready.at(0).at(0).toBool());
	EXPECT_FALSE(window->broadcastActive);
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(SimpleStreaming, AFailedStartShowsTheGenericError)
{
	Open("");
	// Set after Open but before the start, which is when the callback reads it; the output then
	// returns false before it touches any encoder.
	streamType.startFails = true;
	QSignalSpy stopped(window.get(), &VUKBasic::StreamingStopped);
	window->StartStreaming();
	// Lets queued signals and calls run before the results are checked.
	QCoreApplication::processEvents();

	EXPECT_FALSE(window->StreamingActive());
	ASSERT_EQ(stopped.count(), 1);
	// An assertion rather than an expectation, because the lines below index the first box.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Output.StartStreamFailed"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Output.StartFailedGeneric"));
}

TEST_F(SimpleStreaming, StreamingWhileDisabledOutputsDoesNothing)
{
	Open("");
	window->EnableOutputs(false);
	QSignalSpy preparing(window.get(), &VUKBasic::StreamingPreparing);
	window->StartStreaming();
	QCoreApplication::processEvents();
	EXPECT_EQ(preparing.count(), 0);
	// Neither the window's preparing signal nor the output's start callback was reached, so the
	// request ended before any set-up.
	EXPECT_EQ(streamType.starts, 0);
	window->EnableOutputs(true);
}

TEST_F(SimpleStreaming, StopCodesChooseTheirMessages)
{
	Open("");
	// The window must be visible for the table, as a hidden one shows no box for a disconnect,
	// which the end of this test checks.
	window->show();
	struct ReportCase {
		int code;
		QString lastError;
		const char *title;
		QString text;
	};
	// The last error is added after a blank line for a failed connection and a general error, but
	// dropped for a bad path and an invalid stream. An encoder error picks a different text when
	// there is a last error and puts it into that text: "no gpu" replaces the placeholder.
	const ReportCase cases[] = {
		{VUK_OUTPUT_CONNECT_FAILED, "refused", "Output.ConnectFail.Title",
		 LocaleString("Output.ConnectFail.ConnectFailed") + "\n\nrefused"},
		{VUK_OUTPUT_BAD_PATH, "ignored", "Output.ConnectFail.Title",
		 LocaleString("Output.ConnectFail.BadPath")},
		{VUK_OUTPUT_INVALID_STREAM, "ignored", "Output.ConnectFail.Title",
		 LocaleString("Output.ConnectFail.InvalidStream")},
		{VUK_OUTPUT_DISCONNECTED, "", "Output.ConnectFail.Title",
		 LocaleString("Output.ConnectFail.Disconnected")},
		{VUK_OUTPUT_ERROR, "boom", "Output.ConnectFail.Title",
		 LocaleString("Output.ConnectFail.Error") + "\n\nboom"},
		{VUK_OUTPUT_ENCODE_ERROR, "", "Output.StreamEncodeError.Title",
		 LocaleString("Output.StreamEncodeError.Msg")},
		{VUK_OUTPUT_ENCODE_ERROR, "no gpu", "Output.StreamEncodeError.Title",
		 LocaleString("Output.StreamEncodeError.Msg.LastError").arg("no gpu")},
	};
	for (const ReportCase &c : cases) {
		// Cleared for each case, so that the size of one counts only the box of this code.
		dialogs->boxes.clear();
		window->StreamingStop(c.code, c.lastError);
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.code;
		EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information) << c.code;
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString(c.title)) << c.code;
		EXPECT_EQ(dialogs->boxes[0].text, c.text) << c.code;
	}

	window->hide();
	dialogs->boxes.clear();
	window->StreamingStop(VUK_OUTPUT_DISCONNECTED, "reset");
	EXPECT_TRUE(dialogs->boxes.empty()) << "a hidden window only notifies through the tray";
	window->StreamingStop(VUK_OUTPUT_ENCODE_ERROR, "");
	EXPECT_EQ(dialogs->boxes.size(), 1u) << "an encoder error shows even when hidden";
	dialogs->boxes.clear();
	// A successful end shows no box at all.
	window->StreamingStop(VUK_OUTPUT_SUCCESS, "");
	EXPECT_TRUE(dialogs->boxes.empty());
}
