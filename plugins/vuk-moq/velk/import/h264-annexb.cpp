// Splitting an Annex B stream into NAL units at its 3- and 4-byte start codes.
#include "velk/import/h264-annexb.hpp"

namespace velk {

// Finds start codes and hands out the bytes between them as views, without copying.
// annexb_next_nal checks the leading code once through annexb_start_code, then lets
// annexb_find_start_code locate the end of each unit and keeps that code's length in front for the
// next call. Bytes after the last start code stay in rest for the caller.
ImportResult<std::optional<size_t>> annexb_start_code(std::span<const uint8_t> b)
{
	if (b.size() <= 2)
		return std::optional<size_t>();
	if (b[0] != 0 || b[1] != 0)
		return ImportError("missing Annex B start code");
	if (b[2] == 1)
		return std::optional<size_t>(3);
	if (b[2] > 1)
		return ImportError("invalid Annex B start code");
	if (b.size() == 3)
		return std::optional<size_t>();
	if (b[3] == 1)
		return std::optional<size_t>(4);
	return ImportError("missing Annex B start code");
}

std::optional<StartCode> annexb_find_start_code(std::span<const uint8_t> d)
{
	const size_t n = d.size();
	size_t i = 0;
	// The third byte decides how far to jump: above 1 it belongs to no start code, so three bytes
	// go at once. i never passes n, so the subtraction cannot wrap.
	while (n - i >= 3) {
		uint8_t third = d[i + 2];
		if (third == 1) {
			if (d[i] == 0 && d[i + 1] == 0)
				return StartCode{i, 3};
			i += 3;
		} else if (third == 0) {
			if (n - i == 3)
				return std::nullopt;
			uint8_t fourth = d[i + 3];
			if (fourth == 0) {
				i += 1;
			} else if (fourth == 1 && d[i + 1] == 0) {
				// At i = 5, 00 00 00 01 gives offset 5 and length 4, while FF 00 00 01 gives
				// offset 6 and length 3.
				if (d[i] == 0)
					return StartCode{i, 4};
				return StartCode{i + 1, 3};
			} else {
				i += 4;
			}
		} else {
			i += 3;
		}
	}
	return std::nullopt;
}

ImportResult<std::optional<std::span<const uint8_t>>> annexb_next_nal(AnnexbNalIterator &iterator)
{
	using Unit = std::optional<std::span<const uint8_t>>;
	if (!iterator.front) {
		auto code = annexb_start_code(iterator.rest);
		if (!code)
			return code.error();
		if (!*code)
			return Unit();
		iterator.front = **code;
	}
	std::span<const uint8_t> after = iterator.rest.subspan(*iterator.front);
	auto next = annexb_find_start_code(after);
	if (!next)
		return Unit();
	std::span<const uint8_t> unit = after.first(next->offset);
	iterator.rest = after.subspan(next->offset);
	iterator.front = next->length;
	return Unit(unit);
}

} // namespace velk
