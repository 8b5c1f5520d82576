// The fake output and service types that later tests build on: registered from a test, their
// instances come and go with the objects and answer from their settings.
#include "vuk-core-test-support.hpp"
#include "support/fake-output-type.hpp"
#include "support/fake-service-type.hpp"

namespace {

using TestFakesCore = core_test;

// Each test registers a fake type under an id, creates an object of that id through the ordinary
// create call, then calls the callbacks in the object's info directly with its context data. The
// callbacks record into the type struct declared first in the test, so that struct has to outlive
// the object. The call list is compared after the release, because the destroy entry is expected
// in it.
TEST_F(TestFakesCore, FakeOutputTypeLogsItsInstanceAndKeepsItsPackets)
{
	vuk_test::fake_output_type type;
	vuk_test::register_fake_output_type(type, "fake_output", VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	vuk_output *output = vuk_output_create("fake_output", "rec", nullptr, nullptr);
	ASSERT_NE(output, nullptr);
	uint8_t bytes[] = {7, 8};
	vuk_encoder_packet packet = {};
	packet.data = bytes;
	packet.size = sizeof(bytes);
	packet.pts = 42;
	output->info.encoded_packet(output->context.data, &packet);
	// A null packet is only counted: the packet and timestamp lists still hold one entry each
	// afterwards.
	output->info.encoded_packet(output->context.data, nullptr);
	EXPECT_EQ(type.packets, (std::vector<std::vector<uint8_t>>{{7, 8}}));
	EXPECT_EQ(type.packet_pts, (std::vector<int64_t>{42}));
	EXPECT_EQ(type.null_packets, 1u);
	vuk_output_release(output);
	EXPECT_EQ(type.calls, (std::vector<std::string>{"create rec", "destroy"}));
}

TEST_F(TestFakesCore, FakeServiceTypeAnswersItsProtocolAndConnectionDetails)
{
	vuk_test::fake_service_type type;
	vuk_test::register_fake_service_type(type, "fake_service", "MOQ");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "server", "http://127.0.0.1:4443");
	vuk_data_set_string(settings, "key", "room");
	vuk_service *service = vuk_service_create("fake_service", "relay", settings, nullptr);
	ASSERT_NE(service, nullptr);
	void *data = service->context.data;
	EXPECT_STREQ(service->info.get_protocol(data), "MOQ");
	EXPECT_STREQ(service->info.get_connect_info(data, 0), "http://127.0.0.1:4443");
	EXPECT_STREQ(service->info.get_connect_info(data, 2), "room");
	EXPECT_TRUE(service->info.initialize(data, nullptr));
	// The flag is read at call time, so the instance that has just initialized now refuses. The
	// failed attempt is logged as well, hence two initialize entries below.
	type.initialize_fails = true;
	EXPECT_FALSE(service->info.initialize(data, nullptr));
	vuk_service_release(service);
	vuk_data_release(settings);
	EXPECT_EQ(type.calls, (std::vector<std::string>{"create relay", "initialize", "initialize", "destroy"}));
}

} // namespace
