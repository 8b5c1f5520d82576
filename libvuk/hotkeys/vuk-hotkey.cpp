// The hotkey part's start and end: its texts, the virtual-key table, its lock, its key state, and
// the thread that polls every 25 ms until shutdown signals it.

#include "util/bmem.h"
#include "util/keys.h"
#include "vuk-hotkey-internal.hpp"
#include "vuk-hotkey-key-state.hpp"

#include <cerrno>

namespace {

// Sets up the hotkey state inside vuk->hotkeys, polls it from a thread of its own and takes it
// down again. Init prepares the lock, the key state and the stop event before it starts the
// thread, which makes a pass whenever its 25 ms wait on that event times out. Shutdown has two
// steps in a fixed order: vuk_hotkeys_stop_thread signals and joins, and then vuk_hotkeys_free
// releases the state, which no pass may be using by then.
constexpr int key_count = 636;

void *vuk_hotkey_thread(void *name)
{
	os_set_thread_name("libvuk: hotkey thread");
	const char *profile_name = static_cast<const char *>(name);
	profile_register_root(profile_name, 25000000);

	// Fetched once, so the wait does not go through vuk, which the loop tests for null before a
	// pass.
	os_event *stop_event = vuk->hotkeys.stop_event;
	while (stop_event && os_event_timedwait(stop_event, 25) == ETIMEDOUT) {
		if (!vuk)
			continue;
		hotkey_thread_pass(profile_name);
		profile_reenable_thread();
	}
	return nullptr;
}

} // namespace

void vuk_hotkeys_init(void)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	hotkeys.signals = vuk->signals;
	hotkeys.mute = bstrdup("Mute");
	hotkeys.unmute = bstrdup("Unmute");
	hotkeys.push_to_mute = bstrdup("Push-to-mute");
	hotkeys.push_to_talk = bstrdup("Push-to-talk");
	hotkeys.sceneitem_show = bstrdup("Show '%1'");
	hotkeys.sceneitem_hide = bstrdup("Hide '%1'");

	// Indexed directly by key value, 0 to 635.
	hotkeys.virtual_keys = static_cast<int *>(bmalloc(sizeof(int) * key_count));
	for (int key = 0; key < key_count; key++)
		hotkeys.virtual_keys[key] = vuk_key_to_virtual_key(static_cast<vuk_key_t>(key));

	if (mutex_init_recursive(&hotkeys.mutex) != 0)
		bcrash("Failed to create the hotkeys mutex");
	hotkeys.mutex_ready = true;
	hotkeys.next_id = 0;
	hotkeys.next_pair_id = 0;
	hotkeys.name_map_once = PTHREAD_ONCE_INIT;
	// own_key_state is the owner, key_state the pointer in use; free deletes through the owner
	// alone.
	hotkeys.own_key_state = vuk_key_state_open();
	hotkeys.key_state = hotkeys.own_key_state;
	// A manual event stays signalled, so a stop sent in the middle of a pass still ends the next
	// wait.
	if (os_event_init(&hotkeys.stop_event, OS_EVENT_TYPE_MANUAL) != 0)
		bcrash("Failed to create the hotkey thread's stop event");
	// Stored before the thread starts, so that start-up has made all its allocations once it returns.
	// The blank before "ms" is a no-break space.
	const char *profile_name = profile_store_name(vuk->name_store, "vuk_hotkey_thread(%g\u00a0ms)", 25.0);
	if (pthread_create(&hotkeys.thread, nullptr, vuk_hotkey_thread, const_cast<char *>(profile_name)) != 0)
		bcrash("Failed to create the hotkey thread");
	hotkeys.thread_started = true;
	hotkeys.strict_modifiers = true;
}

void vuk_hotkeys_stop_thread(void)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	if (hotkeys.thread_started) {
		os_event_signal(hotkeys.stop_event);
		pthread_join(hotkeys.thread, nullptr);
		hotkeys.thread_started = false;
	}
	// Destroyed after the join, since the thread waits on it.
	os_event_destroy(hotkeys.stop_event);
	hotkeys.stop_event = nullptr;
}

void vuk_hotkeys_free(void)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	char **texts[] = {&hotkeys.mute,         &hotkeys.unmute,         &hotkeys.push_to_mute,
			  &hotkeys.push_to_talk, &hotkeys.sceneitem_show, &hotkeys.sceneitem_hide};
	for (char **text : texts) {
		bfree(*text);
		*text = nullptr;
	}
	free_key_name_map();
	delete hotkeys.own_key_state;
	hotkeys.own_key_state = hotkeys.key_state = nullptr;
	bfree(hotkeys.virtual_keys);
	hotkeys.virtual_keys = nullptr;
	// The flag keeps free from destroying a mutex that was never made.
	if (hotkeys.mutex_ready)
		pthread_mutex_destroy(&hotkeys.mutex);
	hotkeys.mutex_ready = false;
}
