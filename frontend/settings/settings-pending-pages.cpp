// The Output page has no bitrate to tell yet, so the stream delay shows no estimate.
#include "settings/vuk-basic-settings.hpp"

std::optional<int> VUKBasicSettings::CurrentStreamBitrate()
{
	return std::nullopt;
}
