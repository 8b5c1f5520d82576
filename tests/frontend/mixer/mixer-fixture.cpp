// The mixer tests' core, source type, sources, and the main window or its stand-in.
#include "mixer-fixture.hpp"

#include "libvuk/vuk.h"

#include <QAction>
#include <QCoreApplication>

// Registers the source type once the base has started the core. The source itself serves as the
// instance data, so create allocates nothing and destroy has nothing to free.
void MixerCoreTest::SetUp()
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
}

vuk_source *MixerCoreTest::AddSource(const char *name)
{
	vuk_source *source = vuk_source_create("mixer_test_audio", name, nullptr, nullptr);
	sources.push_back(source);
	return source;
}

void MixerCoreTest::ReleaseSources()
{
	// Output channels hold references of their own, so a source still set on one would outlive the
	// release below.
	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		vuk_set_output_source(channel, nullptr);
	for (vuk_source *source : sources)
		vuk_source_release(source);
	sources.clear();
	Deliver();
}

void MixerCoreTest::Deliver()
{
	QCoreApplication::sendPostedEvents();
	// Qt leaves deferred deletions out of the plain call when no event loop is running, so they
	// are asked for by type.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MixerTest::SetUp()
{
	MixerCoreTest::SetUp();
	window = std::make_unique<VUKBasic>();
	ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
}

void MixerTest::TearDown()
{
	// Sources go while the window still exists to receive their removal. The window follows, then
	// whatever its destruction posted, and the core goes last.
	ReleaseSources();
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
}

void MixerHostTest::SetUp()
{
	MixerCoreTest::SetUp();
	window = std::make_unique<FakeMixerHost>();
}

void MixerHostTest::TearDown()
{
	ReleaseSources();
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
}

// The history is given the form before the two actions exist; they are created in the body, so the
// history must not use them during its own construction. The form is declared ahead of the
// history, which makes it ready in time.
FakeMixerHost::FakeMixerHost() : form(std::make_unique<Ui::VUKBasic>()), undo(form)
{
	config_open_string(&config, "");
	form->actionMainUndo = new QAction(this);
	form->actionMainRedo = new QAction(this);
}

FakeMixerHost::~FakeMixerHost()
{
	config_close(config);
}

void FakeMixerHost::NotifyProfileSettingChanged(const std::string &category, const std::string &name)
{
	Raise(profileWatchers, category, name);
}

void FakeMixerHost::NotifyUserSettingChanged(const std::string &category, const std::string &name)
{
	Raise(userWatchers, category, name);
}

// Keeps the handler in a list instead of making a Qt connection, so the returned connection is
// empty and cannot be used to disconnect.
QMetaObject::Connection FakeMixerHost::WatchProfileSettings(QObject *receiver, SettingHandler handler)
{
	profileWatchers.emplace_back(receiver, std::move(handler));
	return {};
}

QMetaObject::Connection FakeMixerHost::WatchUserSettings(QObject *receiver, SettingHandler handler)
{
	userWatchers.emplace_back(receiver, std::move(handler));
	return {};
}

void FakeMixerHost::Raise(const std::vector<Watcher> &watchers, const std::string &category, const std::string &name)
{
	for (const Watcher &watcher : watchers)
		if (watcher.first)
			watcher.second(category, name);
}
