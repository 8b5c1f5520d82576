// Reading the branch list document.
#include "app/update/update-branches.hpp"

#include "app/platform-names.hpp"
#include "app/update/json-fields.hpp"

#include <cstring>

// Turns the branch document into UpdateBranch records and drops those not flagged for the running
// platform. The built-in stable branch is made separately and is not added to the parsed list;
// VUKApp::GetUpdateBranches puts it in front.
UpdateBranch StableUpdateBranch()
{
	UpdateBranch stable;
	stable.name = "stable";
	stable.enabled = true;
	stable.visible = true;
	return stable;
}

std::vector<UpdateBranch> ParseUpdateBranches(const std::string &text)
{
	const nlohmann::json document = nlohmann::json::parse(text);
	std::vector<UpdateBranch> branches;
	// One bad entry throws and discards the whole list; VUKApp::StoreUpdateBranches then keeps the
	// list it had.
	for (const nlohmann::json &entry : update_json::Array(document, "branches")) {
		update_json::Object(entry, "branches");
		UpdateBranch branch;
		branch.name = update_json::OptionalString(entry, "name");
		branch.display_name = update_json::OptionalString(entry, "display_name");
		branch.description = update_json::OptionalString(entry, "description");
		branch.enabled = update_json::OptionalBoolean(entry, "enabled");
		branch.visible = update_json::OptionalBoolean(entry, "visible");
		branch.windows = update_json::OptionalBoolean(entry, platform_names.windows);
		branch.macos = update_json::OptionalBoolean(entry, platform_names.macos);
		branch.linux_platform = update_json::OptionalBoolean(entry, platform_names.linux_name);
		// Read by the running platform's own key, so the filter needs no case for each system.
		const bool for_this_platform = update_json::OptionalBoolean(entry, current_platform_name);
		if (for_this_platform)
			branches.push_back(std::move(branch));
	}
	return branches;
}
