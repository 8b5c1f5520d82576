// The multitrack configuration service's answer as the go-live request reads it: parsed with its
// depth bound, read into the stream's configuration and written back as the log shows it.
// Only the JSON library's own exceptions are expected: the caller turns them into its message.
#include "main-window/multitrack/go-live-config.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	try {
		const nlohmann::json parsed = ParseGoLiveJson(text);
		const GoLiveConfig config = parsed.get<GoLiveConfig>();
		const nlohmann::json written = config;
		(void)written.dump();
	} catch (const nlohmann::json::exception &) {
	}
	return 0;
}
