// The transition tests' collection, wipe type, scenes and waits.
#include "transitions-fixture.hpp"

#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QWidgetAction>

// Prepares a window with the wipe type registered and a default scene made, then gives tests
// helpers that drive it through its own commands. Helpers that change the window's state run the
// event loop where queued work must be handled before the next step. The readers ask output
// channel 0 or the window and give an empty string when nothing is there. TransitionEndWatch pairs
// a count of stop signals with a count of waits.
void TransitionsTest::SetUp()
{
	SceneCollectionTest::SetUp();
	RegisterWipeType();
	window->CreateDefaultScene(false);
	QCoreApplication::processEvents();
}

void TransitionsTest::RegisterWipeType()
{
	vuk_source_info info = {};
	info.id = "test_wipe";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE;
	info.get_name = [](void *) { return "Wipe"; };
	// The source doubles as the type's private data, so video_render gets it back as its data
	// pointer and destroy has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_properties = [](void *) { return vuk_properties_create(); };
	info.video_render = [](void *data, gs_effect *) {
		// Drawing source B alone, without blending in A, is what makes the wipe a cut.
		vuk_transition_video_render_direct(static_cast<vuk_source *>(data), VUK_TRANSITION_SOURCE_B);
	};
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	vuk_register_source(&info);
}

void TransitionsTest::Activate(const std::string &name, const std::string &fileName)
{
	window->sceneCollectionCache[name] = Record(name, fileName);
	window->ActivateSceneCollection(Record(name, fileName));
	QCoreApplication::processEvents();
}

void TransitionsTest::AnswerName(const std::string &name)
{
	dialogs->nameAnswers.push_back(NamePromptAnswer{true, QString::fromStdString(name), false});
}

vuk_source *TransitionsTest::AddWipe(const std::string &name)
{
	// The answer is queued first because the command, invoked on this thread, runs before
	// invokeMethod returns.
	AnswerName(name);
	QMetaObject::invokeMethod(window.get(), "AddTransition", Q_ARG(const char *, "test_wipe"));
	return window->FindTransition(name.c_str());
}

vuk_source *TransitionsTest::AddScene(const std::string &name)
{
	vuk_scene *scene = vuk_scene_create(name.c_str());
	QCoreApplication::processEvents();
	vuk_source *source = vuk_scene_get_source(scene);
	// This drops the creation reference, so the returned pointer is borrowed and lasts only while
	// the window's list holds the scene. The events are handled before it so that the list has its
	// row by then.
	vuk_scene_release(scene);
	return source;
}

void TransitionsTest::AddFirstAndSecondScenes()
{
	first = AddScene("First");
	second = AddScene("Second");
	window->SetCurrentScene(VUKSource(first), true);
}

QAction *TransitionsTest::MenuEntry(QMenu &menu, const QString &text)
{
	for (QAction *action : menu.actions())
		if (action->text() == text)
			return action;
	return nullptr;
}

QSpinBox *TransitionsTest::MenuDurationBox(QMenu &menu)
{
	// The first widget action decides: if its widget is no spin box, the result is null and later
	// entries are not tried.
	for (QAction *action : menu.actions())
		if (auto *entry = qobject_cast<QWidgetAction *>(action))
			return qobject_cast<QSpinBox *>(entry->defaultWidget());
	return nullptr;
}

std::string TransitionsTest::OutputTransitionName() const
{
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	return transition ? vuk_source_get_name(transition) : "";
}

std::string TransitionsTest::CurrentTransitionName() const
{
	VUKSource transition = window->GetCurrentTransition();
	return transition ? vuk_source_get_name(transition) : "";
}

std::string TransitionsTest::OnAirSceneName() const
{
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	VUKSourceAutoRelease shown = transition ? vuk_transition_get_active_source(transition) : nullptr;
	return shown ? vuk_source_get_name(shown) : "";
}

std::vector<std::string> TransitionsTest::ComboNames() const
{
	std::vector<std::string> names;
	QComboBox *combo = window->Form()->transitions;
	for (int i = 0; i < combo->count(); i++)
		names.push_back(combo->itemText(i).toStdString());
	return names;
}

TransitionEndWatch::TransitionEndWatch(vuk_source *transition)
{
	signal.Connect(vuk_source_get_signal_handler(transition), "transition_stop", Stopped, this);
}

void TransitionEndWatch::Stopped(void *data, calldata *)
{
	static_cast<TransitionEndWatch *>(data)->stops++;
}

bool TransitionEndWatch::Wait()
{
	// Stops that came before the call count too: after two early stops, the first Wait needs 1 and
	// the second needs 2, so both succeed at once.
	const int expected = ++waited;
	const bool ended = vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return stops.load() >= expected;
	});
	// A stop can arrive between the last event pass and the load, so one more pass handles what it
	// queued.
	QCoreApplication::processEvents();
	return ended;
}
