// Registering source, output, encoder and service types: the checks with their messages, the
// copies cut to the caller's size, versioned ids and the output protocols.
#include "libvuk/vuk-core-test-support.hpp"

#include <cstddef>
#include <cstring>
#include <functional>

namespace {

// Sum added up by free_type_data. As type_data_value is 1, it equals the number of frees, so a
// test can tell a refused record (freed at once) from a kept one.
int freed_type_data = 0;

const char *some_name(void *)
{
	return "name";
}

void *some_create(vuk_data *, vuk_source *)
{
	return nullptr;
}

void free_type_data(void *type_data)
{
	freed_type_data += *static_cast<int *>(type_data);
}

// Static storage matters: a registered record still points here when vuk_shutdown frees its type
// data, after the test's own record may be gone. Keep the value at 1, as the tests compare the sum
// with a count.
int type_data_value = 1;

// Builds a record that is complete for an input with no flags, so a case changes just the part it
// is about. get_width, get_height and audio_render are left null, which flags can turn into a
// refusal.
vuk_source_info source_record(const char *id, enum vuk_source_type type, uint32_t flags)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = type;
	info.output_flags = flags;
	info.get_name = some_name;
	info.create = some_create;
	info.type_data = &type_data_value;
	info.free_type_data = free_type_data;
	return info;
}

// One row of the source table. change edits the record before registration, size is what the
// library is told it measures, and a null message means that neither a warning nor an error may
// appear.
struct source_case {
	const char *label;
	std::function<void(vuk_source_info &)> change;
	size_t size;
	bool accepted;
	int level;
	const char *message;
};

class registration_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		freed_type_data = 0;
	}

	// Walks the indexes from 0 until the library answers false, so the index that fails is the
	// count. It includes types the test did not register, hence the comparison of before and after
	// instead of a fixed number.
	size_t source_type_count()
	{
		size_t count = 0;
		const char *id = nullptr;
		while (vuk_enum_source_types(count, &id))
			count++;
		return count;
	}
};

TEST_F(registration_test, SourceRecordsAreCheckedInOrderWithTheirMessages)
{
	auto width = [](void *) -> uint32_t { return 1; };
	auto render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return true; };
	// The refused rows expect one message and no second one at that level, which also fixes the
	// order of the checks: with VUK_SOURCE_VIDEO both size callbacks are missing, yet only
	// get_width is reported.
	const source_case cases[] = {
		{"plain input", [](vuk_source_info &) {}, sizeof(vuk_source_info), true, 0, nullptr},
		{"unknown kind", [](vuk_source_info &i) { i.type = static_cast<vuk_source_type>(4); },
		 sizeof(vuk_source_info), false, LOG_WARNING,
		 "vuk_register_source: Tried to register unknown source type: 4"},
		{"too large", [](vuk_source_info &) {}, 409, false, LOG_WARNING,
		 "vuk_register_source: Tried to register vuk_source_info with size 409 which is more than libvuk "
		 "currently supports (408)"},
		{"composite audio",
		 [](vuk_source_info &i) { i.output_flags = VUK_SOURCE_COMPOSITE | VUK_SOURCE_AUDIO; },
		 sizeof(vuk_source_info), false, LOG_WARNING,
		 "vuk_register_source: Source 'case': Composite sources cannot be audio sources"},
		{"composite async",
		 [](vuk_source_info &i) { i.output_flags = VUK_SOURCE_COMPOSITE | VUK_SOURCE_ASYNC; },
		 sizeof(vuk_source_info), false, LOG_WARNING,
		 "vuk_register_source: Source 'case': Composite sources cannot be async sources"},
		{"no name", [](vuk_source_info &i) { i.get_name = nullptr; }, sizeof(vuk_source_info), false, LOG_ERROR,
		 "Required value 'get_name' for 'case' not found.  vuk_register_source failed."},
		{"sync video without width", [](vuk_source_info &i) { i.output_flags = VUK_SOURCE_VIDEO; },
		 sizeof(vuk_source_info), false, LOG_ERROR,
		 "Required value 'get_width' for 'case' not found.  vuk_register_source failed."},
		{"sync video without height",
		 [=](vuk_source_info &i) {
			 i.output_flags = VUK_SOURCE_VIDEO;
			 i.get_width = width;
		 },
		 sizeof(vuk_source_info), false, LOG_ERROR,
		 "Required value 'get_height' for 'case' not found.  vuk_register_source failed."},
		{"async video needs no size", [](vuk_source_info &i) { i.output_flags = VUK_SOURCE_ASYNC_VIDEO; },
		 sizeof(vuk_source_info), true, 0, nullptr},
		{"composite without audio render", [](vuk_source_info &i) { i.output_flags = VUK_SOURCE_COMPOSITE; },
		 sizeof(vuk_source_info), false, LOG_ERROR,
		 "Required value 'audio_render' for 'case' not found.  vuk_register_source failed."},
		{"transition",
		 [=](vuk_source_info &i) {
			 i.type = VUK_SOURCE_TYPE_TRANSITION;
			 i.audio_render = render;
		 },
		 sizeof(vuk_source_info), true, 0, nullptr},
	};
	for (const source_case &c : cases) {
		// Restarting the core frees the id 'case' for the next row. The log and the counter are
		// cleared after it, since shutdown and startup may change both.
		vuk_shutdown();
		ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
		log.clear();
		freed_type_data = 0;
		vuk_source_info info = source_record("case", VUK_SOURCE_TYPE_INPUT, 0);
		c.change(info);
		size_t before = source_type_count();
		vuk_register_source_s(&info, c.size);
		EXPECT_EQ(source_type_count(), before + (c.accepted ? 1 : 0)) << c.label;
		// A refused record has its type data freed once, during the call; an accepted one keeps
		// it, so the count is still 0 here.
		EXPECT_EQ(freed_type_data, c.accepted ? 0 : 1) << c.label;
		if (c.message) {
			EXPECT_EQ(log.texts(c.level), std::vector<std::string>{c.message}) << c.label;
		} else {
			EXPECT_EQ(log.texts(LOG_WARNING).size() + log.texts(LOG_ERROR).size(), 0u) << c.label;
		}
	}
}

TEST_F(registration_test, AShortRecordReadsNullBeyondItsSize)
{
	vuk_source_info info = source_record("short", VUK_SOURCE_TYPE_INPUT, 0);
	// The size ends right before create, so the library takes create and the fields after it as
	// null although info sets them.
	vuk_register_source_s(&info, offsetof(vuk_source_info, create));
	vuk_source *source = vuk_source_create("short", "Short", nullptr, nullptr);
	EXPECT_EQ(vuk_obj_get_data(source), nullptr) << "create lies beyond the given size";
	EXPECT_TRUE(logged(LOG_ERROR, "Failed to create source 'Short'!"));
	vuk_source_release(source);
	// Shutdown is called inside the test because type data of a registered record would be freed
	// there; 0 afterwards shows that the library never saw free_type_data.
	vuk_shutdown();
	EXPECT_EQ(freed_type_data, 0) << "type data lies beyond the given size too";
}

TEST_F(registration_test, TransitionsIgnoreSizesAndFiltersWithoutVideoBecomeAsync)
{
	vuk_source_info transition = source_record("wipe", VUK_SOURCE_TYPE_TRANSITION, 0);
	// Size callbacks on a transition bring a warning, not a refusal: 'wipe' is still created and
	// enumerated further down.
	transition.get_width = [](void *) -> uint32_t { return 1; };
	transition.get_height = [](void *) -> uint32_t { return 1; };
	transition.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) {
		return true;
	};
	vuk_register_source(&transition);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_source: get_width ignored registering transition 'wipe'"));
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_source: get_height ignored registering transition 'wipe'"));
	// The audio flag alone, without video: registration adds the async flag that the check on tint
	// expects.
	vuk_source_info filter = source_record("tint", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_AUDIO);
	vuk_register_source(&filter);

	vuk_source *wipe = vuk_source_create_private("wipe", "Wipe", nullptr);
	vuk_source *tint = vuk_source_create_private("tint", "Tint", nullptr);
	// The record was registered with flags 0, so the bits of 0x49 were added by the library.
	EXPECT_EQ(vuk_source_get_output_flags(wipe), 0x49u);
	EXPECT_EQ(vuk_source_get_output_flags(tint), static_cast<uint32_t>(VUK_SOURCE_AUDIO | VUK_SOURCE_ASYNC));
	const char *id = nullptr;
	ASSERT_TRUE(vuk_enum_transition_types(0, &id));
	EXPECT_STREQ(id, "wipe");
	ASSERT_TRUE(vuk_enum_filter_types(0, &id));
	EXPECT_STREQ(id, "tint");
	vuk_source_release(wipe);
	vuk_source_release(tint);
}

TEST_F(registration_test, VersionedIdsAndTheLatestVersion)
{
	// Versions go in as 2, 2 again, 3, then 1. The latest is neither the first nor the last
	// registered, so an answer based on order instead of number would show.
	vuk_source_info v2 = source_record("x", VUK_SOURCE_TYPE_INPUT, 0);
	v2.version = 2;
	vuk_register_source(&v2);
	// The same id and version again is refused. This is the single free counted below, as versions
	// 3 and 1 are new and keep their type data.
	vuk_register_source(&v2);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_source: Source 'x' already exists!  Duplicate library?"));
	vuk_source_info v3 = v2;
	v3.version = 3;
	vuk_register_source(&v3);
	vuk_source_info v1 = v2;
	v1.version = 1;
	vuk_register_source(&v1);

	const char *id = nullptr;
	const char *unversioned = nullptr;
	// Three source types precede x and one of them is an input, hence index 3 in the full list and
	// 1 among the inputs. The version suffix is part of the id, while the unversioned id stays
	// 'x'.
	ASSERT_TRUE(vuk_enum_source_types(3, &id));
	EXPECT_STREQ(id, "x_v2");
	ASSERT_TRUE(vuk_enum_input_types2(1, &id, &unversioned));
	EXPECT_STREQ(id, "x_v2");
	EXPECT_STREQ(unversioned, "x");
	EXPECT_TRUE(vuk_enum_input_types2(1, nullptr, nullptr));
	EXPECT_STREQ(vuk_get_latest_input_type_id("x"), "x_v3");
	EXPECT_EQ(vuk_get_latest_input_type_id("y"), nullptr);
	EXPECT_EQ(vuk_get_latest_input_type_id(nullptr), nullptr);
	EXPECT_EQ(freed_type_data, 1);
	// A failed query must leave the caller's pointer alone, so a known value is put in first.
	id = "untouched";
	EXPECT_FALSE(vuk_enum_input_types(99, &id));
	EXPECT_STREQ(id, "untouched");
}

// Complete for flags 0. Protocols and the packet, video and audio callbacks stay null, so the
// flags a case sets decide which of them is reported missing.
vuk_output_info output_record(const char *id, uint32_t flags)
{
	vuk_output_info info = {};
	info.id = id;
	info.flags = flags;
	info.get_name = some_name;
	info.create = [](vuk_data *, vuk_output *) -> void * { return nullptr; };
	info.destroy = [](void *) {};
	info.start = [](void *) { return true; };
	info.stop = [](void *, uint64_t) {};
	info.type_data = &type_data_value;
	info.free_type_data = free_type_data;
	return info;
}

struct output_case {
	const char *label;
	std::function<void(vuk_output_info &)> change;
	const char *message;
};

TEST_F(registration_test, OutputRecordsNeedWhatTheirFlagsAsk)
{
	auto packet = [](void *, vuk_encoder_packet *) {};
	auto video = [](void *, video_data *) {};
	// The service row lacks both protocols and encoded_packet, and only protocols is reported, so
	// that check comes first. The accepted row has to stay last, because the duplicate check after
	// the loop needs 'out' to be registered.
	const output_case cases[] = {
		{"no stop", [](vuk_output_info &i) { i.stop = nullptr; },
		 "Required value 'stop' for 'out' not found.  vuk_register_output failed."},
		{"service without protocols",
		 [](vuk_output_info &i) { i.flags = VUK_OUTPUT_SERVICE | VUK_OUTPUT_ENCODED; },
		 "Required value 'protocols' for 'out' not found.  vuk_register_output failed."},
		{"encoded without packets", [](vuk_output_info &i) { i.flags = VUK_OUTPUT_ENCODED | VUK_OUTPUT_VIDEO; },
		 "Required value 'encoded_packet' for 'out' not found.  vuk_register_output failed."},
		{"raw video", [](vuk_output_info &i) { i.flags = VUK_OUTPUT_VIDEO; },
		 "Required value 'raw_video' for 'out' not found.  vuk_register_output failed."},
		{"raw multi-track audio",
		 [=](vuk_output_info &i) {
			 // With raw_video supplied the audio check is reached, and the multi-track flag makes
			 // it ask for raw_audio2 instead of raw_audio.
			 i.flags = VUK_OUTPUT_AV | VUK_OUTPUT_MULTI_TRACK;
			 i.raw_video = video;
		 },
		 "Required value 'raw_audio2' for 'out' not found.  vuk_register_output failed."},
		{"raw audio", [](vuk_output_info &i) { i.flags = VUK_OUTPUT_AUDIO; },
		 "Required value 'raw_audio' for 'out' not found.  vuk_register_output failed."},
		{"encoded ignores raw slots",
		 [=](vuk_output_info &i) {
			 // The encoded flag asks for encoded_packet in place of the raw callbacks, so null raw
			 // slots pass.
			 i.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;
			 i.encoded_packet = packet;
		 },
		 nullptr},
	};
	for (const output_case &c : cases) {
		vuk_shutdown();
		ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
		log.clear();
		freed_type_data = 0;
		vuk_output_info info = output_record("out", 0);
		c.change(info);
		vuk_register_output(&info);
		const char *id = nullptr;
		EXPECT_EQ(vuk_enum_output_types(0, &id), c.message == nullptr) << c.label;
		EXPECT_EQ(freed_type_data, c.message ? 1 : 0) << c.label;
		if (c.message) {
			EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{c.message}) << c.label;
		}
	}
	vuk_output_info info = output_record("out", 0);
	vuk_register_output(&info);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_output: Output id 'out' already exists!  Duplicate library?"));
	vuk_output_info large = output_record("large", 0);
	// The size is 8 over the supported 192. Outputs report this as an error, while sources use a
	// warning.
	vuk_register_output_s(&large, 200);
	EXPECT_TRUE(logged(LOG_ERROR, "Tried to register vuk_output_info with size 200 which is more than libvuk "
				      "currently supports (192)"));
}

TEST_F(registration_test, ProtocolsAreRegisteredOnce)
{
	vuk_output_info first =
		output_record("rtmp_output", VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE);
	first.encoded_packet = [](void *, vuk_encoder_packet *) {};
	// The empty pieces after the last name add no protocol, and RTMPS, named again by the second
	// output, is not added twice: 2 names plus 1 new one give 3.
	first.protocols = "RTMP;RTMPS;;";
	vuk_register_output(&first);
	vuk_output_info second = first;
	second.id = "second_output";
	second.protocols = "RTMPS;SRT";
	vuk_register_output(&second);

	std::vector<std::string> protocols;
	const char *protocol = nullptr;
	for (size_t i = 0; vuk_enum_output_protocols(i, &protocol); i++)
		protocols.push_back(protocol);
	EXPECT_EQ(protocols, (std::vector<std::string>{"RTMP", "RTMPS", "SRT"}));
	EXPECT_TRUE(vuk_is_output_protocol_registered("RTMP"));
	EXPECT_FALSE(vuk_is_output_protocol_registered("rtmp"));
	EXPECT_FALSE(vuk_is_output_protocol_registered(""));
}

// Unlike the source and output records this one is incomplete for a raw encoder: encode,
// get_frame_size and the texture callbacks are null, and a case adds what it needs.
vuk_encoder_info encoder_record(const char *id, enum vuk_encoder_type type, uint32_t caps)
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = type;
	info.caps = caps;
	info.get_name = some_name;
	info.create = [](vuk_data *, vuk_encoder *) -> void * { return nullptr; };
	info.destroy = [](void *) {};
	info.type_data = &type_data_value;
	info.free_type_data = free_type_data;
	return info;
}

TEST_F(registration_test, EncoderRecordsAreCheckedByKindAndCapabilities)
{
	struct encoder_case {
		const char *label;
		vuk_encoder_info info;
		int level;
		const char *message;
	};
	vuk_encoder_info with_encode = encoder_record("enc", VUK_ENCODER_VIDEO, 0);
	with_encode.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return true; };
	// Copied after encode was set, so the frame size callback is what is missing once the kind
	// becomes audio.
	vuk_encoder_info audio_without_frame_size = with_encode;
	audio_without_frame_size.type = VUK_ENCODER_AUDIO;
	// The texture capability asks for encode_texture or encode_texture2 and not for encode, which
	// is null here too. With scaling added, the expected message is about the combination, not
	// about the missing callbacks.
	vuk_encoder_info texture = encoder_record("enc", VUK_ENCODER_VIDEO, VUK_ENCODER_CAP_PASS_TEXTURE);
	vuk_encoder_info scaling_texture =
		encoder_record("enc", VUK_ENCODER_VIDEO, VUK_ENCODER_CAP_PASS_TEXTURE | VUK_ENCODER_CAP_SCALING);
	const encoder_case cases[] = {
		{"raw without encode", encoder_record("enc", VUK_ENCODER_VIDEO, 0), LOG_ERROR,
		 "Required value 'encode' for 'enc' not found.  vuk_register_encoder failed."},
		{"audio without frame size", audio_without_frame_size, LOG_ERROR,
		 "Required value 'get_frame_size' for 'enc' not found.  vuk_register_encoder failed."},
		{"texture without texture encode", texture, LOG_ERROR,
		 "Neither 'encode_texture' nor 'encode_texture2' for 'enc' found.  vuk_register_encoder failed."},
		{"scaling texture", scaling_texture, LOG_WARNING,
		 "vuk_register_encoder: Texture encoders cannot self-scale. Encoder id 'enc' not registered."},
		{"video with encode", with_encode, 0, nullptr},
	};
	for (const encoder_case &c : cases) {
		vuk_shutdown();
		ASSERT_TRUE(vuk_startup(nullptr, nullptr, nullptr));
		log.clear();
		freed_type_data = 0;
		vuk_register_encoder(&c.info);
		const char *id = nullptr;
		EXPECT_EQ(vuk_enum_encoder_types(0, &id), c.message == nullptr) << c.label;
		EXPECT_EQ(freed_type_data, c.message ? 1 : 0) << c.label;
		if (c.message) {
			EXPECT_EQ(log.texts(c.level), std::vector<std::string>{c.message}) << c.label;
		}
	}
	// Works because the accepted row is the last one and leaves 'enc' registered; new rows belong
	// before it.
	vuk_register_encoder(&with_encode);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_encoder: Encoder id 'enc' already exists!  Duplicate library?"));
}

TEST_F(registration_test, ServiceRecordsNeedTheirProtocol)
{
	vuk_service_info info = {};
	info.id = "svc";
	info.get_name = some_name;
	info.create = [](vuk_data *, vuk_service *) -> void * { return nullptr; };
	info.destroy = [](void *) {};
	info.type_data = &type_data_value;
	info.free_type_data = free_type_data;
	// get_protocol is still null, so this is the first of three refusals, each freeing the type
	// data once.
	vuk_register_service(&info);
	EXPECT_TRUE(
		logged(LOG_ERROR, "Required value 'get_protocol' for 'svc' not found.  vuk_register_service failed."));
	EXPECT_EQ(freed_type_data, 1);

	info.get_protocol = [](void *) { return "RTMP"; };
	vuk_register_service_s(&info, 217);
	EXPECT_TRUE(logged(LOG_ERROR, "Tried to register vuk_service_info with size 217 which is more than libvuk "
				      "currently supports (216)"));
	vuk_register_service(&info);
	const char *id = nullptr;
	ASSERT_TRUE(vuk_enum_service_types(0, &id));
	EXPECT_STREQ(id, "svc");
	vuk_register_service(&info);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_register_service: Service id 'svc' already exists!  Duplicate library?"));
	vuk_shutdown();
	// Missing protocol, too large and duplicate id make 3 frees; shutdown adds the one for the
	// registered service, giving 4.
	EXPECT_EQ(freed_type_data, 4) << "refusals free it too, and shutdown frees the registered one";
}

TEST_F(registration_test, ASizeOfZeroFreesNothing)
{
	// Kind 9 is unknown, which at full size would free the type data. With a size of 0 the fields
	// naming that data lie outside the record, so the count stays 0.
	vuk_source_info info = source_record("zero", static_cast<vuk_source_type>(9), 0);
	vuk_register_source_s(&info, 0);
	EXPECT_EQ(freed_type_data, 0);
}

TEST(type_queries_without_core, AnswerNullInsteadOfReadingTheMissingCore)
{
	// Without a fixture, a core left running by an earlier test has to be shut down here; the
	// queries must then answer null, or 0 for the flags.
	if (vuk_initialized())
		vuk_shutdown();
	EXPECT_EQ(vuk_get_service_properties("rtmp_common"), nullptr);
	EXPECT_EQ(vuk_get_output_flags("rtmp_output"), 0u);
	EXPECT_EQ(vuk_get_encoder_codec("vuk_x264"), nullptr);
	EXPECT_EQ(vuk_source_get_display_name("color_source"), nullptr);
}

} // namespace
