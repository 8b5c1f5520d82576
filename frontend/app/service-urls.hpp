// The addresses of the outside services, each a "General" key of global.ini: empty by default,
// which turns that feature off.
#pragma once

#include <string>

// The service's base address with its trailing slashes dropped and the path appended; empty when
// none is set or the address is neither https nor plain http to a loopback address.
std::string ServiceURL(const char *key, const char *path);
