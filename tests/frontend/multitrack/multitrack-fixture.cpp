// The multitrack tests' core, window, modules and stream sink.
#include "multitrack-fixture.hpp"

#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk.h"
#include "support/wait-until.hpp"
#include "support/test-paths.hpp"

#include <QCoreApplication>

// The lock is needed because the output's packet callback changes the map under the same mutex. A
// caller must not already hold it, since std::mutex is not recursive. A track without packets
// reads as 0, and operator[] adds an entry for it.
int StreamSink::VideoPackets(size_t track)
{
	std::lock_guard lock(mutex);
	return videoPackets[track];
}

int StreamSink::AudioPackets(size_t track)
{
	std::lock_guard lock(mutex);
	return audioPackets[track];
}

// Adjacent raw literals join into one JSON text. The {stream_key} part is a placeholder in the URL
// template, not a finished address.
const char *const own_multitrack_config =
	R"({"meta":{"service":"IVS","schema_version":"1","config_id":"own"},)"
	R"("ingest_endpoints":[{"protocol":"RTMP","url_template":"rtmp://own/app/{stream_key}"}],)"
	R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36}],)"
	R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}]}})";

StreamSink &TestStreamSink()
{
	// One sink serves the whole process and outlives each test, so MultitrackTest::SetUp has to
	// empty it.
	static StreamSink sink;
	return sink;
}

void RegisterTestStreamOutput()
{
	vuk_output_info info = {};
	info.id = "rtmp_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE | VUK_OUTPUT_MULTI_TRACK |
		     VUK_OUTPUT_MULTI_TRACK_VIDEO;
	info.get_name = [](void *) { return "Test stream"; };
	// The output itself is the callback data: start and stop cast it back, and destroy has nothing
	// to free.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *data) {
		vuk_output *output = static_cast<vuk_output *>(data);
		StreamSink &sink = TestStreamSink();
		// A refusal comes before anything is recorded, so server, key and the start count keep
		// their values.
		if (sink.refuseStart)
			return false;
		vuk_data *settings = vuk_service_get_settings(vuk_output_get_service(output));
		{
			// The strings are copied into the sink before the settings are released below. The
			// lock ends with this block, so it is not held while encoders are initialized or
			// capture begins.
			std::lock_guard lock(sink.mutex);
			sink.server = vuk_data_get_string(settings, "server");
			sink.key = vuk_data_get_string(settings, "key");
		}
		vuk_data_release(settings);
		if (!vuk_output_can_begin_data_capture(output, 0) || !vuk_output_initialize_encoders(output, 0))
			return false;
		// Counted only once the encoders are initialized, so a start that failed earlier leaves
		// the number unchanged.
		sink.starts++;
		return vuk_output_begin_data_capture(output, 0);
	};
	info.stop = [](void *data, uint64_t) { vuk_output_end_data_capture(static_cast<vuk_output *>(data)); };
	info.encoded_packet = [](void *, vuk_encoder_packet *packet) {
		if (!packet)
			return;
		StreamSink &sink = TestStreamSink();
		std::lock_guard lock(sink.mutex);
		if (packet->type == VUK_ENCODER_VIDEO) {
			sink.videoPackets[packet->track_idx]++;
			auto &frames = packet->keyframe ? sink.keyframes : sink.otherFrames;
			// Copies the bytes, so the sink does not depend on the packet's lifetime, and replaces
			// the track's previous frame of the same kind.
			frames[packet->track_idx].assign(packet->data, packet->data + packet->size);
		} else
			sink.audioPackets[packet->track_idx]++;
	};
	info.protocols = "RTMP;RTMPS";
	info.supported_video_codecs = "h264";
	info.supported_audio_codecs = "aac;opus";
	vuk_register_output(&info);
}

void MultitrackTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	LinkRuntimeModules();
	StreamSink &sink = TestStreamSink();
	std::lock_guard lock(sink.mutex);
	sink.videoPackets.clear();
	sink.audioPackets.clear();
	sink.keyframes.clear();
	sink.otherFrames.clear();
	sink.server.clear();
	sink.key.clear();
	sink.starts = 0;
	sink.refuseStart = false;
}

void MultitrackTest::TearDown()
{
	// Queued events are delivered while the window still exists. The window then goes before the
	// base class tears down what it was built on.
	QCoreApplication::sendPostedEvents();
	window.reset();
	MainWindowCoreTest::TearDown();
}

// The profile is written before the window reads it. The extra lines follow the [Video] keys, so
// they need a section header of their own unless they belong to [Video]. A failed ASSERT leaves
// only this function, not the calling test.
void MultitrackTest::OpenWindow(const std::string &extraProfileLines)
{
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  "[General]\nName=Test\n[Video]\nBaseCX=128\nBaseCY=72\nOutputCX=128\nOutputCY=72\n"
		  "FPSType=1\nFPSInt=30\n" +
			  extraProfileLines);
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window = std::make_unique<VUKBasic>();
	ASSERT_TRUE(window->InitBasicConfig());
	ASSERT_EQ(window->ResetVideo(), 0);
	ASSERT_TRUE(VUKBasicTestAccess::ResetAudio(*window));
}

void MultitrackTest::LoadModule(const char *name)
{
	const std::string rundir = test_paths::run_dir;
	vuk_module *module = nullptr;
	ASSERT_EQ(vuk_open_module(&module, (rundir + "/vuk-plugins/64bit/" + name + ".so").c_str(),
				  (rundir + "/data/vuk-plugins/" + name).c_str()),
		  MODULE_SUCCESS);
	ASSERT_TRUE(vuk_init_module(module));
}

// Events run before each check, so the condition sees the effects of queued signals. Conditions
// take the locks they need themselves; a lock held around the wait could block the threads being
// waited for.
bool MultitrackTest::WaitWithEvents(const std::function<bool()> &condition)
{
	return vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return condition();
	});
}
