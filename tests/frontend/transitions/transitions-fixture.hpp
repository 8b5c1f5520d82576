// Transition tests: a collection fixture with a new default collection, a configurable transition
// type of the test's own, scene rows, name answers and waits for a transition's end.
#pragma once

#include "../main-window/scene-collection-fixture.hpp"

#include "common/vuk-signal.hpp"

#include <QAction>
#include <QMenu>
#include <QSpinBox>

#include <atomic>
#include <string>
#include <vector>

// Counts the "transition_stop" signals of one transition. The window connected to the signal when it
// made the transition, so by the time the count rises its queued TransitionFullyStopped is posted.
class TransitionEndWatch {
      public:
	explicit TransitionEndWatch(vuk_source *transition);
	// Runs the event loop until the transition has fully stopped once more and the window handled it.
	bool Wait();

      private:
	static void Stopped(void *data, calldata *);

	std::atomic<int> stops{0};
	int waited = 0;
	VUKSignal signal;
};

class TransitionsTest : public SceneCollectionTest {
      protected:
	void SetUp() override;

	// A configurable transition type ("test_wipe", shown as "Wipe") that cuts at once when run.
	static void RegisterWipeType();
	// Makes the collection file current and loads it, as a switch does.
	void Activate(const std::string &name, const std::string &fileName);
	// Queues the text the next name prompt is answered with.
	void AnswerName(const std::string &name);
	// Adds a transition of the wipe type under that name through the add command.
	vuk_source *AddWipe(const std::string &name);
	// A new scene with its row in the scene list; the window's list holds it.
	vuk_source *AddScene(const std::string &name);
	// Scenes "First" and "Second", with "First" on air and chosen.
	void AddFirstAndSecondScenes();
	// The entry of that text, or null; the spin box among a menu's entries, or null.
	static QAction *MenuEntry(QMenu &menu, const QString &text);
	static QSpinBox *MenuDurationBox(QMenu &menu);
	std::string OutputTransitionName() const;
	std::string CurrentTransitionName() const;
	std::string OnAirSceneName() const;
	// The names of the transitions in the dock's combo box, in its order.
	std::vector<std::string> ComboNames() const;

	vuk_source *first = nullptr;
	vuk_source *second = nullptr;
};
