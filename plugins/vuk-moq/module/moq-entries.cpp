// The table of the MoQ library's C entries in use.
#include "module/moq-entries.hpp"

#include <atomic>

namespace vuk_moq {
namespace {

// Null stands for the library's own table. The constant initializer makes moq() usable even while
// other static objects are being constructed.
std::atomic<const MoqEntries *> current{nullptr};

} // namespace

const MoqEntries &library_entries()
{
	// Filled by position, so the order must follow the fields of MoqEntries. Swapping two entries
	// of the same signature, such as moq_media_close and moq_session_close, would still compile.
	static const MoqEntries entries = {
		moq_log_level,
		moq_origin_create,
		moq_origin_close,
		moq_origin_publish,
		moq_origin_consume,
		moq_consume_close,
		moq_broadcast_create,
		moq_broadcast_close,
		moq_media_create,
		moq_media_write,
		moq_media_close,
		moq_session_connect,
		moq_session_close,
		moq_consume_catalog,
		moq_catalog_close,
		moq_catalog_video_config,
		moq_catalog_video_subscribe,
		moq_track_close,
		moq_frame_chunk,
		moq_frame_close,
	};
	return entries;
}

const MoqEntries &moq()
{
	// Pairs with the release store in set_moq_entries, so a thread that sees a new table also sees
	// its contents.
	const MoqEntries *entries = current.load(std::memory_order_acquire);
	return entries ? *entries : library_entries();
}

void set_moq_entries(const MoqEntries *entries)
{
	current.store(entries, std::memory_order_release);
}

} // namespace vuk_moq
