// The output type chosen to carry a stream: the service's preferred one, the fixed table per
// protocol, then the first registered type for the protocol, each with its warning.
#include "advanced-output-fixture.hpp"
#include "main-window/outputs/stream-output-type.hpp"

#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A service whose protocol and preferred output type are its settings "protocol" and "preferred".
void RegisterChoosingService()
{
	vuk_service_info info = {};
	info.id = "choosing_service";
	info.get_name = [](void *) { return "Choosing"; };
	info.create = [](vuk_data *settings, vuk_service *) -> void * { return settings; };
	info.destroy = [](void *) {};
	info.get_protocol = [](void *data) -> const char * {
		const char *protocol = vuk_data_get_string(static_cast<vuk_data *>(data), "protocol");
		return *protocol ? protocol : nullptr;
	};
	info.get_output_type = [](void *data) -> const char * {
		const char *preferred = vuk_data_get_string(static_cast<vuk_data *>(data), "preferred");
		return *preferred ? preferred : nullptr;
	};
	vuk_register_service(&info);
}

struct ChoiceCase {
	const char *protocol;
	const char *preferred;
	const char *expected; // null: none
	const char *warning;  // null: no warning
};

class StreamOutputChoice : public AdvancedOutputTest {
      protected:
	void SetUp() override
	{
		AdvancedOutputTest::SetUp();
		RegisterChoosingService();
		const uint32_t streaming = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
		RegisterIdleOutputType("rtmp_output", streaming, "RTMP;RTMPS");
		RegisterIdleOutputType("lower_rtmps_output", streaming, "rtmps");
		RegisterIdleOutputType("own_hls_output", streaming, "HLS");
		RegisterIdleOutputType("preferred_output", streaming, "RTMP");
		// Speaks a protocol but serves no service: never a stream's carrier.
		RegisterIdleOutputType("not_for_services", VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED, "RTMP");
	}

	// Copied: the type may be the service's own text, gone with the service.
	std::optional<std::string> Choose(const ChoiceCase &c)
	{
		VUKDataAutoRelease settings = vuk_data_create();
		vuk_data_set_string(settings, "protocol", c.protocol ? c.protocol : "");
		vuk_data_set_string(settings, "preferred", c.preferred ? c.preferred : "");
		VUKOwnedRef<vuk_service, vuk_service_release> service =
			vuk_service_create("choosing_service", "choosing", settings, nullptr);
		const char *type = GetStreamOutputType(service);
		return type ? std::optional<std::string>(type) : std::nullopt;
	}
};

} // namespace

TEST_F(StreamOutputChoice, FollowsThePreferenceThenTheTableThenTheRegisteredTypes)
{
	const ChoiceCase cases[] = {
		{"RTMP", nullptr, "rtmp_output", nullptr},
		{"RTMPS", nullptr, "rtmp_output", nullptr},
		{"RTMP", "preferred_output", "preferred_output", nullptr},
		{"RTMP", "not_for_services", "rtmp_output",
		 "The output 'not_for_services' is not registered, fallback to another one"},
		{"RTMP", "missing_output", "rtmp_output",
		 "The output 'missing_output' is not registered, fallback to another one"},
		// The table is exact: a lower-case protocol goes to the types registered for it.
		{"rtmps", nullptr, "lower_rtmps_output", nullptr},
		// "ffmpeg_hls_muxer" is not registered, so the table gives nothing for HLS.
		{"HLS", nullptr, "own_hls_output", nullptr},
		{nullptr, nullptr, nullptr, "The service 'choosing_service' has no protocol set"},
		{"WHIP", nullptr, nullptr, "The protocol 'WHIP' is not registered"},
	};
	for (const ChoiceCase &c : cases) {
		log->lines.clear();
		const std::optional<std::string> expected =
			c.expected ? std::optional<std::string>(c.expected) : std::nullopt;
		EXPECT_EQ(Choose(c), expected)
			<< (c.protocol ? c.protocol : "(none)") << " " << (c.preferred ? c.preferred : "");
		const std::vector<std::string> warnings = log->texts(LOG_WARNING);
		if (c.warning)
			EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
		else
			EXPECT_TRUE(warnings.empty()) << warnings.front();
	}
}
