// The installation identifier sent with every request to the update server.
#pragma once

#include <string>

// General/InstallGUID of global.ini; an absent or empty one is replaced by 40 fresh lower-case
// hexadecimal digits.
std::string GetInstallGUID();
