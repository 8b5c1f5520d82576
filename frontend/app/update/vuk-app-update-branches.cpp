// The application's list of update branches: loaded once from the kept copy, replaced by each
// verified download.
#include "app/vuk-app.hpp"

#include "app/app-paths.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The kept copy, read without the warnings of QuickReadFile. None is kept until the first check for
// updates, so a missing copy is no fault; one that exists and cannot be read is reported once here.
std::vector<UpdateBranch> load_kept_branches()
{
	char *path = GetAppConfigPath("vuk-studio/updates/branches.json");
	const std::string kept = path ? path : "";
	bfree(path);
	if (kept.empty() || !os_file_exists(kept.c_str()))
		return {};
	std::ifstream file(kept, std::ios::binary);
	if (!file)
		throw std::string("Opening file failed.");
	std::stringstream contents;
	contents << file.rdbuf();
	if (contents.str().empty())
		throw std::string("File empty.");
	return ParseUpdateBranches(contents.str());
}

} // namespace

std::vector<UpdateBranch> VUKApp::GetUpdateBranches()
{
	std::lock_guard<std::mutex> lock(updateBranchesMutex);
	if (!updateBranchesLoaded) {
		try {
			updateBranches = load_kept_branches();
		} catch (const std::string &text) {
			blog(LOG_WARNING, "Loading branches from file failed: %s", text.c_str());
		} catch (const std::exception &error) {
			blog(LOG_WARNING, "Loading branches from file failed: %s", error.what());
		}
		updateBranchesLoaded = true;
	}
	std::vector<UpdateBranch> offered{StableUpdateBranch()};
	offered.insert(offered.end(), updateBranches.begin(), updateBranches.end());
	return offered;
}

void VUKApp::StoreUpdateBranches(const std::string &text)
{
	std::vector<UpdateBranch> parsed;
	try {
		parsed = ParseUpdateBranches(text);
	} catch (const std::exception &error) {
		blog(LOG_WARNING, "Reading branches JSON response failed: %s", error.what());
		return;
	}
	std::lock_guard<std::mutex> lock(updateBranchesMutex);
	if (!parsed.empty())
		updateBranches = std::move(parsed);
	updateBranchesLoaded = true;
}
