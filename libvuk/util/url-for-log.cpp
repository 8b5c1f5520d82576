// Cuts the parts of an address that may carry secrets before it reaches a log line.
#include "url-for-log.h"

#include "bmem.h"

#include <string>

char *url_for_log(const char *url)
{
	if (!url)
		return nullptr;
	std::string text = url;
	const size_t scheme_end = text.find("://");
	if (scheme_end == std::string::npos)
		return bstrdup(url);
	const size_t authority = scheme_end + 3;
	if (const size_t secret = text.find_first_of("?#", authority); secret != std::string::npos)
		text.erase(secret);
	const size_t path = text.find('/', authority);
	// The last '@' before the path ends the user-info: a password may hold another.
	const size_t at = text.rfind('@', path == std::string::npos ? std::string::npos : path);
	if (at != std::string::npos && at >= authority)
		text.erase(authority, at + 1 - authority);
	return bstrdup(text.c_str());
}
