// MP4 boxes one after another, with the movie and fragment boxes read into their records.
#include "velk/import/fmp4-box.hpp"

#include <string>

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::span<const uint8_t> bytes(data, size);
	for (;;) {
		auto box = mp4_next_box(bytes);
		if (!box || !*box)
			break;
		const size_t total = (*box)->total_size();
		if (total == 0 || total > bytes.size())
			break;
		const std::string type = fourcc_text((*box)->type);
		if (type == "moov")
			(void)mp4_read_moov((*box)->payload);
		else if (type == "moof")
			(void)mp4_read_moof((*box)->payload);
		bytes = bytes.subspan(total);
	}
	return 0;
}
