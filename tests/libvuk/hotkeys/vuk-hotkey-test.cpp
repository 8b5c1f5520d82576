// The hotkey part's start and end: its texts, the virtual-key table, its lock and its thread.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"

#include "libvuk/util/keys.h"
#include "libvuk/util/threading.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using HotkeyCore = core_test;

TEST_F(HotkeyCore, TheHotkeyPartStartsWithItsTextsKeysAndThread)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	EXPECT_EQ(hotkeys.signals, vuk_get_signal_handler());
	EXPECT_STREQ(hotkeys.mute, "Mute");
	EXPECT_STREQ(hotkeys.unmute, "Unmute");
	EXPECT_STREQ(hotkeys.push_to_mute, "Push-to-mute");
	EXPECT_STREQ(hotkeys.push_to_talk, "Push-to-talk");
	EXPECT_STREQ(hotkeys.sceneitem_show, "Show '%1'");
	EXPECT_STREQ(hotkeys.sceneitem_hide, "Hide '%1'");
	for (int key = 0; key < 636; key++)
		EXPECT_EQ(hotkeys.virtual_keys[key], vuk_key_to_virtual_key(static_cast<vuk_key_t>(key))) << key;
	EXPECT_EQ(hotkeys.virtual_keys[VUK_KEY_SHIFT], 0x10);
	EXPECT_TRUE(hotkeys.thread_started);
	EXPECT_TRUE(hotkeys.strict_modifiers);
	EXPECT_EQ(os_event_try(hotkeys.stop_event), EAGAIN) << "the stop event starts unsignalled";

	// The lock is recursive: the registry takes it again from its own callbacks.
	ASSERT_EQ(pthread_mutex_lock(&hotkeys.mutex), 0);
	EXPECT_EQ(pthread_mutex_trylock(&hotkeys.mutex), 0);
	pthread_mutex_unlock(&hotkeys.mutex);
	pthread_mutex_unlock(&hotkeys.mutex);
}

// The kernel keeps the first 15 bytes of a thread's name.
int threads_named(const std::string &name)
{
	int count = 0;
	for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
		std::ifstream comm(task.path() / "comm");
		std::string line;
		std::getline(comm, line);
		count += line == name;
	}
	return count;
}

TEST_F(HotkeyCore, ShutdownStopsTheHotkeyThread)
{
	const std::string name = std::string("libvuk: hotkey thread").substr(0, 15);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (threads_named(name) == 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(threads_named(name), 1);
	vuk_shutdown();
	EXPECT_EQ(threads_named(name), 0) << "joined before shutdown returns";
}

} // namespace
