// A browser source whose page cannot be shown: a missing local file is listed as missing and said
// in the log and the properties, a page that fails to load empties the picture and says why in the
// properties open at that moment, and neither leaves the source unable to show a page afterwards.
// An address typed a key at a time loads only once the typing pauses.
#include "browser-source-fixture.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/util/signal.h"
#include "libvuk/vuk-missing-files.h"
#include "libvuk/vuk-properties.h"
#include "support/frontend/loopback-http-server.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The description of the warning text of that name, or null when the properties have none.
std::string WarningText(vuk_source *source, const char *name)
{
	vuk_properties *props = vuk_source_properties(source);
	vuk_property *warning = vuk_properties_get(props, name);
	std::string text = warning && vuk_property_text_info_type(warning) == VUK_TEXT_INFO_WARNING
				   ? vuk_property_description(warning)
				   : "(none)";
	vuk_properties_destroy(props);
	return text;
}

// A loopback port bound but not listening: connections to it are refused while the socket lives.
class RefusingPort {
      public:
	RefusingPort()
	{
		socket_fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		if (bind(socket_fd, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
		    getsockname(socket_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
			port = ntohs(address.sin_port);
	}
	~RefusingPort() { close(socket_fd); }
	RefusingPort(const RefusingPort &) = delete;
	RefusingPort &operator=(const RefusingPort &) = delete;

	int port = 0;

      private:
	int socket_fd;
};

} // namespace

class BrowserSourceFailures : public BrowserSourceEngineTest {};

TEST_F(BrowserSourceFailures, AMissingFileOrAFailedPageShowsNothingAndSaysWhy)
{
	const std::filesystem::path absent = root / "pages/absent.html";
	vuk_source *source = ShowBrowserSource(LocalFileSettings(absent));
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(Logged("[browser_source: 'Overlay'] Local file '" + absent.string() + "' not found"));
	EXPECT_EQ(WarningText(source, "missing_file"), "The local file " + absent.string() + " was not found.");
	vuk_missing_files_t *missing = vuk_source_get_missing_files(source);
	ASSERT_EQ(vuk_missing_files_count(missing), 1u);
	EXPECT_STREQ(vuk_missing_file_get_path(vuk_missing_files_get_file(missing, 0)), absent.c_str());
	CentrePixel seen = WaitForCentre(0, 0, 0);
	EXPECT_TRUE(seen.Near(0, 0, 0)) << "nothing is drawn: " << seen;

	// The missing-files window's replacement points the source at a file that is there.
	const std::filesystem::path found = root / "pages/found.html";
	WritePage(found, "22aa44");
	vuk_missing_file_issue_callback(vuk_missing_files_get_file(missing, 0), found.c_str());
	vuk_missing_files_destroy(missing);
	seen = WaitForCentre(0x22, 0xaa, 0x44);
	ASSERT_TRUE(seen.Near(0x22, 0xaa, 0x44)) << seen;
	missing = vuk_source_get_missing_files(source);
	EXPECT_EQ(vuk_missing_files_count(missing), 0u);
	vuk_missing_files_destroy(missing);
	EXPECT_EQ(WarningText(source, "missing_file"), "(none)");

	// What an open properties view hears: it reads the properties again at each of these.
	std::atomic<int> propertiesUpdates = 0;
	const signal_callback count_update = [](void *data, calldata *) { ++*static_cast<std::atomic<int> *>(data); };
	signal_handler_connect(vuk_source_get_signal_handler(source), "update_properties", count_update,
			       &propertiesUpdates);

	const RefusingPort refusing;
	ASSERT_NE(refusing.port, 0);
	const std::string address = "http://127.0.0.1:" + std::to_string(refusing.port) + "/overlay";
	// The page's address may carry a token, which the log leaves out.
	const std::string address_with_token = address + "?token=secret#part";
	vuk_data *web = vuk_data_create();
	vuk_data_set_bool(web, "is_local_file", false);
	vuk_data_set_string(web, "url", address_with_token.c_str());
	vuk_source_update(source, web);
	vuk_data_release(web);
	const std::string failed = "[browser_source: 'Overlay'] Failed to load '" + address + "': ";
	ASSERT_TRUE(WaitWithEvents([&] {
		for (const std::string &line : log.warnings_and_errors())
			if (line.rfind(failed, 0) == 0 && line.size() > failed.size())
				return true;
		return false;
	})) << "a line starting with "
	    << failed;
	for (const std::string &line : log.warnings_and_errors())
		EXPECT_EQ(line.find("secret"), std::string::npos) << line;
	seen = WaitForCentre(0, 0, 0);
	EXPECT_TRUE(seen.Near(0, 0, 0)) << "neither the old page nor an error page stays: " << seen;
	EXPECT_EQ(WarningText(source, "load_error").rfind("The page could not be loaded: ", 0), 0u)
		<< WarningText(source, "load_error");
	EXPECT_TRUE(WaitWithEvents([&] { return propertiesUpdates.load() >= 1; }))
		<< "the open properties are told of the failure";

	// Typed into the URL field: each key changes the address.
	LoopbackHttpServer server;
	server.Respond({200,
			{"Content-Type: text/html"},
			"<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: "
			"#3366cc; }</style></head><body></body></html>"});
	for (const char *typed : {"/o", "/ov", "/ove", "/overlay"}) {
		vuk_data *partial = vuk_data_create();
		vuk_data_set_string(partial, "url", server.Url(typed).c_str());
		vuk_source_update(source, partial);
		vuk_data_release(partial);
	}
	seen = WaitForCentre(0x33, 0x66, 0xcc);
	ASSERT_TRUE(seen.Near(0x33, 0x66, 0xcc)) << seen;
	for (const RecordedRequest &request : server.Requests())
		EXPECT_TRUE(request.target == "/overlay" || request.target == "/favicon.ico") << request.target;
	EXPECT_EQ(WarningText(source, "load_error"), "(none)");
	EXPECT_TRUE(WaitWithEvents([&] { return propertiesUpdates.load() >= 2; }))
		<< "the open properties drop the reason once a page loads";
	signal_handler_disconnect(vuk_source_get_signal_handler(source), "update_properties", count_update,
				  &propertiesUpdates);
}
