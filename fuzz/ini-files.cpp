// Ini files as the program's configuration and profiles are read: from a file (a byte-order mark
// and all) and from text. Saving is stable: what a saved file reads back as saves the same bytes.
#include "input-file.hpp"
#include "quiet-logs.hpp"
#include "util/config-file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

std::string contents(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file read and saved again: its sections' count, and nothing when it could not be read.
std::optional<size_t> read_and_save(const std::string &path)
{
	config_t *config = nullptr;
	if (config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
		return std::nullopt;
	const size_t sections = config_num_sections(config);
	for (size_t i = 0; i < sections; i++) {
		const char *section = config_get_section(config, i);
		(void)config_get_string(config, section, "Name");
		(void)config_get_int(config, section, "Width");
	}
	const int saved = config_save(config);
	config_close(config);
	if (saved != CONFIG_SUCCESS)
		return std::nullopt;
	return sections;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	const std::string text(reinterpret_cast<const char *>(data), size);
	config_t *from_text = nullptr;
	if (config_open_string(&from_text, text.c_str()) == CONFIG_SUCCESS)
		config_close(from_text);

	const std::string path = vuk_fuzz::input_file("basic.ini", data, size);
	const auto first = read_and_save(path);
	if (!first)
		return 0;
	const std::string saved = contents(path);
	const auto second = read_and_save(path);
	if (!second || *second != *first || contents(path) != saved)
		std::abort();
	return 0;
}
