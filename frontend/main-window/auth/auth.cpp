// The authorisation type registry and the profile's current authorisation. Account data sits in
// the profile configuration, so a profile that holds an account is kept readable by its owner only.
#include "main-window/auth/auth.hpp"

#include "app/vuk-app.hpp"
#include "main-window/vuk-basic.hpp"

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<AuthTypeEntry> Auth::registeredTypes;

namespace {

const AuthTypeEntry *find_type(const std::string &service)
{
	for (const AuthTypeEntry &entry : Auth::registeredTypes)
		if (service.find(entry.info.service) != std::string::npos)
			return &entry;
	return nullptr;
}

void save_profile(VUKBasic &main, bool holdsAccount)
{
	if (holdsAccount) {
		// A safe save gives its new file the old one's permissions before writing, so the file is
		// narrowed, or made narrow when it is not there yet, before the token is written.
		try {
			const int descriptor = open(main.GetCurrentProfile().iniPath.c_str(),
						    O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
			if (descriptor >= 0) {
				fchmod(descriptor, S_IRUSR | S_IWUSR);
				close(descriptor);
			}
		} catch (const std::invalid_argument &) {
			// No profile record: the configuration has no file of a profile to narrow.
		}
	}
	config_save_safe(main.Config(), "tmp", nullptr);
}

} // namespace

void Auth::RegisterAuth(const AuthTypeInfo &info, std::function<std::shared_ptr<Auth>()> create)
{
	registeredTypes.push_back({info, std::move(create)});
}

int Auth::AuthType(const std::string &service)
{
	const AuthTypeEntry *entry = find_type(service);
	return entry ? entry->info.kind : authKindNone;
}

bool Auth::External(const std::string &service)
{
	const AuthTypeEntry *entry = find_type(service);
	return entry && entry->info.external;
}

std::shared_ptr<Auth> Auth::Create(const std::string &service)
{
	const AuthTypeEntry *entry = find_type(service);
	return entry ? entry->create() : nullptr;
}

void Auth::Load()
{
	VUKBasic *main = App()->GetMainWindow();
	if (!main)
		return;
	const char *type = config_get_string(main->Config(), "Auth", "Type");
	main->auth = Create(type ? type : "");
	if (!main->auth) {
		emit main->BroadcastFlowEnabled(false);
		return;
	}
	if (!main->auth->RestoreAccount())
		return;
	main->auth->BuildAccountUI();
	emit main->BroadcastFlowEnabled(main->auth->broadcastFlow());
}

void Auth::Save()
{
	VUKBasic *main = App()->GetMainWindow();
	if (!main)
		return;
	config_t *profile = main->Config();
	if (main->auth) {
		config_set_string(profile, "Auth", "Type", main->auth->service().c_str());
		main->auth->StoreAccount();
		save_profile(*main, true);
	} else if (config_has_user_value(profile, "Auth", "Type")) {
		config_remove_value(profile, "Auth", "Type");
		save_profile(*main, false);
	}
}
