// The virtual camera inside the program's own process ("vuk32.exe" in its path) follows the
// queue's size; the test runs itself again under that name to be such a host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "fake-downstream.hpp"
#include "support/child-process.hpp"
#include "support/video-queue-writer.hpp"
#include "support/wait-until.hpp"
#include "vcam-module.hpp"
#include "video-format.h"

namespace {

using vuk_test::VideoQueueWriter;

constexpr uint64_t host_interval = 333333;
constexpr const char *as_program_variable = "VCAM_TEST_AS_PROGRAM";

// The test program under the program's name, in a folder of its own beside it.
std::filesystem::path program_named_host()
{
	const auto self = std::filesystem::canonical("/proc/self/exe");
	const auto folder = self.parent_path() / ("vcam-host-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	const auto host = folder / "vuk32.exe";
	std::error_code linked;
	std::filesystem::create_hard_link(self, host, linked);
	if (linked)
		std::filesystem::copy_file(self, host, std::filesystem::copy_options::overwrite_existing);
	return host;
}

void follow_the_queue_as_the_program()
{
	auto first = std::make_unique<VideoQueueWriter>(64, 32, host_interval);
	first->set_state(VIDEO_QUEUE_READY);
	vcam_test::VCamModule &module = vcam_test::VCamModule::shipped();
	IBaseFilter *filter = module.create_filter();
	IPin *pin = nullptr;
	ASSERT_EQ(filter->FindPin(L"Output Pin", &pin), S_OK);
	auto *downstream = new vcam_test::FakeDownstream;
	ASSERT_EQ(pin->Connect(downstream, nullptr), S_OK);
	ASSERT_EQ(filter->Pause(), S_OK);
	const std::vector<uint8_t> small(64 * 32 * 3 / 2, 40);
	ASSERT_TRUE(vuk_test::wait_until([&] {
		first->write_frame(small);
		for (const auto &sample : downstream->samples())
			if (sample.data == small)
				return true;
		return false;
	}));

	first->set_state(VIDEO_QUEUE_STOPPING);
	first.reset();
	VideoQueueWriter second(128, 64, host_interval);
	second.set_state(VIDEO_QUEUE_READY);
	const std::vector<uint8_t> large(128 * 64 * 3 / 2, 200);
	// The pin switches to the queue's size; the first sample at it carries the new type, and
	// frames then go out as they are.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		second.write_frame(large);
		for (const auto &sample : downstream->samples())
			if (sample.data == large)
				return true;
		return false;
	}));
	bool announced = false;
	for (const auto &sample : downstream->samples()) {
		if (sample.new_format) {
			EXPECT_EQ(*sample.new_subtype, fourcc_guid(make_fourcc("NV12")));
			EXPECT_EQ(sample.new_format->bmiHeader.biWidth, 128);
			EXPECT_EQ(sample.new_format->bmiHeader.biHeight, 64);
			announced = true;
		}
	}
	EXPECT_TRUE(announced);
	EXPECT_EQ(downstream->own_allocator()->properties().cbBuffer, 128 * 64 * 3 / 2);

	filter->Stop();
	pin->Disconnect();
	pin->Release();
	filter->Release();
	downstream->Release();
}

TEST(VCamProgramHost, FollowsTheQueueSizeInsideTheProgram)
{
	if (std::getenv(as_program_variable)) {
		follow_the_queue_as_the_program();
		return;
	}
	const std::filesystem::path host = program_named_host();
	const vuk_test::child_result result = vuk_test::run_child([&] {
		setenv(as_program_variable, "1", 1);
		execl(host.c_str(), host.c_str(), "--gtest_filter=VCamProgramHost.*", static_cast<char *>(nullptr));
	});
	std::filesystem::remove_all(host.parent_path());
	EXPECT_EQ(result.exit_code, 0) << result.error_output;
}

} // namespace
