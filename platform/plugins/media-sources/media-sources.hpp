// The source types of the media-sources module, each registered by its own file.
#pragma once

void register_media_source();
