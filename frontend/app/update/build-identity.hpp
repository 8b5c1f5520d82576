// What this build is, as the update server compares it: its version, packed into one number, and
// its abbreviated source-control commit.
#pragma once

#include <cstdint>
#include <string>

struct BuildVersion {
	int major = 0;
	int minor = 0;
	int patch = 0;
	int beta = 0;
	int rc = 0;
};

// Major in bits 40-47, minor in 32-39, patch in 16-31; the low 16 bits hold the release-candidate
// number shifted left by 8 when there is one, else the beta number.
uint64_t PackVersion(const BuildVersion &version);

const BuildVersion &GetBuildVersion();
uint64_t GetBuildPackedVersion();
// Nine characters.
const std::string &GetBuildCommit();
