// The MoQ service's callbacks as the core calls them: its settings, connect info, codec lists and
// the encoder settings it adjusts.
#include "fake-moq-entries.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/vuk-service.h"

#include <gtest/gtest.h>

namespace {

// Drives the service through the core's public calls and checks what each one answers. Each test
// builds a service from a server and a key with create(), which stores it in the fixture, and
// TearDown releases the one still held before the core goes down. The module is loaded once the
// base fixture's SetUp has run, so the "moq_service" type is looked up in a running core.
class moq_service_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		ASSERT_TRUE(vuk_module_load());
	}
	void TearDown() override
	{
		vuk_service_release(service);
		core_test::TearDown();
	}

	// A null argument leaves its setting out altogether, which is not the same as storing an empty
	// text. The new service overwrites the pointer, so one from an earlier call has to be released
	// first.
	void create(const char *server, const char *key)
	{
		vuk_data *settings = vuk_data_create();
		if (server)
			vuk_data_set_string(settings, "server", server);
		if (key)
			vuk_data_set_string(settings, "key", key);
		service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		ASSERT_NE(service, nullptr);
	}

	// Copies a null-terminated array of names into strings that compare by content; a null array
	// gives an empty list.
	static std::vector<std::string> list(const char **names)
	{
		std::vector<std::string> out;
		for (; names && *names; names++)
			out.emplace_back(*names);
		return out;
	}

	// As a fixture member it is built before SetUp loads the module and outlives TearDown.
	moq_module_test::FakeMoq fake;
	vuk_service *service = nullptr;
};

TEST_F(moq_service_test, AnswersFromItsSettings)
{
	struct ServiceCase {
		const char *server;
		const char *key;
		const char *url;
		bool can_connect;
	};
	// The server alone decides whether a connect may be tried: without it the URL is "" and the
	// answer is false, while a missing key gives an empty text at index 2 and still true.
	const ServiceCase cases[] = {
		{"https://127.0.0.1:4443", "vuk/live", "https://127.0.0.1:4443", true},
		{nullptr, "vuk/live", "", false},
		{"http://127.0.0.1:4443", nullptr, "http://127.0.0.1:4443", true},
	};
	for (const ServiceCase &c : cases) {
		create(c.server, c.key);
		EXPECT_STREQ(vuk_service_get_display_name("moq_service"), "MoQ (Debug)");
		EXPECT_STREQ(vuk_service_get_protocol(service), "MoQ");
		EXPECT_STREQ(vuk_service_get_preferred_output_type(service), "moq_output");
		EXPECT_STREQ(vuk_service_get_connect_info(service, 0), c.url);
		EXPECT_STREQ(vuk_service_get_connect_info(service, 2), c.key ? c.key : "");
		// Only indexes 0 and 2 carry a text here; 1 and 3 must give null, not an empty string.
		EXPECT_EQ(vuk_service_get_connect_info(service, 1), nullptr);
		EXPECT_EQ(vuk_service_get_connect_info(service, 3), nullptr);
		EXPECT_EQ(vuk_service_can_try_to_connect(service), c.can_connect);
		EXPECT_EQ(list(vuk_service_get_supported_video_codecs(service)),
			  (std::vector<std::string>{"h264", "hevc", "av1"}));
		EXPECT_EQ(list(vuk_service_get_supported_audio_codecs(service)),
			  (std::vector<std::string>{"aac", "opus"}));
		vuk_service_release(service);
		// Cleared so that TearDown does not release the last case's service a second time.
		service = nullptr;
	}
}

TEST_F(moq_service_test, AnUpdateReplacesBothTexts)
{
	create("http://127.0.0.1:4443", "vuk/one");
	vuk_data *settings = vuk_data_create();
	// An empty server must replace the old address rather than be ignored, which also turns the
	// can-connect answer to false.
	vuk_data_set_string(settings, "server", "");
	vuk_data_set_string(settings, "key", "vuk/two");
	vuk_service_update(service, settings);
	vuk_data_release(settings);
	EXPECT_STREQ(vuk_service_get_connect_info(service, 0), "");
	EXPECT_STREQ(vuk_service_get_connect_info(service, 2), "vuk/two");
	EXPECT_FALSE(vuk_service_can_try_to_connect(service));
}

TEST_F(moq_service_test, ListsItsTwoTextsAndSaysAnHttpAddressIsNotAuthenticated)
{
	create("http://127.0.0.1:4443", "vuk/one");
	vuk_properties *properties = vuk_service_properties(service);
	ASSERT_NE(properties, nullptr);
	vuk_property *server = vuk_properties_get(properties, "server");
	vuk_property *key = vuk_properties_get(properties, "key");
	ASSERT_NE(server, nullptr);
	ASSERT_NE(key, nullptr);
	EXPECT_STREQ(vuk_property_description(server), "URL");
	EXPECT_STREQ(vuk_property_description(key), "Path");
	vuk_property *note = vuk_properties_get(properties, "http_note");
	ASSERT_NE(note, nullptr);
	EXPECT_EQ(vuk_property_get_type(note), VUK_PROPERTY_TEXT);
	EXPECT_NE(std::string(vuk_property_description(note)).find("not authenticated"), std::string::npos);
	// The list belongs to the caller, and the property pointers taken from it end with it.
	vuk_properties_destroy(properties);
}

TEST_F(moq_service_test, TurnsOffBFramesAndRepeatsHeaders)
{
	create("http://127.0.0.1:4443", "vuk/one");
	struct EncoderCase {
		bool video;
		bool audio;
	};
	// Either settings object may be null, so each kind is also passed alone.
	const EncoderCase cases[] = {{true, true}, {true, false}, {false, true}};
	for (const EncoderCase &c : cases) {
		vuk_data *video = c.video ? vuk_data_create() : nullptr;
		vuk_data *audio = c.audio ? vuk_data_create() : nullptr;
		if (video)
			vuk_data_set_int(video, "bitrate", 6000);
		vuk_service_apply_encoder_settings(service, video, audio);
		if (video) {
			EXPECT_EQ(vuk_data_get_int(video, "bf"), 0);
			// A zero by itself would not prove that the service wrote it; the user value does.
			EXPECT_TRUE(vuk_data_has_user_value(video, "bf"));
			EXPECT_TRUE(vuk_data_get_bool(video, "repeat_headers"));
			// The bitrate set before the call has to survive the adjustment.
			EXPECT_EQ(vuk_data_get_int(video, "bitrate"), 6000);
			vuk_data_release(video);
		}
		if (audio) {
			EXPECT_TRUE(vuk_data_has_user_value(audio, "bf"));
			// Repeated headers are asked of the video encoder only, though "bf" is written to
			// both.
			EXPECT_FALSE(vuk_data_has_user_value(audio, "repeat_headers"));
			vuk_data_release(audio);
		}
	}
}

} // namespace
