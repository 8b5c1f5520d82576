// An account type of the tests, registered for one service: its login sends a redirect to an
// AuthListener on loopback, as a browser would after the service's login page, and connects an
// account whose stream key is made from the code it got.
#pragma once

#include "main-window/auth/auth-listener.hpp"
#include "main-window/auth/oauth.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <string>

class TestStreamKeyAccount : public OAuthStreamKey {
      public:
	TestStreamKeyAccount(const AuthTypeInfo &info, std::string key) : OAuthStreamKey(info)
	{
		streamKey = std::move(key);
	}
	void StoreAccount() override {}
	bool RestoreAccount() override { return true; }
	void OnServiceSaved() override { servicesSaved++; }

	int servicesSaved = 0;
};

struct TestAccountType {
	// The state the redirect carries; the login expects "state-1".
	std::string redirectState = "state-1";
	int logins = 0;
	int cleanups = 0;

	void Register(const std::string &service, bool broadcastFlow = false)
	{
		const AuthTypeInfo info{service, authKindOAuthStreamKey, false, broadcastFlow};
		Auth::RegisterAuth(info, [info] { return std::make_shared<TestStreamKeyAccount>(info, ""); });
		OAuth::loginTypes.push_back({service,
					     [this, info](QWidget *, const std::string &) { return Login(info); },
					     [this] { cleanups++; }});
	}
	static void Unregister()
	{
		Auth::registeredTypes.clear();
		OAuth::loginTypes.clear();
	}

      private:
	std::shared_ptr<Auth> Login(const AuthTypeInfo &info)
	{
		logins++;
		AuthListener listener;
		listener.SetState("state-1");
		QString code;
		bool ended = false;
		QObject::connect(&listener, &AuthListener::ok, [&](const QString &got) {
			code = got;
			ended = true;
		});
		QObject::connect(&listener, &AuthListener::fail, [&] { ended = true; });
		QTcpSocket browser;
		browser.connectToHost(QHostAddress::LocalHost, listener.GetPort());
		const std::string request = "GET /?state=" + redirectState + "&code=c0de HTTP/1.1\r\n\r\n";
		browser.write(request.c_str());
		vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return ended;
		});
		if (code.isEmpty())
			return nullptr;
		return std::make_shared<TestStreamKeyAccount>(info, "key-from-" + code.toStdString());
	}
};
