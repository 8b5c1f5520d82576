// The block list's table, decisions and exit report.
#include "app/dll-block-list.hpp"

#include <cwchar>
#include <cwctype>

// Decides whether a module may load by comparing the end of its path, and for some entries its
// build timestamp, with this table. InstallDllBlockList must run first, because an entry whose
// length is still 0 is skipped. ShouldBlockModule then counts refusals in the entries themselves,
// and BlockedDllReport turns those counts into text. Names must be in lower case, as the path is
// lowered before the comparison. The leading backslash makes a name match a whole file name:
// "\hookdll.dll" does not match "myhookdll.dll".
BlockedDll blockedDlls[blockedDllCount] = {
	{L"\\dbroverlayiconbackuped.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\rtsshooks.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\axonoverlay.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\action_x64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\atkdx11disp.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\sendori.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\asproxy64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\nahimicmsidevprops.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\nahimicmsiosd.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\fraps64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\gtii-osd64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\gtii-osd64-vk.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\pxshw10_x64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\wintab32.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\mc_trans_video_imagescaler.dll", 0, 1455495131, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\wslbscr64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\easyhook64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\rtsultramonhook.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\hookdll.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\coresync_x64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\f_sps.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\t_prevent64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\bdcam64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\ctxdsendpoints64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\unitycapturefilter64bit.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\vseefacecamera64bit.dll", 0, 1666993098, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\live3dvirtualcam\\lib64_new2.dll", 0, 1678695956, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\live3dvirtualcam\\lib64_new.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\live3dvirtualcam\\lib64.dll", 0, 0, BlockedDllMethod::Block, 0},
	{L"\\vmc_camerafilter64bit.dll", 0, 1671349891, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\holisticmotioncapturefilter64bit.dll", 0, 1680044549, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\streamdeckplugin.dll", 0, 1706745600, BlockedDllMethod::BlockOlderThan, 0},
	{L"\\lsvcam.dll", 0, 0, BlockedDllMethod::Block, 0},
};

namespace {

bool condition_holds(BlockedDllMethod method, uint32_t timestamp, uint32_t entry_timestamp)
{
	switch (method) {
	case BlockedDllMethod::Block:
		return true;
	case BlockedDllMethod::BlockExactTimestamp:
		return timestamp == entry_timestamp;
	case BlockedDllMethod::BlockOlderThan:
		// The limit itself is allowed: with an entry stamp of 1455495131, a module stamped
		// 1455495130 is refused and one stamped 1455495131 is not.
		return timestamp < entry_timestamp;
	case BlockedDllMethod::BlockNewerThan:
		return timestamp > entry_timestamp;
	// AllowOnlyTimestamp is decided in ShouldBlockModule before this function is called; an
	// unknown method blocks nothing.
	default:
		return false;
	}
}

uint32_t read_u32(const uint8_t *bytes)
{
	// Reads little-endian whatever the host's byte order: 4D 5A 00 00 gives 0x5A4D. Each byte is
	// widened first, so shifting a high byte by 24 stays within unsigned arithmetic.
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::string to_utf8(const wchar_t *wide)
{
	std::string text;
	for (; *wide; wide++) {
		const auto c = static_cast<uint32_t>(*wide);
		if (c < 0x80) {
			text += static_cast<char>(c);
		} else if (c < 0x800) {
			// The lead byte carries the top bits and each following byte six more: U+00E9 becomes
			// C3 A9.
			text += static_cast<char>(0xC0 | c >> 6);
			text += static_cast<char>(0x80 | (c & 0x3F));
		} else if (c < 0x10000) {
			text += static_cast<char>(0xE0 | c >> 12);
			text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			text += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			text += static_cast<char>(0xF0 | c >> 18);
			text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
			text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			text += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	return text;
}

} // namespace

void InstallDllBlockList()
{
	for (BlockedDll &entry : blockedDlls)
		entry.nameLength = wcslen(entry.name);
}

// Entries are tried in table order and the first conclusive one wins. The path is taken by value
// because it is lowered in place.
bool ShouldBlockModule(std::wstring path, uint32_t timestamp)
{
	for (wchar_t &c : path)
		c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
	bool refuse = false;
	BlockedDll *remembered = nullptr;
	for (BlockedDll &entry : blockedDlls) {
		const size_t length = entry.nameLength;
		if (length == 0 || path.size() < length || path.compare(path.size() - length, length, entry.name) != 0)
			continue;
		// A mismatch is not final, since a later entry for the same name may allow the stamp. With
		// allowed stamps 10 and 20, a module stamped 20 is marked for refusal by the first entry
		// and let through by the second.
		if (entry.method == BlockedDllMethod::AllowOnlyTimestamp) {
			if (timestamp == entry.timestamp)
				return false;
			refuse = true;
			// Only the first such entry is remembered, so one refused load is counted once however
			// many entries it failed.
			if (!remembered)
				remembered = &entry;
		} else if (condition_holds(entry.method, timestamp, entry.timestamp)) {
			entry.refusals++;
			return true;
		}
	}
	if (remembered)
		remembered->refusals++;
	return refuse;
}

std::optional<uint32_t> ReadImageTimestamp(const uint8_t *image, size_t size)
{
	// The DOS header keeps the file header's offset at 0x3C; the stamp is 8 bytes into it.
	if (size < 0x40 || image[0] != 'M' || image[1] != 'Z')
		return std::nullopt;
	// Held in 64 bits so that the bounds check cannot wrap: an offset of 0xFFFFFFF8 plus 12 would
	// be 4 in 32 bits. The 12 bytes reach exactly to the end of the stamp.
	const uint64_t header = read_u32(image + 0x3C);
	if (header + 12 > size)
		return std::nullopt;
	const uint8_t *pe = image + header;
	if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
		return std::nullopt;
	return read_u32(pe + 8);
}

std::vector<std::string> BlockedDllReport()
{
	std::vector<std::string> lines;
	for (const BlockedDll &entry : blockedDlls) {
		// Taken once, so the test for zero, the number printed and the plural agree.
		const uint64_t count = entry.refusals;
		if (count == 0)
			continue;
		char line[512];
		snprintf(line, sizeof(line), "Blocked loading of '%s' %llu time%s.", to_utf8(entry.name).c_str(),
			 static_cast<unsigned long long>(count), count == 1 ? "" : "s");
		lines.push_back(line);
	}
	return lines;
}

void ResetBlockedDllCounts()
{
	// Name lengths stay as they are, so the list goes on blocking without being installed again.
	for (BlockedDll &entry : blockedDlls)
		entry.refusals = 0;
}
