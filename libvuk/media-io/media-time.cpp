// Frame and nanosecond conversions through a 128-bit product, so long runs never drift or overflow.
#include "media-time.h"

extern "C" {

uint64_t audio_frames_to_ns(uint32_t sample_rate, uint64_t frames)
{
	if (!sample_rate)
		return 0;
	return uint64_t((unsigned __int128)frames * 1000000000u / sample_rate);
}

uint64_t ns_to_audio_frames(uint32_t sample_rate, uint64_t ns)
{
	return uint64_t((unsigned __int128)ns * sample_rate / 1000000000u);
}

} // extern "C"
