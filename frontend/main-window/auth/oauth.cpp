// The OAuth login types: registration, clean-up by service name and the check of a login page.
#include "main-window/auth/oauth.hpp"

#include "app/remote-request.hpp"

std::vector<OAuthLoginEntry> OAuth::loginTypes;

void OAuth::RegisterOAuth(const AuthTypeInfo &info, std::function<std::shared_ptr<Auth>()> create,
			  OAuthLoginEntry login)
{
	// Both registries are filled together: Auth::Create restores an account from registeredTypes,
	// while LoginFor searches loginTypes, so a service needs an entry in each.
	RegisterAuth(info, std::move(create));
	loginTypes.push_back(std::move(login));
}

void OAuth::ResetServiceLogin(const std::string &service)
{
	// The loop goes on after a match, unlike LoginFor, so a name containing two registered service
	// names runs both clean-ups.
	for (const OAuthLoginEntry &entry : loginTypes)
		if (service.find(entry.service) != std::string::npos)
			entry.cleanup();
}

const OAuthLoginEntry *OAuth::LoginFor(const std::string &service)
{
	// The result points into loginTypes, so a later RegisterOAuth can leave it dangling.
	for (const OAuthLoginEntry &entry : loginTypes)
		if (service.find(entry.service) != std::string::npos)
			return &entry;
	return nullptr;
}

std::shared_ptr<Auth> OAuth::Login(QWidget *parent, const std::string &service)
{
	ResetServiceLogin(service);
	const OAuthLoginEntry *entry = LoginFor(service);
	return entry ? entry->login(parent, service) : nullptr;
}

bool OAuth::LoginPageAllowed(const QString &url)
{
	return IsAllowedServiceUrl(url.toStdString());
}
