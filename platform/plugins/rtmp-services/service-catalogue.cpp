// Reads "services.json" into the platform records, checking every value once at this edge.
#include "service-catalogue.hpp"

#include "libvuk/util/base.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <stdexcept>

namespace {

using nlohmann::json;

// Parses the platform list into plain records; a platform that gets through has a name and at
// least one server and one documentation text. The file is parsed without exceptions and its outer
// shape tested first; a failure there gives an empty list. Then entry_of() builds one record per
// entry through the small readers, which throw entry_error at the first bad value. The loop
// catches it, logs the entry and goes on, so one bad entry does not cost the others.
constexpr int catalogue_format_version = 1;

// A value of the wrong type names its key in the message that leaves the entry out.
struct entry_error : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// Finds a key and checks its type, giving null for an absent optional one. A key present with the
// wrong type, JSON null included, is an error even when optional.
const json *member(const json &object, const char *key, json::value_t type, bool required)
{
	const auto found = object.find(key);
	if (found == object.end()) {
		if (required)
			throw entry_error(std::string("\"") + key + "\" is missing");
		return nullptr;
	}
	// number_unsigned stands for any integer here: the parser stores 5 as unsigned and -5 as
	// signed, and both are let through so that limit_of() can report the range. 2.0 is a float and
	// fails.
	const bool number_wanted = type == json::value_t::number_unsigned;
	if (number_wanted ? !found->is_number_integer() : found->type() != type)
		throw entry_error(std::string("\"") + key + "\" has the wrong type");
	return &*found;
}

std::string text_of(const json &object, const char *key, bool required)
{
	const json *value = member(object, key, json::value_t::string, required);
	std::string text = value ? value->get<std::string>() : std::string();
	if (required && text.empty())
		throw entry_error(std::string("\"") + key + "\" is empty");
	return text;
}

std::vector<std::string> texts_of(const json &object, const char *key, bool required)
{
	const json *list = member(object, key, json::value_t::array, required);
	std::vector<std::string> texts;
	if (!list)
		return texts;
	for (const json &item : *list) {
		if (!item.is_string() || item.get<std::string>().empty())
			throw entry_error(std::string("\"") + key + "\" holds an item that is not a text");
		texts.push_back(item.get<std::string>());
	}
	if (required && texts.empty())
		throw entry_error(std::string("\"") + key + "\" is empty");
	return texts;
}

int limit_of(const json &limits, const char *key)
{
	const json *value = member(limits, key, json::value_t::number_unsigned, false);
	if (!value)
		return 0;
	// An unsigned value above the int64_t range turns negative here, which the lower bound
	// refuses.
	const int64_t number = value->get<int64_t>();
	// 0 is refused because it means no limit in the record; leaving the key out says that.
	if (number < 1 || number > 1000000)
		throw entry_error(std::string("\"") + key + "\" is out of range");
	return int(number);
}

std::pair<int, int> resolution_of(const std::string &text)
{
	int width = 0, height = 0;
	char tail = 0;
	// The trailing %c catches leftovers: "1920x1080" yields 2 fields, "1920x1080p" yields 3 and
	// "1920" yields 1, so just the first passes.
	if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
	    width > 16384 || height > 16384)
		throw entry_error("\"resolutions\" holds \"" + text + "\", not WIDTHxHEIGHT");
	return {width, height};
}

listed_service entry_of(const json &entry)
{
	if (!entry.is_object())
		throw entry_error("the entry is not an object");
	listed_service service;
	service.name = text_of(entry, "name", true);
	if (const json *common = member(entry, "common", json::value_t::boolean, false))
		service.common = common->get<bool>();
	// A missing or empty protocol keeps the record's default, RTMP.
	if (const std::string protocol = text_of(entry, "protocol", false); !protocol.empty()) {
		if (protocol != "RTMP" && protocol != "RTMPS" && protocol != "HLS")
			throw entry_error("\"protocol\" is \"" + protocol + "\", not RTMP, RTMPS or HLS");
		service.protocol = protocol;
	}
	service.documentation = texts_of(entry, "documentation", true);
	service.stream_key_link = text_of(entry, "stream_key_link", false);
	const json *servers = member(entry, "servers", json::value_t::array, true);
	for (const json &server : *servers) {
		if (!server.is_object())
			throw entry_error("\"servers\" holds an item that is not an object");
		service.servers.push_back({text_of(server, "name", true), text_of(server, "url", true)});
	}
	if (service.servers.empty())
		throw entry_error("\"servers\" is empty");
	if (const json *limits = member(entry, "limits", json::value_t::object, false)) {
		service.limits.video_bitrate = limit_of(*limits, "video_bitrate");
		service.limits.audio_bitrate = limit_of(*limits, "audio_bitrate");
		service.limits.keyframe_interval = limit_of(*limits, "keyframe_interval");
		service.limits.max_fps = limit_of(*limits, "max_fps");
		for (const std::string &size : texts_of(*limits, "resolutions", false))
			service.limits.resolutions.push_back(resolution_of(size));
	}
	service.video_codecs = texts_of(entry, "video_codecs", false);
	service.audio_codecs = texts_of(entry, "audio_codecs", false);
	return service;
}

} // namespace

std::vector<listed_service> parse_service_catalogue(const std::string &text, const std::string &origin)
{
	std::vector<listed_service> services;
	// With exceptions off, malformed text gives a discarded value instead of a throw.
	const json file = json::parse(text, nullptr, false);
	if (file.is_discarded() || !file.is_object()) {
		blog(LOG_ERROR, "rtmp-services: '%s' is not a JSON object; no streaming services are listed",
		     origin.c_str());
		return services;
	}
	const auto version = file.find("format_version");
	if (version == file.end() || !version->is_number_integer() ||
	    version->get<int64_t>() != catalogue_format_version) {
		blog(LOG_ERROR, "rtmp-services: '%s' is not of format version %d; no streaming services are listed",
		     origin.c_str(), catalogue_format_version);
		return services;
	}
	const auto entries = file.find("services");
	if (entries == file.end() || !entries->is_array()) {
		blog(LOG_ERROR, "rtmp-services: '%s' has no \"services\" list", origin.c_str());
		return services;
	}
	std::set<std::string> names;
	size_t index = 0;
	for (const json &entry : *entries) {
		try {
			listed_service service = entry_of(entry);
			// The name is recorded after entry_of() has succeeded, so a broken entry does not
			// block a later one of the same name; of two good ones the first is kept.
			if (!names.insert(service.name).second)
				throw entry_error("the name \"" + service.name + "\" is listed twice");
			services.push_back(std::move(service));
		} catch (const entry_error &error) {
			// The label is read from the raw entry, since no record exists when entry_of() fails;
			// an entry without a name text is shown by its position, counted from 1, such as "#3".
			const auto name = entry.is_object() ? entry.find("name") : entry.end();
			const std::string label = entry.is_object() && name != entry.end() && name->is_string()
							  ? name->get<std::string>()
							  : "#" + std::to_string(index + 1);
			blog(LOG_WARNING, "rtmp-services: '%s': service '%s' is left out: %s", origin.c_str(),
			     label.c_str(), error.what());
		}
		// Runs for refused entries too, so the number matches the place in the file.
		index++;
	}
	return services;
}
