// Which FFmpeg decoder a catalog's codec string asks for.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <string_view>

namespace vuk_moq {

// By case-insensitive prefix ("avc1.64001f" is H.264); AV_CODEC_ID_NONE when nothing matches.
AVCodecID decoder_codec_id(std::string_view codec);

} // namespace vuk_moq
