// The machine's network interfaces with their addresses, for the list of addresses to send from.
#pragma once

#include <string>
#include <vector>

struct interface_address {
	std::string name;    // "eth0 (192.0.2.7)"
	std::string address; // "192.0.2.7"
};

// Every IPv4 and IPv6 address of the interfaces that are up, in the system's order.
std::vector<interface_address> list_interface_addresses();
