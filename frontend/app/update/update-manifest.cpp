// Reading the manifest document and comparing the build it offers with the running one.
#include "app/update/update-manifest.hpp"

#include "app/update/build-identity.hpp"
#include "app/update/json-fields.hpp"
#include "libvuk/util/base.h"

#include <cstdio>

namespace {

// Reads the manifest from the outside in: the manifest reads its packages, each package its files,
// and a missing key or wrong type anywhere ends the whole read with an exception.
// ParseUpdateManifest drives this, turns exceptions into a logged false, and compares the offered
// build with the running one, by commit when the manifest names one and by packed version
// otherwise.
uint8_t read_u8(const nlohmann::json &object, const char *key)
{
	return static_cast<uint8_t>(update_json::NumberOrBoolean(update_json::Required(object, key), key));
}

std::string read_string(const nlohmann::json &object, const char *key)
{
	return update_json::String(update_json::Required(object, key), key);
}

std::string invalid_version_text(const UpdateManifest &manifest)
{
	char text[64];
	// The caller rejects only a major version of 0, hence the fixed first number: minor 5 and
	// patch 2 give "0.5.2".
	snprintf(text, sizeof(text), "Invalid version number: %d.%d.%d", 0, manifest.version_minor,
		 manifest.version_patch);
	return text;
}

} // namespace

void ReadManifestFile(const nlohmann::json &object, ManifestFile &file)
{
	update_json::Object(object, "files");
	file.compressed_hash = read_string(object, "compressed_hash");
	file.hash = read_string(object, "hash");
	file.name = read_string(object, "name");
	file.size = update_json::UnsignedNumber(update_json::Required(object, "size"), "size");
}

void ReadManifestPackage(const nlohmann::json &object, ManifestPackage &package)
{
	// The lists are cleared before they are filled, so a reused package does not gather old
	// entries. A throw midway leaves it partly filled.
	update_json::Object(object, "packages");
	package.name = read_string(object, "name");
	package.files.clear();
	for (const nlohmann::json &entry : update_json::Array(update_json::Required(object, "files"), "files"))
		ReadManifestFile(entry, package.files.emplace_back());
	package.removed_files.clear();
	for (const nlohmann::json &entry :
	     update_json::Array(update_json::Required(object, "removed_files"), "removed_files"))
		package.removed_files.push_back(update_json::String(entry, "removed_files"));
}

void ReadManifest(const nlohmann::json &object, UpdateManifest &manifest)
{
	update_json::Object(object, "manifest");
	manifest.packages.clear();
	for (const nlohmann::json &entry : update_json::Array(update_json::Required(object, "packages"), "packages"))
		ReadManifestPackage(entry, manifest.packages.emplace_back());
	manifest.version_major = read_u8(object, "version_major");
	manifest.version_minor = read_u8(object, "version_minor");
	manifest.version_patch = read_u8(object, "version_patch");
	manifest.beta = read_u8(object, "beta");
	manifest.rc = read_u8(object, "rc");
	manifest.commit = read_string(object, "commit");
	manifest.vc2019_redist_x64 = read_string(object, "vc2019_redist_x64");
	manifest.notes = read_string(object, "notes");
}

bool ParseUpdateManifest(const char *text, bool &updatesAvailable, std::string &notes, std::string &updateVersion)
{
	try {
		UpdateManifest manifest;
		// A null text becomes an empty one, which the JSON parser rejects, so it ends as a logged
		// false.
		ReadManifest(nlohmann::json::parse(text ? text : ""), manifest);
		// A build needs a commit or a non-zero major version to be identified. The outputs are
		// first written after this check.
		if (manifest.version_major == 0 && manifest.commit.empty())
			throw invalid_version_text(manifest);

		notes = manifest.notes;
		if (!manifest.commit.empty()) {
			// The commit outranks the version numbers. For "0123456789ab" the version shown is
			// "01234567", while "012345678" is compared with the whole text of GetBuildCommit; a
			// commit shorter than nine characters counts as an update.
			updateVersion = manifest.commit.substr(0, 8);
			updatesAvailable =
				manifest.commit.size() < 9 || manifest.commit.compare(0, 9, GetBuildCommit()) != 0;
		} else {
			const uint64_t offered = PackVersion({manifest.version_major, manifest.version_minor,
							      manifest.version_patch, manifest.beta, manifest.rc});
			updateVersion = std::to_string(offered);
			// Any difference counts, so a lower version is offered as well.
			updatesAvailable = offered != GetBuildPackedVersion();
		}
		return true;
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "ParseUpdateManifest", text.c_str());
	} catch (const std::exception &error) {
		blog(LOG_WARNING, "%s: %s", "ParseUpdateManifest", error.what());
	}
	return false;
}
