// The advanced output tests' encoder types, service and helpers.
#include "settings-output-adv-fixture.hpp"

#include "libvuk/vuk.h"

#include <initializer_list>
#include <vector>

namespace {

// A pointer to one of these rows travels as type_data, so the callbacks, which capture nothing,
// can tell which type they serve.
struct TestEncoderType {
	const char *id;
	const char *name;
	vuk_encoder_type kind;
	const char *codec;
	uint32_t caps;
	int defaultBitrate;
	std::vector<int> bitrates; // audio types offer these as a list
};

// The rows need static storage, because a registered type holds a pointer to its row and the
// callbacks read it later. Video rows leave the bitrate list empty, since their property is a
// number field.
const TestEncoderType encoderTypes[] = {
	{"test_h264", "Test H.264", VUK_ENCODER_VIDEO, "h264", 0, 2500, {}},
	{"test_hevc", "Test HEVC", VUK_ENCODER_VIDEO, "hevc", 0, 4000, {}},
	{"test_old", "Test Old", VUK_ENCODER_VIDEO, "h264", VUK_ENCODER_CAP_DEPRECATED, 1000, {}},
	{"test_internal", "Test Internal", VUK_ENCODER_VIDEO, "h264", VUK_ENCODER_CAP_INTERNAL, 1000, {}},
	{"ffmpeg_aac",
	 "Test AAC",
	 VUK_ENCODER_AUDIO,
	 "aac",
	 0,
	 160,
	 {32, 64, 96, 128, 160, 192, 256, 320, 384, 448, 512}},
	{"test_aac_low", "Test AAC Low", VUK_ENCODER_AUDIO, "aac", 0, 128, {64, 128, 192}},
	{"test_aac_odd", "Test AAC Odd", VUK_ENCODER_AUDIO, "aac", 0, 48, {48, 80}},
	{"ffmpeg_opus", "Test Opus", VUK_ENCODER_AUDIO, "opus", 0, 128, {64, 128}},
	{"test_mp3", "Test MP3", VUK_ENCODER_AUDIO, "mp3", 0, 128, {128}},
};

const TestEncoderType &TypeOf(void *typeData)
{
	return *static_cast<const TestEncoderType *>(typeData);
}

void RegisterTestEncoder(const TestEncoderType &type)
{
	vuk_encoder_info info = {};
	info.id = type.id;
	info.type = type.kind;
	info.codec = type.codec;
	info.caps = type.caps;
	// type_data is not a pointer to const, hence the cast. TypeOf() puts the const back, so the
	// callbacks only read the row.
	info.type_data = const_cast<TestEncoderType *>(&type);
	info.get_name = [](void *typeData) { return TypeOf(typeData).name; };
	// The encoder itself serves as the instance data. Nothing is allocated, so destroy has nothing
	// to free.
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	// Reports success without a packet, so an encoder of this type could run but would yield no
	// output.
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *received) {
		*received = false;
		return true;
	};
	info.get_frame_size = [](void *) -> size_t { return 1024; };
	// These are defaults, not set values, so a settings file saved without a change by the user
	// does not contain them.
	info.get_defaults2 = [](vuk_data *settings, void *typeData) {
		vuk_data_set_default_int(settings, "bitrate", TypeOf(typeData).defaultBitrate);
		vuk_data_set_default_string(settings, "rate_control", "CBR");
	};
	info.get_properties2 = [](void *, void *typeData) {
		const TestEncoderType &own = TypeOf(typeData);
		vuk_properties *props = vuk_properties_create();
		// Video types take a bitrate from 0 to 100000, while audio types go on to offer just the
		// values in their row.
		if (own.kind == VUK_ENCODER_VIDEO) {
			vuk_properties_add_int(props, "bitrate", "Bitrate", 0, 100000, 50);
			return props;
		}
		vuk_property *list =
			vuk_properties_add_list(props, "bitrate", "Bitrate", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
		for (const int bitrate : own.bitrates)
			vuk_property_list_add_int(list, std::to_string(bitrate).c_str(), bitrate);
		return props;
	};
	vuk_register_encoder(&info);
}

void RegisterProtocolService()
{
	vuk_service_info info = {};
	info.id = "protocol_service";
	info.get_name = [](void *) { return "Protocol"; };
	// The settings object doubles as the service's data, which lets get_protocol look the protocol
	// up on each call.
	info.create = [](vuk_data *settings, vuk_service *) -> void * { return settings; };
	info.destroy = [](void *) {};
	info.get_protocol = [](void *data) { return vuk_data_get_string(static_cast<vuk_data *>(data), "protocol"); };
	vuk_register_service(&info);
}

} // namespace

void AdvancedOutputPage::RegisterEncoderTypes()
{
	for (const TestEncoderType &type : encoderTypes)
		RegisterTestEncoder(type);
}

void AdvancedOutputPage::SetUp()
{
	// The tests write their own AdvOut keys after this set-up and before OpenDialog(), so they can
	// override what is stored here.
	SettingsTest::SetUp();
	RegisterProtocolService();
	config_set_string(Profile(), "Output", "Mode", "Advanced");
	// The window's defaults name encoder types these tests do not have.
	config_set_string(Profile(), "AdvOut", "Encoder", "test_h264");
	config_set_string(Profile(), "AdvOut", "AudioEncoder", "ffmpeg_aac");
	config_set_string(Profile(), "AdvOut", "RecAudioEncoder", "ffmpeg_aac");
}

void AdvancedOutputPage::UseServiceWithProtocol(const char *protocol)
{
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "protocol", protocol);
	vuk_service *service = vuk_service_create("protocol_service", "default_service", settings, nullptr);
	window->service = service;
	// Drops the reference gained on creation. This has to follow the assignment, or the service
	// could be gone before the window has it.
	vuk_service_release(service);
}

void AdvancedOutputPage::SelectData(QComboBox *box, const QString &data)
{
	const int index = box->findData(data);
	// findData() gives -1 for missing data, which would silently clear the box. The assertion
	// leaves this helper but not the calling test, which runs on with the failure recorded.
	ASSERT_GE(index, 0) << data.toStdString();
	box->setCurrentIndex(index);
	Deliver();
}

const char *AdvancedOutputPage::Saved(const char *key) const
{
	// A key that has just a default gives null, which EXPECT_STREQ does not take as equal to a
	// text. Expecting a value thus also checks that the key was set.
	return config_has_user_value(Profile(), "AdvOut", key) ? config_get_string(Profile(), "AdvOut", key) : nullptr;
}

std::string AdvancedOutputPage::ProfileFolderFile(const char *name) const
{
	return ReadFile(studio_config / "basic/profiles/Test" / name);
}
