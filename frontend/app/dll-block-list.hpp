// The list of other vendors' modules kept out of the process, with the rules that decide a
// refusal, the counts of refusals, and the reader of a module image's link time stamp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class BlockedDllMethod : uint32_t {
	Block = 0,
	BlockExactTimestamp = 1,
	BlockOlderThan = 2,
	BlockNewerThan = 3,
	AllowOnlyTimestamp = 4,
};

struct BlockedDll {
	const wchar_t *name;
	size_t nameLength;
	uint32_t timestamp;
	BlockedDllMethod method;
	// Refusals may come from any thread that loads a module.
	std::atomic<uint64_t> refusals;
};

constexpr size_t blockedDllCount = 33;
extern BlockedDll blockedDlls[blockedDllCount];

// Nothing maps modules behind the program's back on this platform, so there is no loader call
// to wrap: this only fills the name lengths. The rules stay, for the decision and its report.
void InstallDllBlockList();
// Whether a module mapped from the path with the link time stamp is refused; counts the refusal.
bool ShouldBlockModule(std::wstring path, uint32_t timestamp);
// The file header's time-date stamp of an image that starts with "MZ" and a "PE\0\0" header.
std::optional<uint32_t> ReadImageTimestamp(const uint8_t *image, size_t size);
// The exit report's warning lines for the entries with refusals, in table order.
std::vector<std::string> BlockedDllReport();
void ResetBlockedDllCounts();
