// Account authorisations: the base of a connected service account, the registry of authorisation
// types, and loading and saving the profile's current authorisation ("Auth"/"Type").
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AuthTypeInfo {
	std::string service;
	// 0 none; 1 and 2 the two OAuth kinds, treated alike.
	int kind = 0;
	bool external = false;
	bool broadcastFlow = false;
};

constexpr int authKindNone = 0;
constexpr int authKindOAuthStreamKey = 1;
constexpr int authKindOAuthLinkedAccount = 2;

class Auth;

struct AuthTypeEntry {
	AuthTypeInfo info;
	std::function<std::shared_ptr<Auth>()> create;
};

class Auth : public QObject {
	Q_OBJECT

      public:
	explicit Auth(const AuthTypeInfo &info) : info(info) {}

	// Writes the account's data to the profile configuration.
	virtual void StoreAccount() = 0;
	// Reads it back; false when the account cannot be restored.
	virtual bool RestoreAccount() = 0;
	// Adds the account's user interface to the main window.
	virtual void BuildAccountUI() {}
	// Runs before a stream is set up with this account.
	virtual void OnStreamSetup() {}
	// Runs after the settings dialog saved the service with this account.
	virtual void OnServiceSaved() {}
	// The account's stream key; empty when it has none.
	virtual std::string key() const { return {}; }

	const AuthTypeInfo &Info() const { return info; }
	const std::string &service() const { return info.service; }
	bool external() const { return info.external; }
	bool broadcastFlow() const { return info.broadcastFlow; }

	static void RegisterAuth(const AuthTypeInfo &info, std::function<std::shared_ptr<Auth>()> create);
	// The kind of the first registered type whose service name occurs in the name; 0 for none.
	static int AuthType(const std::string &service);
	static bool External(const std::string &service);
	// A new authorisation of the first registered type whose service name occurs in the name.
	static std::shared_ptr<Auth> Create(const std::string &service);
	static void Load();
	static void Save();

	static std::vector<AuthTypeEntry> registeredTypes;

      protected:
	AuthTypeInfo info;
};
