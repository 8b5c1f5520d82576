// The media source's protocol lists: a shared collection must not reach other files, other
// processes' data or ports of this computer through a crafted address.
#include "input-protocols.hpp"

#include "libvuk/media-io/tls-verification.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <sstream>

namespace {

// Without file, concat, subfile, pipe and fd, which read this computer's files and descriptors.
constexpr const char *network_protocols = "http,https,tls,tcp,udp,rtp,rtsp,rtmp,rtmps,srt,rist,hls,crypto";

// The query's parameters, each "name" or "name=value".
bool query_has(const std::string &url, bool (*matches)(const std::string &name, const std::string &value))
{
	const size_t query = url.find('?');
	if (query == std::string::npos)
		return false;
	std::istringstream parameters(url.substr(query + 1, url.find('#', query) - query - 1));
	for (std::string parameter; std::getline(parameters, parameter, '&');) {
		const size_t equals = parameter.find('=');
		const std::string name = parameter.substr(0, equals);
		const std::string value = equals == std::string::npos ? std::string() : parameter.substr(equals + 1);
		if (matches(name, value))
			return true;
	}
	return false;
}

bool asks_to_listen(const std::string &name, const std::string &value)
{
	if (name == "listen" || name == "listen_timeout")
		return value != "0";
	return name == "mode" && (value == "listener" || value == "server" || value == "rendezvous");
}

} // namespace

bool is_listening_address(const std::string &url)
{
	return query_has(url, asks_to_listen);
}

bool open_options_for(const input_address &input, std::string &url, AVDictionary **options, std::string &error)
{
	if (input.is_local_file) {
		struct stat status = {};
		if (stat(input.path.c_str(), &status) != 0) {
			error = "the file does not exist";
			return false;
		}
		if (!S_ISREG(status.st_mode)) {
			error = "it is not a regular file";
			return false;
		}
		// Named with its protocol, so that a name such as "concat:..." is a file's name and nothing else.
		url = "file:" + input.path;
		av_dict_set(options, "protocol_whitelist", "file", 0);
		return true;
	}
	if (is_listening_address(input.path) && !input.may_listen) {
		error = "an address that waits for callers opens a port on this computer, so it is opened only after "
			"it is entered in the source's properties";
		return false;
	}
	url = input.path;
	av_dict_set(options, "protocol_whitelist", network_protocols, 0);
	media_tls_require_verification(options);
	return true;
}
