// The update server's list of branches: the built-in "stable" first, then the entries offered for
// this platform in the document's order.
#pragma once

#include <string>
#include <vector>

struct UpdateBranch {
	std::string name;
	std::string display_name;
	std::string description;
	bool enabled = false;
	bool visible = false;
	bool windows = false;
	bool macos = false;
	bool linux_platform = false;
};

// The branch every list begins with: enabled and visible, without display name or description.
UpdateBranch StableUpdateBranch();

// The document's entries for this platform; throws std::exception (the JSON library's, or a wrong
// value's) when it is not an array of well-formed objects.
std::vector<UpdateBranch> ParseUpdateBranches(const std::string &text);
