// Fetching a file of the update server into its kept copy below the configuration folder.
#include "app/update/signed-download.hpp"

#include "app/app-paths.hpp"
#include "app/remote-text.hpp"
#include "app/update/data-signature.hpp"
#include "app/update/file-hash.hpp"
#include "app/update/install-guid.hpp"
#include "app/update/quick-file.hpp"
#include "libvuk/util/bmem.h"

namespace {

// Keeps a local copy of a server file current. The digest of the kept copy goes out with the
// request; a 200 brings new content, which is checked, stored and handed out in that order, while
// a 304 means the kept copy is served from disk. Failures leave as std::string, which callers must
// catch.
std::string kept_copy_path(const char *file)
{
	char *path = GetAppConfigPath(file);
	if (!path)
		throw std::string("Could not build the path of '") + file + "'";
	std::string result = path;
	bfree(path);
	for (char &c : result)
		if (c == '\\')
			c = '/';
	return result;
}

} // namespace

bool FetchAndVerifyFile(const char *name, const char *file, const char *url, std::string *output,
			const std::vector<std::string> &extraHeaders)
{
	const std::string path = kept_copy_path(file);
	std::vector<std::string> headers = extraHeaders;

	uint8_t hash[file_hash_size];
	// Without a readable copy there is no digest to send, and the request is unconditional.
	if (CalculateFileHash(path.c_str(), hash))
		headers.push_back("If-None-Match: " + FileHashHex(hash));
	const std::string guid = GetInstallGUID();
	if (!guid.empty())
		headers.push_back("X-VUK2-GUID: " + guid);

	std::string body;
	std::string error;
	std::string signature;
	long status = 0;
	const bool fetched =
		FetchRemoteFile(url, body, error, &status, nullptr, std::string(), nullptr, headers, &signature, 0);
	if (fetched && status == 200) {
		// Checked before the write, so a bad signature leaves the kept copy as it was.
		if (!CheckDataSignature(name, body, signature))
			throw "Invalid " + std::string(name) + " signature";
		if (!QuickWriteFile(path.c_str(), body))
			throw "Could not write file '" + path + "'";
		if (output)
			*output = std::move(body);
		return true;
	}
	if (fetched && status == 304) {
		// A 304 brings no content, so the text comes from the copy whose digest was sent.
		if (output && !QuickReadFile(path.c_str(), *output))
			throw "Could not read file '" + path + "'";
		return true;
	}
	if (status == 404)
		return false;
	throw "Failed to fetch " + std::string(name) + " file: " + error;
}
