// The one way files come from the update server: a conditional request keyed by the digest of the
// kept copy, and new content accepted only when its signature verifies.
#pragma once

#include <string>
#include <vector>

// True when the copy at the configuration-relative path is current (and its content is in
// output, when given); false when the server has no such file (404). Every other failure is
// thrown as a std::string.
bool FetchAndVerifyFile(const char *name, const char *file, const char *url, std::string *output,
			const std::vector<std::string> &extraHeaders);
