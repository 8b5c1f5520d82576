// The copy of the program's command line, kept for modules; it survives shutdown until freed there.
#include "vuk.h"
#include "vuk-cmdline-internal.hpp"

#include "util/bmem.h"

#include <cstring>

namespace {

vuk_cmdline_args stored_args = {0, nullptr};

} // namespace

void vuk_set_cmdline_args(int argc, const char *const *argv)
{
	if (stored_args.argv || argc < 0 || !argv)
		return;

	// One block: the null-terminated pointer vector, then every text.
	size_t size = sizeof(char *) * (static_cast<size_t>(argc) + 1);
	for (int i = 0; i < argc; i++)
		size += strlen(argv[i] ? argv[i] : "") + 1;

	char **vector = static_cast<char **>(bmalloc(size));
	char *text = reinterpret_cast<char *>(vector + argc + 1);
	for (int i = 0; i < argc; i++) {
		const char *arg = argv[i] ? argv[i] : "";
		size_t length = strlen(arg) + 1;
		memcpy(text, arg, length);
		vector[i] = text;
		text += length;
	}
	vector[argc] = nullptr;
	stored_args = {argc, vector};
}

vuk_cmdline_args vuk_get_cmdline_args(void)
{
	return stored_args;
}

void vuk_free_cmdline_args(void)
{
	bfree(stored_args.argv);
	stored_args = {0, nullptr};
}
