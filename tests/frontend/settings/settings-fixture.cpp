// The settings tests' core, main window with a profile, and dialog.
#include "settings-fixture.hpp"

#include "support/frontend/idle-encoder-type.hpp"

#include "libvuk/vuk.h"

#include <QCoreApplication>

namespace {

// The audio encoders of the stand-in encoder module, each with a bitrate list reaching past the
// stereo cap; the encoder tables of the Output page are built from them once per process.
void RegisterAudioEncoderType(const char *id, const char *codec, const char *name,
			      vuk_properties *(*properties)(void *, void *))
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = VUK_ENCODER_AUDIO;
	info.codec = codec;
	// The name travels as type_data and get_name only casts it back, so the string must outlive
	// the registration; the callers pass literals.
	info.type_data = const_cast<char *>(name);
	info.get_name = [](void *type_data) { return static_cast<const char *>(type_data); };
	// The encoder pointer itself serves as the instance data, so nothing is allocated and destroy
	// has nothing to free.
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return false; };
	info.get_frame_size = [](void *) -> size_t { return 1024; };
	info.get_properties2 = properties;
	vuk_register_encoder(&info);
}

vuk_properties *BitrateList(std::initializer_list<int> bitrates)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *list =
		vuk_properties_add_list(props, "bitrate", "Bitrate", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	for (int bitrate : bitrates)
		vuk_property_list_add_int(list, std::to_string(bitrate).c_str(), bitrate);
	return props;
}

} // namespace

vuk_source_info AudioCaptureType(const char *id)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return "Settings test capture"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_properties = [](void *) {
		vuk_properties *props = vuk_properties_create();
		vuk_property *devices = vuk_properties_add_list(props, "device_id", "Device", VUK_LIST_TYPE_LIST,
								VUK_LIST_FORMAT_STRING);
		// The first text is shown and the second stored: choosing "Second device" puts "second" in
		// device_id.
		vuk_property_list_add_string(devices, "First device", "first");
		vuk_property_list_add_string(devices, "Second device", "second");
		return props;
	};
	return info;
}

void RegisterStandInEncoderTypes()
{
	RegisterIdleEncoderType("vuk_x264", VUK_ENCODER_VIDEO, "h264", "x264");
	RegisterAudioEncoderType("ffmpeg_aac", "aac", "FFmpeg AAC", [](void *, void *) {
		return BitrateList({32, 48, 64, 96, 128, 160, 192, 256, 320, 384, 448, 512});
	});
	RegisterAudioEncoderType("ffmpeg_opus", "opus", "FFmpeg Opus", [](void *, void *) {
		return BitrateList({32, 64, 96, 128, 160, 192, 256, 320});
	});
}

void SettingsTest::SetUp()
{
	// The core comes first, then the encoder types, because the window picks its encoder defaults
	// from what is registered by then.
	MainWindowCoreTest::SetUp();
	RegisterEncoderTypes();
	window = std::make_unique<VUKBasic>();
	// A fatal failure inside a helper ends only the helper; the macro ends SetUp too, before the
	// defaults are set on a window without its profile.
	ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
	window->SetEncoderDefaults();
}

void SettingsTest::TearDown()
{
	// Undoes SetUp in reverse. The dialog was built over the window, so it goes first, and its
	// pending deletions run while the window still exists.
	dialog.reset();
	Deliver();
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
}

VUKBasicSettings &SettingsTest::OpenDialog()
{
	// A second call builds the new dialog before the old one is destroyed, so a test that opens
	// several resets the pointer in between.
	dialog = std::make_unique<VUKBasicSettings>(window.get());
	dialog->show();
	Deliver();
	return *dialog;
}

void SettingsTest::ClickButton(QDialogButtonBox::StandardButton which)
{
	// Needs an open dialog and a button the box really has. Qt ignores click() on a disabled
	// button, so Apply acts only once a change has enabled it.
	Frame().buttonBox->button(which)->click();
	Deliver();
}

void SettingsTest::Deliver()
{
	QCoreApplication::sendPostedEvents();
	// The general call can leave deleteLater() requests queued; naming the event type delivers
	// them.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string SettingsTest::ProfileFile() const
{
	// Read from disk on each call, so it shows what was saved, while Profile() may already hold
	// newer values in memory.
	return ReadFile(studio_config / "basic/profiles/Test/basic.ini");
}

std::string SettingsTest::UserFile() const
{
	return ReadFile(studio_config / "user.ini");
}
