// The update server's folder below its configured address.
#include "app/update/update-urls.hpp"

#include "app/service-urls.hpp"

std::string UpdateServerURL(const std::string &file)
{
	return ServiceURL("UpdateServiceURL", ("/update_studio/" + file).c_str());
}
