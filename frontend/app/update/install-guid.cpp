// Making the identifier once per installation from the system's secure random source.
#include "app/update/install-guid.hpp"

#include "app/vuk-app.hpp"

#include <sys/random.h>

#include <cstdint>
#include <mutex>

namespace {

// Supplies the installation's identifier, making and storing one on first need. The lock covers
// both the lookup and the storing, so two threads asking at once cannot create different ones.
// Without an application or its settings the result is empty and nothing is stored.
std::mutex install_guid_mutex;

uint32_t secure_random_number()
{
	uint32_t value = 0;
	auto *bytes = reinterpret_cast<char *>(&value);
	size_t filled = 0;
	// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
	// requests the rest.
	while (filled < sizeof(value)) {
		const ssize_t got = getrandom(bytes + filled, sizeof(value) - filled, 0);
		if (got > 0)
			filled += static_cast<size_t>(got);
	}
	return value;
}

} // namespace

std::string GetInstallGUID()
{
	std::lock_guard<std::mutex> lock(install_guid_mutex);
	config_t *config = App() ? App()->GetAppConfig() : nullptr;
	if (!config)
		return {};
	const char *stored = config_get_string(config, "General", "InstallGUID");
	if (stored && *stored)
		return stored;

	static const char digits[] = "0123456789abcdef";
	std::string guid;
	// The top four bits pick the digit: 0xA3000000 >> 28 is 10, which gives 'a'.
	for (int i = 0; i < 40; i++)
		guid += digits[secure_random_number() >> 28];
	config_set_string(config, "General", "InstallGUID", guid.c_str());
	return guid;
}
