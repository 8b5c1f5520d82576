// Locale files as the program and its modules read their texts: a base file with a second one over
// it (the input split at its first piece), and look-ups of keys they hold and do not hold.
#include "fuzz-input.hpp"
#include "input-file.hpp"
#include "quiet-logs.hpp"
#include "util/text-lookup.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	vuk_fuzz::FuzzInput input(data, size);
	const auto base = input.piece(true);
	const auto over = input.rest();
	const std::string base_path = vuk_fuzz::input_file("en-US.ini", base.data(), base.size());
	const std::string over_path = vuk_fuzz::input_file("de-DE.ini", over.data(), over.size());
	text_lookup_t *lookup = text_lookup_create(base_path.c_str());
	if (!lookup)
		return 0;
	(void)text_lookup_add(lookup, over_path.c_str());
	// The first key of each file, and keys no file has.
	const std::string keys[] = {std::string(vuk_fuzz::as_text(base).substr(0, vuk_fuzz::as_text(base).find('='))),
				    std::string(vuk_fuzz::as_text(over).substr(0, vuk_fuzz::as_text(over).find('='))),
				    "Name", "Basic.Main.Scenes", ""};
	for (const std::string &key : keys) {
		const char *text = nullptr;
		if (text_lookup_getstr(lookup, key.c_str(), &text) && !text)
			std::abort();
	}
	text_lookup_destroy(lookup);
	return 0;
}
