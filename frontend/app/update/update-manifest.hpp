// The update manifest of a branch: the offered build's packages, version, commit and notes, and the
// decision whether it differs from the running build.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct ManifestFile {
	std::string compressed_hash;
	std::string hash;
	std::string name;
	uint64_t size = 0;
};

struct ManifestPackage {
	std::string name;
	std::vector<ManifestFile> files;
	std::vector<std::string> removed_files;
};

struct UpdateManifest {
	std::vector<ManifestPackage> packages;
	uint8_t version_major = 0;
	uint8_t version_minor = 0;
	uint8_t version_patch = 0;
	uint8_t beta = 0;
	uint8_t rc = 0;
	std::string commit;
	std::string vc2019_redist_x64;
	std::string notes;
};

// Each throws std::runtime_error for a missing key or a value of the wrong type.
void ReadManifestFile(const nlohmann::json &object, ManifestFile &file);
void ReadManifestPackage(const nlohmann::json &object, ManifestPackage &package);
void ReadManifest(const nlohmann::json &object, UpdateManifest &manifest);

// True when the document was read; then the three outputs are set. False after logging the fault.
bool ParseUpdateManifest(const char *text, bool &updatesAvailable, std::string &notes, std::string &updateVersion);
