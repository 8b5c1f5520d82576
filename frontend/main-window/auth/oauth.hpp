// The OAuth kinds of account authorisation and the registered OAuth login types, each with its
// login and its clean-up.
#pragma once

#include "main-window/auth/auth.hpp"

#include <QString>

class QWidget;

struct OAuthLoginEntry {
	std::string service;
	std::function<std::shared_ptr<Auth>(QWidget *parent, const std::string &service)> login;
	std::function<void()> cleanup;
};

class OAuth : public Auth {
	Q_OBJECT

      public:
	using Auth::Auth;

	static void RegisterOAuth(const AuthTypeInfo &info, std::function<std::shared_ptr<Auth>()> create,
				  OAuthLoginEntry login);
	// Runs the clean-up of every login type whose service name occurs in the name, in order.
	static void ResetServiceLogin(const std::string &service);
	// The first login type whose service name occurs in the name; null for none.
	static const OAuthLoginEntry *LoginFor(const std::string &service);
	// Cleans the service's logins up, then logs in with the first matching login type; null when
	// none matches or the login gave no account.
	static std::shared_ptr<Auth> Login(QWidget *parent, const std::string &service);
	// A login page may be shown only over https, or plain http to a loopback address.
	static bool LoginPageAllowed(const QString &url);

	static std::vector<OAuthLoginEntry> loginTypes;
};

class OAuthStreamKey : public OAuth {
	Q_OBJECT

      public:
	using OAuth::OAuth;

	std::string key() const override { return streamKey; }

      protected:
	std::string streamKey;
};
