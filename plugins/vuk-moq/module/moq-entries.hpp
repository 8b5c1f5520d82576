// The C entries of the MoQ library that the module calls, as one table: the module reaches the
// library only through it, and tests put a table of their own in its place.
#pragma once

#include "libmoq/moq.h"

namespace vuk_moq {

struct MoqEntries {
	decltype(&moq_log_level) log_level;
	decltype(&moq_origin_create) origin_create;
	decltype(&moq_origin_close) origin_close;
	decltype(&moq_origin_publish) origin_publish;
	decltype(&moq_origin_consume) origin_consume;
	decltype(&moq_consume_close) consume_close;
	decltype(&moq_broadcast_create) broadcast_create;
	decltype(&moq_broadcast_close) broadcast_close;
	decltype(&moq_media_create) media_create;
	decltype(&moq_media_write) media_write;
	decltype(&moq_media_close) media_close;
	decltype(&moq_session_connect) session_connect;
	decltype(&moq_session_close) session_close;
	decltype(&moq_consume_catalog) consume_catalog;
	decltype(&moq_catalog_close) catalog_close;
	decltype(&moq_catalog_video_config) catalog_video_config;
	decltype(&moq_catalog_video_subscribe) catalog_video_subscribe;
	decltype(&moq_track_close) track_close;
	decltype(&moq_frame_chunk) frame_chunk;
	decltype(&moq_frame_close) frame_close;
};

// The library's own entries.
const MoqEntries &library_entries();
// The table in use.
const MoqEntries &moq();
// Null puts the library's entries back; the table must outlive every call made through it.
void set_moq_entries(const MoqEntries *entries);

} // namespace vuk_moq
