// Services: creation, neutral answers for slots a type lacks, the output's use of them and their
// destroy, deferred while an output still sends through the service.
#include "libvuk/vuk-output-test-support.hpp"

namespace {

using service_test = output_test;

TEST_F(service_test, RefusesAnUnknownIdAndNamesAnUnnamedPublicService)
{
	EXPECT_EQ(vuk_service_create("no_service", "x", nullptr, nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_ERROR, "Service 'no_service' not found"));

	// The next generated name takes its number from this counter, zero-padded to four digits, so
	// setting it to 7 makes the name below predictable: "__unnamed0007".
	vuk->data.unnamed_index = 7;
	vuk_service *unnamed = make_service(nullptr);
	EXPECT_STREQ(vuk_service_get_name(unnamed), "__unnamed0007");
	// A private service keeps its null name and gets no generated one. The test holds this
	// reference itself and drops it at the end.
	vuk_service *hidden = vuk_service_create_private("fake_service", nullptr, nullptr);
	EXPECT_EQ(vuk_service_get_name(hidden), nullptr);
	EXPECT_STREQ(vuk_service_get_type(unnamed), vuk_service_get_id(unnamed));
	EXPECT_STREQ(vuk_service_get_id(unnamed), "fake_service");
	vuk_service_release(hidden);
}

TEST_F(service_test, GivesNeutralAnswersForSlotsTheTypeLacks)
{
	vuk_service *service = make_service();
	EXPECT_TRUE(vuk_service_can_try_to_connect(service));
	EXPECT_EQ(vuk_service_get_supported_video_codecs(service), nullptr);
	EXPECT_EQ(vuk_service_get_preferred_output_type(service), nullptr);
	// The value starts away from zero, so the 0 checked below can only have been written by the
	// call.
	int fps = 5;
	vuk_service_get_max_fps(service, &fps);
	EXPECT_EQ(fps, 0);
	// Address 1 is never read through. It is merely non-null, so the test can see that the call
	// overwrites both out parameters even when there is nothing to return.
	vuk_service_resolution *resolutions = reinterpret_cast<vuk_service_resolution *>(1);
	size_t count = 3;
	vuk_service_get_supported_resolutions(service, &resolutions, &count);
	EXPECT_EQ(resolutions, nullptr);
	EXPECT_EQ(count, 0u);
	EXPECT_STREQ(vuk_service_get_protocol(service), "MOQ");
}

TEST_F(service_test, SetsBothBitratesToZeroForANullService)
{
	int video = 2500, audio = 160;
	vuk_service_get_max_bitrate(nullptr, &video, &audio);
	EXPECT_EQ(video, 0);
	EXPECT_EQ(audio, 0);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_service_get_max_bitrate: Null 'service' parameter"));
}

TEST_F(service_test, NullParametersAreLoggedUnderTheirExportNames)
{
	// Two of the logged names differ from the function called here: vuk_service_can_try_to_connect
	// reports as vuk_service_can_connect, and vuk_service_get_connect_info as
	// vuk_service_get_info. The messages must keep those spellings.
	EXPECT_EQ(vuk_service_get_supported_video_codecs(nullptr), nullptr);
	EXPECT_FALSE(vuk_service_can_try_to_connect(nullptr));
	EXPECT_EQ(vuk_service_get_connect_info(nullptr, 0), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_service_get_supported_video_codecs: Null 'service' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_service_can_connect: Null 'service' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_service_get_info: Null 'service' parameter"));
}

TEST_F(service_test, WarnsWhenActivatedWithoutAnOutput)
{
	vuk_service *service = make_service();
	vuk_service_activate(service);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_service_activate: service 'relay' is not assigned to an output"));
	EXPECT_FALSE(service->active);
}

TEST_F(service_test, ReleasedWhileStreamingWorksUntilTheStopAndIsThenDestroyed)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQ");
	// Capture begins inside the start call, which is why the output can be asserted active
	// directly after vuk_output_start.
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	vuk_output *output = make_output(type);
	vuk_output_set_video_encoder(output, video_encoder());
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	// Created directly, because the test gives up its own reference in the middle of the stream.
	vuk_service *service = vuk_service_create("fake_service", "relay", nullptr, nullptr);
	vuk_output_set_service(output, service);
	ASSERT_TRUE(vuk_output_start(output));
	ASSERT_TRUE(vuk_output_active(output));

	// The release takes the service out of the lookup by name at once, but the output still points
	// to it and its name stays readable until the stop.
	vuk_service_release(service);
	EXPECT_EQ(vuk_get_service_by_name("relay"), nullptr);
	EXPECT_EQ(vuk_output_get_service(output), service);
	EXPECT_STREQ(vuk_service_get_name(service), "relay");

	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(vuk_output_get_service(output), nullptr);
	// The release came before the stop, yet "destroy" is recorded last, after "deactivate". The
	// type's data must outlive its last use by the output.
	EXPECT_EQ(service_type.calls,
		  (std::vector<std::string>{"create relay", "initialize", "activate", "deactivate", "destroy"}));
}

TEST_F(service_test, ReassigningAnOutputLetsItsOldServiceGoWithoutTakingTheNewOne)
{
	vuk_test::fake_output_type &type =
		output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQ");
	vuk_output *output = make_output(type);
	vuk_service *old_service = vuk_service_create("fake_service", "old", nullptr, nullptr);
	vuk_service *new_service = make_service("new");
	vuk_output_set_service(output, old_service);
	vuk_output_set_service(output, new_service);
	// Reassigning has to clear the old service's back pointer. Otherwise the release below could
	// detach the output from the service that has just replaced it.
	EXPECT_EQ(old_service->output, nullptr);
	vuk_service_release(old_service);
	EXPECT_EQ(vuk_output_get_service(output), new_service);
	EXPECT_EQ(new_service->output, output);
}

TEST_F(service_test, MovesAServiceFromOneOutputToAnother)
{
	vuk_test::fake_output_type &type =
		output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQ");
	vuk_output *first = make_output(type, "first");
	vuk_output *second = make_output(type, "second");
	vuk_service *service = make_service();
	// Output and service point to each other, so the second assignment has three pointers to
	// settle: the first output's becomes null, and the second output's and the service's refer to
	// each other.
	vuk_output_set_service(first, service);
	vuk_output_set_service(second, service);
	EXPECT_EQ(vuk_output_get_service(first), nullptr);
	EXPECT_EQ(vuk_output_get_service(second), service);
	EXPECT_EQ(service->output, second);
}

TEST_F(service_test, AFailingInitializeStopsTheStart)
{
	vuk_test::fake_output_type &type =
		output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQ");
	vuk_output *output = make_output(type);
	// With no service assigned the start already fails, and the logged message shows that it asked
	// the null service whether it can connect.
	EXPECT_FALSE(vuk_output_start(output));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_service_can_connect: Null 'service' parameter"));
	service_type.initialize_fails = true;
	// Now a service is present and the only thing in the way is its failing initialize. Neither
	// refused start may emit a signal.
	vuk_output_set_service(output, make_service());
	EXPECT_FALSE(vuk_output_start(output));
	EXPECT_TRUE(signals().empty());
}

} // namespace
