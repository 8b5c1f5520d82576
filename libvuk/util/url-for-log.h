/* An address as log lines show it: without its user-info, query and fragment, where logins, tokens
 * and passphrases travel. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

/* "scheme://user:pass@host:port/path?query#fragment" becomes "scheme://host:port/path"; text without
 * "://" (a file's path) comes back whole. NULL gives NULL. Free the result with bfree. */
EXPORT char *url_for_log(const char *url);

VUK_C_END

#ifdef __cplusplus
#include "bmem.h"

#include <string>

/* The same for C++ callers. */
static inline std::string url_text_for_log(const std::string &url)
{
	char *safe = url_for_log(url.c_str());
	std::string text = safe ? safe : "";
	bfree(safe);
	return text;
}
#endif
