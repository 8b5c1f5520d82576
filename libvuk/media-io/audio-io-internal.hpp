// The audio thread's wait for its next block, which benchmarks replace to run blocks back to back.
#pragma once

#include "util/c99defs.h"

#include <cstdint>

namespace libvuk::media {

using sleep_until_fn = bool (*)(uint64_t target_ns);

// Null restores the real wait; takes effect with the next block of every audio output.
EXPORT void set_audio_thread_sleep(sleep_until_fn sleep_until);

} // namespace libvuk::media
