// A front-end test with a loopback update server: the application started, the test key installed
// as the program's public key, General/UpdateServiceURL pointing at the server, and answers signed
// as the real server signs them.
#pragma once

#include "app/update/data-signature.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/frontend/update-signing.hpp"

#include <curl/curl.h>

class UpdateServerTest : public FrontendTest {
      protected:
	static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
	void SetUp() override
	{
		FrontendTest::SetUp();
		// The key is kept per process; each test installs its own.
		ForgetDataSignatureKey();
		StartAppInit();
		update_signing::install_public_key(run_dir / "data/vuk-studio");
		config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", server.Url("").c_str());
	}
	void TearDown() override
	{
		ForgetDataSignatureKey();
		FrontendTest::TearDown();
	}

	// Answers the next request with the body, signed by the named key of the fixtures.
	void RespondSigned(const std::string &body, const char *key = "test-signing-key.pem")
	{
		server.Respond({200, {"X-Signature: " + update_signing::sign(body, key)}, body, false});
	}
	void RespondMissing() { server.Respond({404, {}, "", false}); }

	LoopbackHttpServer server;
};
