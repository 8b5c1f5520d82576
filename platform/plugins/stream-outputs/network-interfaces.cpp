// Reads the interfaces' addresses with getifaddrs.
#include "network-interfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

// Walks the linked list that getifaddrs allocates, turns each IPv4 or IPv6 address into text and
// frees the list once after the loop; when the call fails the result is an empty vector.
std::vector<interface_address> list_interface_addresses()
{
	std::vector<interface_address> addresses;
	ifaddrs *interfaces = nullptr;
	if (getifaddrs(&interfaces) != 0)
		return addresses;
	for (const ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
		// ifa_addr is null for an interface without an address, so it is tested before sa_family
		// is read through it.
		if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
			continue;
		const int family = entry->ifa_addr->sa_family;
		const void *address = nullptr;
		if (family == AF_INET)
			address = &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
		else if (family == AF_INET6)
			address = &reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr;
		else
			continue;
		char text[INET6_ADDRSTRLEN] = {};
		if (!inet_ntop(family, address, text, sizeof(text)))
			continue;
		addresses.push_back({std::string(entry->ifa_name) + " (" + text + ")", text});
	}
	freeifaddrs(interfaces);
	return addresses;
}
