// The file-outputs module: recordings through libavformat, and the replay buffer.
#include "file-outputs.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "File recording and replay buffer outputs over libavformat";
}

EXPORT bool vuk_module_load(void)
{
	register_file_outputs();
	register_replay_buffer();
	return true;
}
}
