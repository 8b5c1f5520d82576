// The polling pass over scripted keys, one pass at a time: exact modifiers, the one-pass memory
// of the modifier match, modifier-only bindings, the background switch and injected events; and
// the thread itself.
#include "libvuk/vuk-hotkey-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include "support/wait-until.hpp"

#include <atomic>

namespace {

// Feeds sets of held keys to the hotkey polling and compares the press and release events that
// have piled up with the expected ones. The table tests go through polling_test::run, which
// registers one hotkey per row, plays the row's passes in order and unregisters it; other tests
// call bind, pass and vuk_hotkey_inject_event themselves. A keyed binding presses only when its
// modifiers already matched in the pass before, so most sequences start with a pass that holds the
// modifiers alone. The last test starts the library itself and swaps in a key state that just
// counts passes.
constexpr uint32_t shift = VUK_KEY_MODIFIER_SHIFT;
constexpr uint32_t control = VUK_KEY_MODIFIER_CONTROL;
constexpr uint32_t alt = VUK_KEY_MODIFIER_ALT;
constexpr uint32_t command = VUK_KEY_MODIFIER_COMMAND;

// One table row. Each set in passes is the full state of the keys for that pass, not a change to
// the one before. held runs parallel to passes and is read by the same index, so it needs an entry
// for each pass.
struct polling_case {
	const char *what;
	std::vector<vuk_key_combination_t> bindings;
	std::vector<std::set<int>> passes;
	// After each pass: whether the hotkey is held.
	std::vector<bool> held;
};

// Each case binds one hotkey, runs its passes and checks the events after each.
class polling_test : public hotkey_test {
      protected:
	template <size_t count> void run(const polling_case (&cases)[count])
	{
		for (const polling_case &entry : cases) {
			SCOPED_TRACE(entry.what);
			vuk_hotkey_id id = frontend(entry.what);
			bind(id, entry.bindings);
			// Dropped after binding, so the comparison covers only what this row's passes cause,
			// whatever the previous row's unregistering may have recorded.
			events.clear();
			bool held = false;
			std::vector<hotkey_event> expected;
			for (size_t i = 0; i < entry.passes.size(); i++) {
				pass(entry.passes[i]);
				// An event is expected only where the held state changes. Held values of false,
				// true, true, false therefore expect nothing, one press, still that one press,
				// then the press and a release.
				if (entry.held[i] != held)
					expected.push_back({id, entry.held[i]});
				held = entry.held[i];
				EXPECT_EQ(events, expected) << "after pass " << i;
			}
			// Many rows bind F1, so a hotkey left registered would answer the next row's keys too.
			vuk_hotkey_unregister(id);
		}
	}
};

TEST_F(polling_test, EachPassPressesAndReleasesFromTheHeldKeys)
{
	// In the row with control a pass later, pass 1 has both keys down but pass 0 had no control,
	// so the press comes only in pass 2. A modifier-only binding has no such delay: it presses in
	// the very pass that completes control and alt. Losing the exact match, as when shift is
	// added, releases in the same pass.
	const polling_case cases[] = {
		{"F1 alone, a pass after its modifiers matched",
		 {{0, VUK_KEY_F1}},
		 {{}, {VUK_KEY_F1}, {VUK_KEY_F1}, {}},
		 {false, true, true, false}},
		{"F1 down from the first pass", {{0, VUK_KEY_F1}}, {{VUK_KEY_F1}, {VUK_KEY_F1}}, {false, true}},
		{"shift held with F1", {{0, VUK_KEY_F1}}, {{}, {VUK_KEY_SHIFT, VUK_KEY_F1}}, {false, false}},
		{"a Windows key held with F1", {{0, VUK_KEY_F1}}, {{}, {VUK_KEY_VK_RWIN, VUK_KEY_F1}}, {false, false}},
		{"control, then F1",
		 {{control, VUK_KEY_F1}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_F1}},
		 {false, true}},
		{"F1, then control a pass later",
		 {{control, VUK_KEY_F1}},
		 {{VUK_KEY_F1}, {VUK_KEY_F1, VUK_KEY_CONTROL}, {VUK_KEY_F1, VUK_KEY_CONTROL}},
		 {false, false, true}},
		{"shift added to a held control+F1",
		 {{control, VUK_KEY_F1}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_F1}, {VUK_KEY_CONTROL, VUK_KEY_SHIFT, VUK_KEY_F1}},
		 {false, true, false}},
		{"every modifier",
		 {{shift | control | alt | command, VUK_KEY_A}},
		 {{VUK_KEY_SHIFT, VUK_KEY_CONTROL, VUK_KEY_ALT, VUK_KEY_VK_LWIN},
		  {VUK_KEY_SHIFT, VUK_KEY_CONTROL, VUK_KEY_ALT, VUK_KEY_VK_LWIN, VUK_KEY_A}},
		 {false, true}},
		{"modifier-only",
		 {{control | alt, VUK_KEY_NONE}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_ALT}, {VUK_KEY_CONTROL, VUK_KEY_ALT, VUK_KEY_SHIFT}},
		 {false, true, false}},
		{"code 0 without modifiers", {{0, VUK_KEY_NONE}}, {{}, {VUK_KEY_F1}}, {false, false}},
		{"a key without a virtual key", {{0, VUK_KEY_F25}}, {{}, {VUK_KEY_F25}}, {false, false}},
		{"the META key reads both Windows keys",
		 {{command, VUK_KEY_META}},
		 {{VUK_KEY_VK_LWIN}, {VUK_KEY_VK_LWIN, VUK_KEY_META}},
		 {false, true}},
	};
	run(cases);
}

// Lenient matching lets more modifiers be held than a binding names; the core matches strictly
// unless its record says otherwise.
TEST_F(polling_test, LenientMatchingAcceptsExtraModifiersButStillNeedsTheBindingsOwn)
{
	// Several rows below repeat key sequences of the strict test, so a different held column shows
	// the effect of this flag alone.
	vuk->hotkeys.strict_modifiers = false;
	const polling_case cases[] = {
		{"shift held with F1", {{0, VUK_KEY_F1}}, {{}, {VUK_KEY_SHIFT, VUK_KEY_F1}}, {false, true}},
		{"a Windows key held with F1", {{0, VUK_KEY_F1}}, {{}, {VUK_KEY_VK_RWIN, VUK_KEY_F1}}, {false, true}},
		{"shift added to a held control+F1",
		 {{control, VUK_KEY_F1}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_F1}, {VUK_KEY_CONTROL, VUK_KEY_SHIFT, VUK_KEY_F1}},
		 {false, true, true}},
		{"control alone for a control+shift binding",
		 {{control | shift, VUK_KEY_F1}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_F1}},
		 {false, false}},
		{"F1, then control a pass later",
		 {{control, VUK_KEY_F1}},
		 {{VUK_KEY_F1}, {VUK_KEY_F1, VUK_KEY_CONTROL}, {VUK_KEY_F1, VUK_KEY_CONTROL}},
		 {false, false, true}},
		{"modifier-only with shift added",
		 {{control | alt, VUK_KEY_NONE}},
		 {{VUK_KEY_CONTROL}, {VUK_KEY_CONTROL, VUK_KEY_ALT}, {VUK_KEY_CONTROL, VUK_KEY_ALT, VUK_KEY_SHIFT}},
		 {false, true, true}},
		{"code 0 without modifiers", {{0, VUK_KEY_NONE}}, {{}, {VUK_KEY_SHIFT, VUK_KEY_F1}}, {false, false}},
	};
	run(cases);
}

using HotkeyThread = hotkey_test;

TEST_F(HotkeyThread, TwoBindingsOfOneHotkeyPressItOnceAndReleaseItWithTheLast)
{
	vuk_hotkey_id id = frontend("two");
	bind(id, {{0, VUK_KEY_F1}, {0, VUK_KEY_F2}});
	// With no modifiers to hold, an empty pass is what makes both bindings' modifiers match, so
	// that F1 can press in the next pass.
	pass({});
	pass({VUK_KEY_F1});
	pass({VUK_KEY_F1, VUK_KEY_F2});
	pass({VUK_KEY_F2});
	// One binding or the other was down in each of the three passes, so the handover from F1 to F2
	// gives neither a release nor a second press.
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}}));
	pass({});
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, false}}));
}

TEST_F(HotkeyThread, WithBackgroundPressesOffOnlyInjectionPressesAndTheThreadStillReleases)
{
	vuk_hotkey_id id = frontend("front");
	bind(id, {{0, VUK_KEY_F1}, {control, VUK_KEY_F2}});
	vuk_hotkey_enable_background_press(false);
	pass({});
	pass({VUK_KEY_F1});
	pass({VUK_KEY_F1});
	EXPECT_TRUE(events.empty());

	// The second injection finds the hotkey already pressed and adds no event.
	vuk_hotkey_inject_event({0, VUK_KEY_F1}, true);
	vuk_hotkey_inject_event({0, VUK_KEY_F1}, true);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}}));
	pass({VUK_KEY_F1});
	vuk_hotkey_inject_event({0, VUK_KEY_F1}, false);
	EXPECT_EQ(events.size(), 1u) << "held while F1 is down; an injected release releases nothing";
	pass({});
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, false}}));

	vuk_hotkey_inject_event({control, VUK_KEY_F2}, true);
	EXPECT_EQ(events.size(), 3u) << "an injected control+F2 presses at once, without a pass";
	vuk_hotkey_enable_background_press(true);
	// The injected press still stands, so this pass adds nothing even with background presses on
	// again. The next pass lacks F2 and gives the fourth event.
	pass({VUK_KEY_CONTROL, VUK_KEY_F2});
	pass({VUK_KEY_CONTROL});
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, false}, {id, true}, {id, false}}));
}

TEST_F(HotkeyThread, InjectedEventsNeedExactModifiersAndPressModifierOnlyBindingsEvenOnRelease)
{
	vuk_hotkey_id keyed = frontend("keyed");
	vuk_hotkey_id modifiers = frontend("modifiers");
	bind(keyed, {{control, VUK_KEY_F1}});
	bind(modifiers, {{control, VUK_KEY_NONE}});
	// Shift is one modifier too many and 0 is one too few, so neither call matches control, for
	// the keyed binding or the modifier-only one.
	vuk_hotkey_inject_event({control | shift, VUK_KEY_F1}, true);
	vuk_hotkey_inject_event({0, VUK_KEY_F1}, true);
	EXPECT_TRUE(events.empty());
	// F3 is bound to nothing and the event is a release, yet its modifiers equal control, which is
	// enough to press the modifier-only hotkey.
	vuk_hotkey_inject_event({control, VUK_KEY_F3}, false);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{modifiers, true}}));
	vuk_hotkey_inject_event({control, VUK_KEY_F1}, true);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{modifiers, true}, {keyed, true}}));
	// The thread sees control alone: the keyed binding goes, the modifier-only one stays.
	pass({VUK_KEY_CONTROL});
	EXPECT_EQ(events, (std::vector<hotkey_event>{{modifiers, true}, {keyed, true}, {keyed, false}}));
}

TEST_F(HotkeyThread, TheStopEventEndsTheThreadAtItsNextWait)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	ASSERT_TRUE(hotkeys.thread_started);
	os_event_signal(hotkeys.stop_event);
	EXPECT_EQ(pthread_join(hotkeys.thread, nullptr), 0);
	// A thread may be joined only once, so the flag records that this one is already gone.
	hotkeys.thread_started = false;
}

// Counts the passes the thread runs over it.
class counted_key_state final : public vuk_key_state {
      public:
	void begin_pass() override { passes++; }
	bool key_down(vuk_key_t) override { return false; }
	// Atomic because the polling thread counts up while the test thread reads.
	std::atomic<int> passes{0};
};

TEST(HotkeyThreadStart, TheThreadAllocatesNothingOnceStartUpReturned)
{
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	const long started = bnum_allocs();
	counted_key_state counted;
	vuk_hotkeys_set_key_state(&counted);
	// The start of a second pass proves that one whole pass has run since the count was taken.
	EXPECT_TRUE(vuk_test::wait_until([&] { return counted.passes >= 2; }));
	EXPECT_EQ(bnum_allocs(), started);
	// counted is a local handed over by address, so it is taken out while it still exists.
	vuk_hotkeys_set_key_state(nullptr);
	vuk_shutdown();
}

} // namespace
