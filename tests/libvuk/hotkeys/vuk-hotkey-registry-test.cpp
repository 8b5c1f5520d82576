// The registry: ids and pairs, enumeration order, pair halves, unregistration, routing, owners,
// exhausted counters and shutdown.
#include "libvuk/vuk-hotkey-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

namespace {

const vuk_key_combination_t f1 = {0, VUK_KEY_F1};
const vuk_key_combination_t f2 = {0, VUK_KEY_F2};

// Gives the tests a hotkey pair whose two callbacks report to the fixture. The data pointer of
// each half is the fixture itself, and both static callbacks pass their half's number on to
// pair_call.
class hotkey_registry_test : public hotkey_test {
      protected:
	// The pair callbacks record "<half> <pressed>" and accept what `accept` says.
	static bool first_half(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
	{
		return static_cast<hotkey_registry_test *>(data)->pair_call(0, pressed);
	}
	static bool second_half(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
	{
		return static_cast<hotkey_registry_test *>(data)->pair_call(1, pressed);
	}
	// Records the call and answers with `accept`. The answer matters to the registry: an accepted
	// press makes that half count as held, while a refused one is forgotten at once.
	bool pair_call(int half, bool pressed)
	{
		pair_calls.push_back(std::to_string(half) + (pressed ? " down" : " up"));
		return accept;
	}

	vuk_hotkey_pair_id frontend_pair()
	{
		return vuk_hotkey_pair_register_frontend("on", "On", "off", "Off", first_half, second_half, this, this);
	}

	std::vector<std::string> pair_calls;
	bool accept = true;
};

// Lists the ids of the registered hotkeys in the order the registry visits them; the callback
// returns true to keep the walk going.
std::vector<vuk_hotkey_id> enumerated()
{
	std::vector<vuk_hotkey_id> ids;
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id id, vuk_hotkey_t *) {
			static_cast<std::vector<vuk_hotkey_id> *>(data)->push_back(id);
			return true;
		},
		&ids);
	return ids;
}

TEST_F(hotkey_registry_test, IdsCountFromZeroAndAPairsHalvesTakeTheNextHotkeyIds)
{
	EXPECT_EQ(frontend("first"), 0u);
	std::vector<vuk_hotkey_id> partners_at_register;
	// Connected after "first" was registered, so only the halves of the pair below are recorded.
	signal_handler_connect(
		vuk_get_signal_handler(), "hotkey_register",
		[](void *data, calldata *params) {
			auto *hotkey = static_cast<vuk_hotkey_t *>(calldata_ptr(params, "key"));
			static_cast<std::vector<vuk_hotkey_id> *>(data)->push_back(
				vuk_hotkey_get_pair_partner_id(hotkey));
		},
		&partners_at_register);

	EXPECT_EQ(frontend_pair(), 0u);
	// Each half is announced before the two are linked, so a signal handler sees no partner yet.
	// The enumeration that follows finds 1 and 2 pointing at each other.
	EXPECT_EQ(partners_at_register, (std::vector<vuk_hotkey_id>{VUK_INVALID_HOTKEY_ID, VUK_INVALID_HOTKEY_ID}));
	std::vector<std::pair<vuk_hotkey_id, vuk_hotkey_id>> partners;
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id id, vuk_hotkey_t *hotkey) {
			static_cast<decltype(partners) *>(data)->emplace_back(id,
									      vuk_hotkey_get_pair_partner_id(hotkey));
			return true;
		},
		&partners);
	EXPECT_EQ(partners, (decltype(partners){{0, VUK_INVALID_HOTKEY_ID}, {1, 2}, {2, 1}}));
	EXPECT_EQ(frontend_pair(), 1u) << "pairs count on their own counter";
	// "first" took 0 and the two pairs took 1 to 4.
	EXPECT_EQ(frontend("next"), 5u);
	EXPECT_EQ(signals,
		  (std::vector<std::string>{"hotkey_register first", "hotkey_register on", "hotkey_register off",
					    "hotkey_register on", "hotkey_register off", "hotkey_register next"}));
}

TEST_F(hotkey_registry_test, ARecordHoldsItsTextsOwnerKindAndNoRegistererForTheFrontEnd)
{
	vuk_hotkey_id id = vuk_hotkey_register_frontend("start", "Start streaming", record_event, this);
	vuk_hotkey_id unnamed = vuk_hotkey_register_frontend(nullptr, nullptr, record_event, this);
	vuk_hotkey_set_name(id, "begin");
	vuk_hotkey_set_description(unnamed, "Now described");
	vuk_hotkey_set_description(id, nullptr);
	// No hotkey has this id, so the call must change nothing.
	vuk_hotkey_set_name(77, "never handed out");
	struct seen {
		std::vector<std::string> texts;
	} seen;
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id, vuk_hotkey_t *hotkey) {
			// A std::string must not be built from a null pointer, so null names and descriptions
			// get a visible mark.
			auto text = [](const char *value) { return std::string(value ? value : "(null)"); };
			static_cast<struct seen *>(data)->texts.push_back(text(vuk_hotkey_get_name(hotkey)) + "/" +
									  text(vuk_hotkey_get_description(hotkey)));
			EXPECT_EQ(vuk_hotkey_get_registerer_type(hotkey), VUK_HOTKEY_REGISTERER_FRONTEND);
			EXPECT_EQ(vuk_hotkey_get_registerer(hotkey), nullptr);
			return true;
		},
		&seen);
	EXPECT_EQ(seen.texts, (std::vector<std::string>{"begin/(null)", "(null)/Now described"}));
}

TEST_F(hotkey_registry_test, EnumerationFollowsRegistrationAcrossUnregistrationAndMayUnregisterWhatItVisits)
{
	for (const char *name : {"a", "b", "c", "d"})
		frontend(name);
	// The id is not used again: "e" gets 4 and goes to the end.
	vuk_hotkey_unregister(1);
	frontend("e");
	EXPECT_EQ(enumerated(), (std::vector<vuk_hotkey_id>{0, 2, 3, 4}));

	// The callback removes each hotkey it is handed and returns false at 3, so 0, 2 and 3 go and 4
	// is never visited.
	vuk_enum_hotkeys(
		[](void *, vuk_hotkey_id id, vuk_hotkey_t *) {
			vuk_hotkey_unregister(id);
			return id != 3;
		},
		nullptr);
	EXPECT_EQ(enumerated(), (std::vector<vuk_hotkey_id>{4}));
	EXPECT_EQ(vuk->hotkeys.hotkeys != nullptr, true);
	vuk_hotkey_unregister(4);
	EXPECT_EQ(vuk->hotkeys.hotkeys, nullptr) << "the last removal frees the table";
}

TEST_F(hotkey_registry_test, WhileOneHalfIsHeldTheOtherDoesNothingAndAnAcceptedReleaseReachesNoCallback)
{
	vuk_hotkey_pair_id pair = frontend_pair();
	// These are the first hotkeys of the test, so the halves have ids 0 and 1.
	vuk_hotkey_id on = 0, off = 1;
	bind(on, {f1});
	bind(off, {f2});

	// The first half accepts this press and is held. The pass then finds F2 down too, and neither
	// that nor the injected press of F2 reaches the second half. The next pass has F1 up, which
	// ends the hold without a callback.
	vuk_hotkey_inject_event(f1, true);
	pass({VUK_KEY_F1, VUK_KEY_F2});
	vuk_hotkey_inject_event(f2, true);
	pass({VUK_KEY_F2});
	EXPECT_EQ(pair_calls, (std::vector<std::string>{"0 down"}))
		<< "the second half is ignored while the first is held; the first's release reaches nothing";
	// The ignored press of the second half was never accepted, so its release reaches the pair.
	pass({});
	EXPECT_EQ(pair_calls, (std::vector<std::string>{"0 down", "1 up"}));

	// A refused press is not remembered, so its release goes to the pair callback again.
	accept = false;
	vuk_hotkey_inject_event(f1, true);
	pass({});
	EXPECT_EQ(pair_calls, (std::vector<std::string>{"0 down", "1 up", "0 down", "0 up"}));
	signals.clear();
	// Unregistering the pair also unregisters both halves, each with its own signal, and removing
	// the last pair empties the pair table.
	vuk_hotkey_pair_unregister(pair);
	EXPECT_EQ(signals, (std::vector<std::string>{"hotkey_unregister on", "hotkey_unregister off"}));
	EXPECT_EQ(vuk->hotkeys.hotkey_pairs, nullptr);
}

TEST_F(hotkey_registry_test, UnregisteringAHeldHotkeyReleasesItOnceAfterTheSignal)
{
	vuk_hotkey_id id = frontend("held");
	bind(id, {f1, f2});
	vuk_hotkey_inject_event(f1, true);
	// The second binding goes down while the hotkey is already pressed, so it adds no event, and
	// unregistering gives one release for both bindings.
	vuk_hotkey_inject_event(f2, true);
	signals.clear();
	// The release comes after the signal, while the record is still whole.
	signal_handler_connect(
		vuk_get_signal_handler(), "hotkey_unregister",
		[](void *data, calldata *) { EXPECT_EQ(static_cast<std::vector<hotkey_event> *>(data)->size(), 1u); },
		&events);
	vuk_hotkey_unregister(id);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, false}}));
	EXPECT_EQ(signals, (std::vector<std::string>{"hotkey_unregister held"}));
	EXPECT_EQ(vuk->hotkeys.bindings.num, 0u);
	// Unregistering an id twice, or one that was never given out, must do nothing; the event count
	// below stays at two.
	vuk_hotkey_unregister(id);
	vuk_hotkey_unregister(12345);
	EXPECT_EQ(events.size(), 2u);
}

// A routing target that notes each event it is sent. The struct itself is the data pointer, so the
// static function can find its list.
struct routed {
	std::vector<hotkey_event> events;
	static void route(void *data, vuk_hotkey_id id, bool pressed)
	{
		static_cast<routed *>(data)->events.push_back({id, pressed});
	}
};

TEST_F(hotkey_registry_test, RoutingSendsEventsToTheRoutingFunctionOrNowhereAndTriggersOnlyWhileOn)
{
	vuk_hotkey_id id = frontend("routed");
	bind(id, {f1});
	routed route;
	vuk_hotkey_set_callback_routing_func(routed::route, &route);

	// From here on both the press and the release go to the routing function, and the hotkey's own
	// callback hears nothing.
	vuk_hotkey_enable_callback_rerouting(true);
	vuk_hotkey_inject_event(f1, true);
	pass({});
	EXPECT_EQ(route.events, (std::vector<hotkey_event>{{id, true}, {id, false}}));
	EXPECT_TRUE(events.empty());
	// This is how the routed side runs the hotkey's own callback. The unknown id in the next line
	// is ignored.
	vuk_hotkey_trigger_routed_callback(id, true);
	vuk_hotkey_trigger_routed_callback(id + 1, true);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}}));

	// Rerouting is still on, so removing the function does not send events back to the hotkey's
	// own callback.
	vuk_hotkey_set_callback_routing_func(nullptr, nullptr);
	vuk_hotkey_inject_event(f1, true);
	pass({});
	EXPECT_EQ(route.events.size(), 2u) << "no routing function: the events vanish";
	EXPECT_EQ(events.size(), 1u);

	vuk_hotkey_enable_callback_rerouting(false);
	vuk_hotkey_trigger_routed_callback(id, false);
	EXPECT_EQ(events.size(), 1u) << "the routed trigger does nothing with routing off";
	// With rerouting off, an injected press reaches the hotkey's own callback directly again.
	vuk_hotkey_inject_event(f1, true);
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, true}}));
}

TEST_F(hotkey_registry_test, AtomicUpdatesRunUnderTheHotkeysLock)
{
	bool ran = false;
	vuk_hotkey_update_atomic(
		[](void *data) {
			EXPECT_EQ(pthread_mutex_trylock(&vuk->hotkeys.mutex), 0) << "recursive, already held";
			// Gives back the extra level that the trylock took on the recursive mutex. Without it
			// the mutex would stay locked after the update ends, and other threads would block on
			// it.
			pthread_mutex_unlock(&vuk->hotkeys.mutex);
			*static_cast<bool *>(data) = true;
		},
		&ran);
	EXPECT_TRUE(ran);
}

TEST_F(hotkey_registry_test, ExhaustedCountersWarnAndNeverHandOutTheInvalidId)
{
	// The last id that can be given out. Handing it out already warns, and the next request warns
	// again and gets the invalid id.
	vuk->hotkeys.next_id = 0xFFFFFFFFFFFFFFFEull;
	EXPECT_EQ(frontend("last"), 0xFFFFFFFFFFFFFFFEull);
	EXPECT_EQ(count_logged(LOG_WARNING, "vuk-hotkey: Available hotkey ids exhausted"), 1u);
	EXPECT_EQ(frontend("refused"), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(count_logged(LOG_WARNING, "vuk-hotkey: Available hotkey ids exhausted"), 2u);
	EXPECT_EQ(frontend_pair(), VUK_INVALID_HOTKEY_PAIR_ID) << "no ids left for its halves";
	EXPECT_EQ(enumerated(), (std::vector<vuk_hotkey_id>{0xFFFFFFFFFFFFFFFEull}));
	EXPECT_EQ(signals, (std::vector<std::string>{"hotkey_register last"}));

	// Gives the hotkey counter room again, so that the pair counter is now the one that runs out.
	vuk->hotkeys.next_id = 10;
	vuk->hotkeys.next_pair_id = 0xFFFFFFFFFFFFFFFEull;
	EXPECT_EQ(frontend_pair(), 0xFFFFFFFFFFFFFFFEull);
	EXPECT_EQ(count_logged(LOG_WARNING, "vuk-hotkey: Available hotkey pair ids exhausted"), 1u);
	EXPECT_EQ(frontend_pair(), VUK_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(count_logged(LOG_WARNING, "vuk-hotkey: Available hotkey pair ids exhausted"), 2u);
	// The accepted pair moved the counter from 10 to 12. The refused one left it alone, so the
	// pair id is settled before any half is registered.
	EXPECT_EQ(vuk->hotkeys.next_id, 12u) << "a refused pair registers no halves";
}

// Pair callback for the shutdown test, where any call is a failure.
bool first_half_of_nothing(void *, vuk_hotkey_pair_id, vuk_hotkey_t *, bool)
{
	ADD_FAILURE() << "called at shutdown";
	return true;
}

// Adds an input type to the hotkey fixture, so that tests can create sources as owners of hotkeys.
class hotkey_owner_test : public hotkey_test {
      protected:
	void SetUp() override
	{
		hotkey_test::SetUp();
		vuk_source_info input = test_input_type("hotkey_input");
		vuk_register_source(&input);
	}
};

TEST_F(hotkey_owner_test, ObjectsHoldTheirHotkeysThroughWeakReferencesUntilTheyGo)
{
	vuk_source *source = vuk_source_create("hotkey_input", "Mic", nullptr, nullptr);
	vuk_source *hidden = vuk_source_create_private("hotkey_input", "Hidden", nullptr);
	// Baseline for the check below that a registered hotkey adds exactly one weak reference to its
	// source.
	int weak_before = source->context.control->weak.load();

	vuk_hotkey_id id = vuk_hotkey_register_source(source, "mute", "Mute", record_event, this);
	EXPECT_EQ(id, 0u);
	// A private source is refused a single hotkey, although it can register a pair further down.
	EXPECT_EQ(vuk_hotkey_register_source(hidden, "mute", "Mute", record_event, this), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(vuk_hotkey_register_source(nullptr, "mute", "Mute", record_event, this), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(vuk_hotkey_register_output(nullptr, "x", "x", record_event, this), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(vuk_hotkey_register_encoder(nullptr, "x", "x", record_event, this), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(vuk_hotkey_register_service(nullptr, "x", "x", record_event, this), VUK_INVALID_HOTKEY_ID);
	EXPECT_EQ(vuk_hotkey_pair_register_source(hidden, "a", "A", "b", "B", nullptr, nullptr, nullptr, nullptr), 0u)
		<< "a private source may register pairs";
	EXPECT_EQ(vuk_hotkey_pair_register_output(nullptr, "a", "A", "b", "B", nullptr, nullptr, nullptr, nullptr),
		  VUK_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(source->context.control->weak.load(), weak_before + 1);
	ASSERT_EQ(source->context.hotkeys.num, 1u);
	// The two hotkeys are the halves of the pair; the refused "mute" left nothing behind.
	EXPECT_EQ(hidden->context.hotkeys.num, 2u);
	EXPECT_EQ(hidden->context.hotkey_pairs.num, 1u);

	vuk_hotkey_id kind = 0;
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id, vuk_hotkey_t *hotkey) {
			EXPECT_NE(vuk_hotkey_get_registerer(hotkey), nullptr);
			*static_cast<vuk_hotkey_id *>(data) = vuk_hotkey_get_registerer_type(hotkey);
			// Stops after the first hotkey, which is the source's "mute" with id 0, so `kind`
			// holds that one's type.
			return false;
		},
		&kind);
	EXPECT_EQ(kind, VUK_HOTKEY_REGISTERER_SOURCE);

	signals.clear();
	vuk_source_release(source);
	vuk_source_release(hidden);
	// Sources are destroyed on a queue of their own. Waiting for an empty task there lets the
	// destruction finish first, so that the unregister signals have arrived before they are
	// compared.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	EXPECT_EQ(signals,
		  (std::vector<std::string>{"hotkey_unregister mute", "hotkey_unregister a", "hotkey_unregister b"}));
	EXPECT_EQ(enumerated(), std::vector<vuk_hotkey_id>{});
	EXPECT_EQ(vuk->hotkeys.hotkey_pairs, nullptr);
}

TEST_F(hotkey_owner_test, ShutdownWithLiveHotkeysCallsAndSignalsNothing)
{
	vuk_source *source = vuk_source_create("hotkey_input", "Mic", nullptr, nullptr);
	vuk_hotkey_id id = vuk_hotkey_register_source(source, "mute", "Mute", record_event, this);
	vuk_hotkey_id front = frontend("front");
	vuk_hotkey_pair_register_frontend("a", "A", "b", "B", first_half_of_nothing, first_half_of_nothing, nullptr,
					  nullptr);
	bind(id, {f1});
	bind(front, {f2});
	// Both hotkeys are held when shutdown starts. Unregistering a held hotkey would send a
	// release, so clearing the lists after these presses makes any such call or signal show up.
	vuk_hotkey_inject_event(f1, true);
	vuk_hotkey_inject_event(f2, true);
	events.clear();
	signals.clear();
	// Left for shutdown, which destroys it after the registry is gone.
	(void)source;
	// Shut down within the test, so that the lists can be checked afterwards.
	vuk_shutdown();
	EXPECT_TRUE(events.empty());
	EXPECT_TRUE(signals.empty());
}

} // namespace
