// Bindings and their saved form: exact JSON, loading rules, the signals they emit, owners' saved
// hotkeys and registration that picks them up.
#include "libvuk/vuk-hotkey-test-support.hpp"

namespace {

// Puts the array under "b" in a holder object, whose JSON text is then copied into a string before
// the holder goes. It also releases the caller's reference, so the result of a save call can be
// passed straight in but must not be used afterwards.
std::string saved_json(vuk_data_array *array)
{
	vuk_data *holder = vuk_data_create();
	vuk_data_set_array(holder, "b", array);
	std::string json = vuk_data_get_json(holder);
	vuk_data_release(holder);
	vuk_data_array_release(array);
	return json;
}

// Parses the text as the value of "b" in a temporary object. The returned array outlives that
// object, and the caller has to release it.
vuk_data_array *array_from(const char *json)
{
	vuk_data *holder = vuk_data_create_from_json((std::string("{\"b\":") + json + "}").c_str());
	vuk_data_array *array = vuk_data_get_array(holder, "b");
	vuk_data_release(holder);
	return array;
}

// Walks the bindings of all hotkeys and keeps the modifiers and key of those that belong to the
// given id, in enumeration order. The callback is a plain function without captures, so the wanted
// id and the result list travel together through the data pointer.
std::vector<std::pair<uint32_t, int>> bindings_of(vuk_hotkey_id id)
{
	using found_bindings = std::pair<vuk_hotkey_id, std::vector<std::pair<uint32_t, int>>>;
	found_bindings found{id, {}};
	vuk_enum_hotkey_bindings(
		[](void *data, size_t, vuk_hotkey_binding_t *binding) {
			auto *found = static_cast<found_bindings *>(data);
			vuk_key_combination_t key = vuk_hotkey_binding_get_key_combination(binding);
			if (vuk_hotkey_binding_get_hotkey_id(binding) == found->first) {
				EXPECT_EQ(vuk_hotkey_get_id(vuk_hotkey_binding_get_hotkey(binding)), found->first);
				found->second.emplace_back(key.modifiers, key.key);
			}
			return true;
		},
		&found);
	return found.second;
}

using HotkeyBindings = hotkey_test;

TEST_F(HotkeyBindings, SavedBindingsWriteOnlyTrueModifiersAndTheKeysName)
{
	vuk_hotkey_id id = frontend("start");
	bind(id, {{VUK_KEY_MODIFIER_CONTROL, VUK_KEY_F1}});
	EXPECT_EQ(saved_json(vuk_hotkey_save(id)), "{\"b\":[{\"control\":true,\"key\":\"VUK_KEY_F1\"}]}");

	// Bits 0x2, 0x4, 0x8 and 0x80 come out as shift, control, alt and command; 0x100 leaves no
	// trace in the saved form.
	bind(id, {{0x2 | 0x4 | 0x8 | 0x80 | 0x100, VUK_KEY_A}, {0, VUK_KEY_NONE}});
	EXPECT_EQ(saved_json(vuk_hotkey_save(id)),
		  "{\"b\":[{\"shift\":true,\"control\":true,\"alt\":true,\"command\":true,\"key\":\"VUK_KEY_A\"},"
		  "{\"key\":\"VUK_KEY_NONE\"}]}");

	// A code without a name is still saved as a binding, with an empty key name and an error in
	// the log.
	bind(id, {{0, static_cast<vuk_key_t>(700)}});
	EXPECT_EQ(saved_json(vuk_hotkey_save(id)), "{\"b\":[{\"key\":\"\"}]}");
	EXPECT_TRUE(logged(LOG_ERROR, "vuk-hotkey: queried unknown key with code 700"));
	// No hotkey has this id, which gives null and not an empty array.
	EXPECT_EQ(vuk_hotkey_save(id + 1), nullptr);
}

TEST_F(HotkeyBindings, LoadingReadsTrueBooleansAndKnownNamesOnly)
{
	vuk_hotkey_id id = frontend("start");
	vuk_data_array *array = array_from(R"([{"control":true,"key":"VUK_KEY_F1"},
		{"shift":false,"alt":"yes","command":true,"key":"VUK_KEY_f1"},
		{"key":"VUK_KEY_NOT_A_KEY"}, {}, {"key":5}])");
	signals.clear();
	vuk_hotkey_load(id, array);
	// Each of the five entries makes a binding, however little of it is usable. In the second,
	// shift is false, alt is a string and not a boolean, and the lower-case f matches no key name,
	// so just command (0x80) with key 0 remains.
	EXPECT_EQ(bindings_of(id),
		  (std::vector<std::pair<uint32_t, int>>{{4, VUK_KEY_F1}, {0x80, 0}, {0, 0}, {0, 0}, {0, 0}}));
	EXPECT_EQ(signals, (std::vector<std::string>{"hotkey_bindings_changed start"}));

	vuk_data_array *empty = vuk_data_array_create();
	vuk_hotkey_load(id, empty);
	vuk_hotkey_load(id, nullptr);
	EXPECT_EQ(signals.size(), 1u) << "null or empty arrays clear silently";
	EXPECT_TRUE(bindings_of(id).empty());
	vuk_data_array_release(empty);
	vuk_data_array_release(array);
}

TEST_F(HotkeyBindings, ReplacingFromCombinationsSignalsWhenAnythingWasAddedOrRemoved)
{
	vuk_hotkey_id id = frontend("start");
	signals.clear();
	vuk_hotkey_load_bindings(id, nullptr, 0);
	EXPECT_TRUE(signals.empty()) << "nothing to remove, nothing added";
	// Three bindings added in one call give one signal, and removing all three gives one more.
	bind(id, {{0, VUK_KEY_A}, {0, VUK_KEY_B}, {0, VUK_KEY_C}});
	vuk_hotkey_load_bindings(id, nullptr, 0);
	EXPECT_EQ(signals,
		  (std::vector<std::string>{"hotkey_bindings_changed start", "hotkey_bindings_changed start"}));
	EXPECT_TRUE(bindings_of(id).empty());
}

TEST_F(HotkeyBindings, ReplacingAHeldBindingReleasesItBeforeTheNewOnesExist)
{
	vuk_hotkey_id id = frontend("held");
	vuk_hotkey_id other = frontend("other");
	bind(id, {{0, VUK_KEY_A}});
	bind(other, {{0, VUK_KEY_B}});
	// Rebinding drops the A binding and appends C, which puts this hotkey's binding behind the one
	// of the other hotkey.
	bind(id, {{0, VUK_KEY_C}});
	vuk_hotkey_inject_event({0, VUK_KEY_C}, true);
	// No pass runs after the press, so the release event can only come from this replacement.
	bind(id, {{0, VUK_KEY_D}});
	EXPECT_EQ(events, (std::vector<hotkey_event>{{id, true}, {id, false}}));
	std::vector<vuk_hotkey_id> order;
	vuk_enum_hotkey_bindings(
		[](void *data, size_t, vuk_hotkey_binding_t *binding) {
			static_cast<std::vector<vuk_hotkey_id> *>(data)->push_back(
				vuk_hotkey_binding_get_hotkey_id(binding));
			return true;
		},
		&order);
	EXPECT_EQ(order, (std::vector<vuk_hotkey_id>{other, id})) << "removal keeps the order of the rest";
}

TEST_F(HotkeyBindings, PairsLoadAndSaveEachHalfOnItsOwn)
{
	vuk_hotkey_pair_id pair =
		vuk_hotkey_pair_register_frontend("on", "On", "off", "Off", nullptr, nullptr, nullptr, nullptr);
	vuk_data_array *first = array_from(R"([{"key":"VUK_KEY_F1"}])");
	vuk_data_array *second = array_from(R"([{"key":"VUK_KEY_F2"}])");
	vuk_hotkey_pair_load(pair, first, second);
	// With both arrays null the call changes nothing, whereas a single null further down clears
	// its half.
	vuk_hotkey_pair_load(pair, nullptr, nullptr);
	// The pair is the first registration in this test, so its halves are hotkeys 0 and 1.
	EXPECT_EQ(bindings_of(0), (std::vector<std::pair<uint32_t, int>>{{0, VUK_KEY_F1}}));

	vuk_data_array *saved0 = nullptr;
	// A recognisable non-null value that is only compared: an unknown pair id must leave both
	// output pointers as they were.
	vuk_data_array *untouched = reinterpret_cast<vuk_data_array *>(&pair);
	vuk_hotkey_pair_save(pair, &saved0, nullptr);
	vuk_hotkey_pair_save(pair + 1, &untouched, &untouched);
	EXPECT_EQ(untouched, reinterpret_cast<vuk_data_array *>(&pair));
	EXPECT_EQ(saved_json(saved0), "{\"b\":[{\"key\":\"VUK_KEY_F1\"}]}");

	vuk_hotkey_pair_load(pair, nullptr, second);
	EXPECT_TRUE(bindings_of(0).empty()) << "a null array clears that half";
	vuk_data_array *saved1 = nullptr;
	// saved_json has already released the array saved0 pointed to, so the pointer can be
	// overwritten here.
	vuk_hotkey_pair_save(pair, &saved0, &saved1);
	EXPECT_EQ(saved_json(saved0), "{\"b\":[]}");
	EXPECT_EQ(saved_json(saved1), "{\"b\":[{\"key\":\"VUK_KEY_F2\"}]}");
	// Loading does not take over the caller's references, so both arrays are still the test's to
	// release.
	vuk_data_array_release(first);
	vuk_data_array_release(second);
}

// Adds an input type to the hotkey fixture, so that tests can create sources that own hotkeys.
class hotkey_owner_bindings_test : public hotkey_test {
      protected:
	void SetUp() override
	{
		hotkey_test::SetUp();
		vuk_source_info input = test_input_type("hotkey_input");
		vuk_register_source(&input);
	}
};

TEST_F(hotkey_owner_bindings_test, RegistrationLoadsTheOwnersSavedArrayBeforeItAnnouncesTheHotkey)
{
	vuk_data *saved = vuk_data_create_from_json(
		R"({"mute":[{"alt":true,"key":"VUK_KEY_M"}],"unmute":[],"other":{"key":"VUK_KEY_X"}})");
	vuk_source *source = vuk_source_create("hotkey_input", "Mic", nullptr, saved);
	// The source keeps what it needs of the saved data: the registrations below still find their
	// bindings after this release.
	vuk_data_release(saved);
	signals.clear();
	vuk_hotkey_id mute = vuk_hotkey_register_source(source, "mute", "Mute", record_event, this);
	vuk_hotkey_id unmute = vuk_hotkey_register_source(source, "unmute", "Unmute", record_event, this);
	vuk_hotkey_id other = vuk_hotkey_register_source(source, "other", "Other", record_event, this);
	// Only "mute" has a binding to load, so it alone gets a change signal, and that comes ahead of
	// its registration signal. The empty array and the object under "other" load nothing and stay
	// silent.
	EXPECT_EQ(signals, (std::vector<std::string>{"hotkey_bindings_changed mute", "hotkey_register mute",
						     "hotkey_register unmute", "hotkey_register other"}));
	EXPECT_EQ(bindings_of(mute), (std::vector<std::pair<uint32_t, int>>{{8, VUK_KEY_M}}));
	EXPECT_TRUE(bindings_of(unmute).empty());
	EXPECT_TRUE(bindings_of(other).empty()) << "not an array";

	vuk_data *out = vuk_hotkeys_save_source(source);
	EXPECT_STREQ(vuk_data_get_json(out), R"({"mute":[{"alt":true,"key":"VUK_KEY_M"}],"unmute":[],"other":[]})");
	// Unlike vuk_hotkey_load, which replaces, loading for a whole source appends, so the one saved
	// binding of "mute" is there twice afterwards.
	vuk_hotkeys_load_source(source, out);
	vuk_data_release(out);
	out = vuk_hotkeys_save_source(source);
	EXPECT_STREQ(
		vuk_data_get_json(out),
		R"({"mute":[{"alt":true,"key":"VUK_KEY_M"},{"alt":true,"key":"VUK_KEY_M"}],"unmute":[],"other":[]})")
		<< "loading adds to what is there";
	// A null source or null data changes nothing; the save after the unregistration still shows
	// two bindings.
	vuk_hotkeys_load_source(nullptr, out);
	vuk_hotkeys_load_source(source, nullptr);
	vuk_data_release(out);

	// An unregistered hotkey loses its key in the saved object, whereas one that merely has no
	// bindings keeps an empty array.
	vuk_hotkey_unregister(unmute);
	out = vuk_hotkeys_save_source(source);
	EXPECT_STREQ(vuk_data_get_json(out),
		     R"({"mute":[{"alt":true,"key":"VUK_KEY_M"},{"alt":true,"key":"VUK_KEY_M"}],"other":[]})");
	vuk_data_release(out);
	vuk_source_release(source);
}

TEST_F(hotkey_owner_bindings_test, AnObjectWithoutHotkeysHasNoSavedForm)
{
	vuk_source *source = vuk_source_create("hotkey_input", "Mic", nullptr, nullptr);
	// A source with no hotkeys gives null and not an empty object, the same answer as for a null
	// owner.
	EXPECT_EQ(vuk_hotkeys_save_source(source), nullptr);
	EXPECT_EQ(vuk_hotkeys_save_source(nullptr), nullptr);
	EXPECT_EQ(vuk_hotkeys_save_output(nullptr), nullptr);
	EXPECT_EQ(vuk_hotkeys_save_encoder(nullptr), nullptr);
	EXPECT_EQ(vuk_hotkeys_save_service(nullptr), nullptr);
	vuk_source_release(source);
}

} // namespace
