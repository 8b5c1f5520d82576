// The mixer tests' core, source type, main window and sources.
#include "mixer-fixture.hpp"

#include "libvuk/vuk.h"

#include <QCoreApplication>

void MixerTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	RegisterCoreRefMetaTypes();
	vuk_source_info info = {};
	info.id = "mixer_test_audio";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return "Mixer test audio"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	vuk_register_source(&info);

	window = std::make_unique<VUKBasic>();
	ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
}

void MixerTest::TearDown()
{
	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		vuk_set_output_source(channel, nullptr);
	for (vuk_source *source : sources)
		vuk_source_release(source);
	sources.clear();
	Deliver();
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
}

vuk_source *MixerTest::AddSource(const char *name)
{
	vuk_source *source = vuk_source_create("mixer_test_audio", name, nullptr, nullptr);
	sources.push_back(source);
	return source;
}

void MixerTest::Deliver()
{
	QCoreApplication::sendPostedEvents();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
