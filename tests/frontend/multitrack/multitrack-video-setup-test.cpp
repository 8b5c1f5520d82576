// The stream preparation's multitrack step through the output handler: none without a multitrack
// output, the multitrack stream from the profile's own configuration, and the error box.
#include "multitrack-fixture.hpp"

#include "libvuk/vuk-output.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace {

// Calls SetupMultitrackVideo on a stub output handler built over a started window. SetUp registers
// the output, encoder and service types first, because Open goes on to load a service and build
// the handler. Open's two flags choose whether multitrack is enabled in the profile and whether
// the profile carries its own configuration. RunSetup then waits for the continuation and the
// returned future, and hands back the answer.
class MultitrackSetup : public MultitrackTest {
      protected:
	void SetUp() override
	{
		MultitrackTest::SetUp();
		RegisterTestStreamOutput();
		RegisterIdleEncoderType("test_h264", VUK_ENCODER_VIDEO, "h264");
		RegisterIdleEncoderType("test_aac", VUK_ENCODER_AUDIO, "aac");
		LoadModule("rtmp-services");
	}
	void TearDown() override
	{
		// The handler was built on the window's raw pointer, so it goes before the base fixture is
		// taken down.
		handler.reset();
		MultitrackTest::TearDown();
	}

	void Open(bool multitrack, bool withOverride)
	{
		OpenWindow(multitrack ? "[Stream1]\nEnableMultitrackVideo=true\n" : "");
		// The service file has to be in place before InitService runs below.
		WriteFile(studio_config / "basic/profiles/Test/service.json",
			  R"({"type":"rtmp_custom","settings":{"server":"rtmp://user/app","key":"user-key"}})");
		ASSERT_TRUE(window->InitService());
		if (withOverride) {
			config_set_bool(window->Config(), "Stream1", "MultitrackVideoConfigOverrideEnabled", true);
			// The stored value is a JSON object with the configuration in its text field; the
			// library does the quoting.
			config_set_string(window->Config(), "Stream1", "MultitrackVideoConfigOverride",
					  nlohmann::json{{"text", own_multitrack_config}}.dump().c_str());
		}
		handler = std::make_unique<StubOutputHandler>(window.get());
	}

	// Waits for the continuation; its answer.
	std::optional<bool> RunSetup()
	{
		bool called = false;
		std::optional<bool> answer;
		// The continuation writes to this function's locals by reference, so both waits below come
		// before the return.
		future = handler->SetupMultitrackVideo(window->GetService(), "test_aac", 0, std::nullopt,
						       [&](std::optional<bool> value) {
							       called = true;
							       answer = value;
						       });
		EXPECT_TRUE(WaitWithEvents([&] { return called; }));
		// A zero-length wait_for merely polls the future, which leaves the thread free to run
		// queued events between checks.
		EXPECT_TRUE(WaitWithEvents(
			[&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
		return answer;
	}

	std::unique_ptr<StubOutputHandler> handler;
	std::shared_future<void> future;
};

TEST_F(MultitrackSetup, WithoutAMultitrackOutputAnswersAtOnceForANormalStream)
{
	Open(false, false);
	ASSERT_EQ(handler->multitrackVideo, nullptr);
	bool called = false;
	// Starts as true so that the empty answer expected below must have been written by the
	// continuation.
	std::optional<bool> answer = true;
	future = handler->SetupMultitrackVideo(window->GetService(), "test_aac", 0, std::nullopt,
					       [&](std::optional<bool> value) {
						       called = true;
						       answer = value;
					       });
	// No wait comes first: the continuation has to run before the call returns.
	EXPECT_TRUE(called);
	// This tests whether the optional holds a value, so an answer of false would fail here too.
	EXPECT_FALSE(answer);
	EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(MultitrackSetup, PreparesTheStreamFromTheProfilesOwnConfiguration)
{
	Open(true, true);
	ASSERT_NE(handler->multitrackVideo, nullptr);
	EXPECT_EQ(RunSetup(), std::optional<bool>(true));
	EXPECT_TRUE(handler->multitrackVideoActive);
	VUKOutput streamOutput = handler->StreamingOutput();
	ASSERT_NE(streamOutput.Get(), nullptr);
	EXPECT_STREQ(vuk_output_get_name(streamOutput), "rtmp multitrack video");
}

TEST_F(MultitrackSetup, ShowsTheErrorAndStartsNoStream)
{
	// Multitrack is enabled but the profile has no configuration of its own, which leads to the
	// missing URL error.
	Open(true, false);
	dialogs->answers.push_back(QMessageBox::Ok);
	EXPECT_EQ(RunSetup(), std::optional<bool>(false));
	EXPECT_FALSE(handler->multitrackVideoActive);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Failed to start streaming");
	EXPECT_EQ(dialogs->boxes[0].text, "No configuration URL available for the current service");
}

} // namespace
