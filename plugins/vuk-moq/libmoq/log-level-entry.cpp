// moq_log_level: installs the library's log output at the level the text names.
#include "libmoq/entry-frame.hpp"
#include "libmoq/log-level.hpp"
#include "libmoq/log-setup.hpp"
#include "libmoq/moq.h"

using namespace moq;

extern "C" int32_t moq_log_level(const char *level, size_t level_len)
{
	return run_entry([&]() -> Outcome {
		std::string_view text;
		if (auto error = check_text(level, level_len, text))
			return *error;
		auto parsed = parse_log_level(text);
		if (!parsed.ok())
			return Error{ErrorKind::Level, parsed.error()};
		// Installed once per process; a second install is refused.
		if (log_init(parsed.value()))
			return Error{ErrorKind::Panic, {}};
		return 0;
	});
}
