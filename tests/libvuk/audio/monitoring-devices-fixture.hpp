// Playback devices for monitoring tests: a fake sound server that opens only the ids it serves
// and remembers every id asked for. Kept apart from the core's record, whose global shares the
// audio namespace's name.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace monitoring_test {

// Monitors then open their devices on the fake server; `restore` brings back the usual choice.
void serve_devices(const std::set<std::string> &ids);
void restore_devices();
// The null device alone, reporting `default_id` as the system's default device.
void serve_null_device(const char *default_id);
std::vector<std::string> opened_devices();
// Opens of `id` wait, inside the open, until `release_held_opens`; `held_open_waiting` tells
// whether one is waiting there now.
void hold_opens_of(const std::string &id);
bool held_open_waiting();
void release_held_opens();

} // namespace monitoring_test
