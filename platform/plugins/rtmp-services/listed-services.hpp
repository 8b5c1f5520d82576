// The module's platforms, read from its data folder when it loads and kept until it unloads.
#pragma once

#include "service-catalogue.hpp"

void load_listed_services();
void free_listed_services();
const std::vector<listed_service> &listed_services();
// The platform of that name, or null.
const listed_service *find_listed_service(const std::string &name);
