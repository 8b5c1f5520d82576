// Addresses of the update server's files: global.ini's General/UpdateServiceURL followed by
// "/update_studio/" and the file; empty while no server is set, which turns updates off.
#pragma once

#include <string>

std::string UpdateServerURL(const std::string &file);
