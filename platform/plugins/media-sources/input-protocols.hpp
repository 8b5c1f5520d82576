// What the media source's input may be opened through: a local file by the file protocol alone, a
// stream by the network protocols alone, and an address that listens for callers only when asked.
#pragma once

#include <string>

struct AVDictionary;

struct input_address {
	bool is_local_file = true;
	std::string path;
	// Whether an address that opens a port here for others to call may be opened.
	bool may_listen = false;
};

// Whether the address asks its protocol to wait for a caller ("listen" or an SRT listener mode).
bool is_listening_address(const std::string &url);

// The address to hand libavformat and the options that keep it to its protocols; false with the
// reason in `error` for an input that must not be opened.
bool open_options_for(const input_address &input, std::string &url, AVDictionary **options, std::string &error);
