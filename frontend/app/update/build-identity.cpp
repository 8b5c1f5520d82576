// The build's identity, fixed when it is built.
#include "app/update/build-identity.hpp"

#include "libvuk/vuk-defs.h"
#include "vuk-build-commit.h"

// Packs a version's parts into one number, masking each so that an oversized part cannot spill
// into its neighbour: 30.1.2 with release candidate 3 gives 0x1E0100020300. The build's own
// version and commit are created on first use and kept.
uint64_t PackVersion(const BuildVersion &version)
{
	const uint64_t low = version.rc ? static_cast<uint64_t>(version.rc & 0xff) << 8
					: static_cast<uint64_t>(version.beta & 0xffff);
	return static_cast<uint64_t>(version.major & 0xff) << 40 | static_cast<uint64_t>(version.minor & 0xff) << 32 |
	       static_cast<uint64_t>(version.patch & 0xffff) << 16 | low;
}

const BuildVersion &GetBuildVersion()
{
	// Beta and release candidate are both 0, so the low 16 bits of this build's packed version are
	// zero.
	static const BuildVersion version{LIBVUK_API_MAJOR_VER, LIBVUK_API_MINOR_VER, LIBVUK_API_PATCH_VER, 0, 0};
	return version;
}

uint64_t GetBuildPackedVersion()
{
	return PackVersion(GetBuildVersion());
}

const std::string &GetBuildCommit()
{
	static const std::string commit = VUK_BUILD_COMMIT;
	return commit;
}
