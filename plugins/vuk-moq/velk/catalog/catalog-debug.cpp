// Debugging texts of the catalog records, for log lines: every member by name, absent ones marked.
#include "velk/catalog/catalog.hpp"
#include "velk/catalog/json-text.hpp"

namespace velk {

namespace {

// Builds the one-line text of a catalog record, such as Track { name: "video0", priority: 1 }.
// Each debug() method starts a RecordText, chains one member() call per member in the order to be
// printed, and ends with done(). member() picks a show() overload by the value's type, and for a
// nested record that calls the record's own debug(), so Catalog::debug() descends through the
// whole tree.
class RecordText {
      public:
	explicit RecordText(const char *name)
	{
		out_ += name;
		out_ += " { ";
	}

	RecordText &shown(const char *name, const std::string &text)
	{
		// The separator goes before each member but the first, so the text never ends in a comma.
		if (!first_)
			out_ += ", ";
		first_ = false;
		out_ += name;
		out_ += ": ";
		out_ += text;
		return *this;
	}

	// Chosen over the plain overload for an optional, so an empty one reads "absent" and a present
	// one shows as its bare value.
	template <typename T> RecordText &member(const char *name, const std::optional<T> &value)
	{
		return shown(name, value ? show(*value) : std::string("absent"));
	}

	template <typename T> RecordText &member(const char *name, const T &value) { return shown(name, show(value)); }

	// Returns a new string by value, which outlives the temporary RecordText that the chain runs
	// on.
	std::string done() { return out_ + " }"; }

      private:
	// Overloads must match the member's type exactly: a plain int, for one, would be ambiguous
	// between the numbers, bool and double.
	static std::string show(uint8_t value) { return std::to_string(value); }
	static std::string show(uint32_t value) { return std::to_string(value); }
	static std::string show(uint64_t value) { return std::to_string(value); }
	static std::string show(bool value) { return value ? "true" : "false"; }
	static std::string show(double value)
	{
		std::string out;
		append_shortest_double(out, value);
		return out;
	}
	static std::string show(const std::string &text)
	{
		std::string out;
		append_json_string(out, text);
		return out;
	}
	// Only the size, as codec set-up bytes would flood a log line.
	static std::string show(const std::vector<uint8_t> &bytes) { return std::to_string(bytes.size()) + " bytes"; }
	// The return type drops this overload for types without a debug() method.
	template <typename Record> static auto show(const Record &record) -> decltype(record.debug())
	{
		return record.debug();
	}
	// An empty map gives "{}", one entry { "video0": VideoConfig { ... } }, and further entries
	// follow after a comma.
	template <typename Config> static std::string show(const Renditions<Config> &renditions)
	{
		std::string out = "{";
		bool first = true;
		for (const auto &[name, config] : renditions) {
			out += first ? " " : ", ";
			first = false;
			out += show(name) + ": " + config.debug();
		}
		return out + (first ? "}" : " }");
	}

	std::string out_;
	bool first_ = true;
};

} // namespace

// The description appears as a byte count, for example "description: 4 bytes".
std::string VideoConfig::debug() const
{
	return RecordText("VideoConfig")
		.member("codec", codec)
		.member("description", description)
		.member("coded_width", coded_width)
		.member("coded_height", coded_height)
		.member("display_ratio_width", display_ratio_width)
		.member("display_ratio_height", display_ratio_height)
		.member("bitrate", bitrate)
		.member("framerate", framerate)
		.member("optimize_for_latency", optimize_for_latency)
		.done();
}

std::string AudioConfig::debug() const
{
	return RecordText("AudioConfig")
		.member("codec", codec)
		.member("sample_rate", sample_rate)
		.member("channel_count", channel_count)
		.member("bitrate", bitrate)
		.member("description", description)
		.done();
}

std::string Display::debug() const
{
	return RecordText("Display").member("width", width).member("height", height).done();
}

std::string Video::debug() const
{
	return RecordText("Video")
		.member("renditions", renditions)
		.member("priority", priority)
		.member("display", display)
		.member("rotation", rotation)
		.member("flip", flip)
		.done();
}

std::string Audio::debug() const
{
	return RecordText("Audio").member("renditions", renditions).member("priority", priority).done();
}

std::string User::debug() const
{
	return RecordText("User")
		.member("id", id)
		.member("name", name)
		.member("avatar", avatar)
		.member("color", color)
		.done();
}

std::string Track::debug() const
{
	return RecordText("Track").member("name", name).member("priority", priority).done();
}

std::string Chat::debug() const
{
	return RecordText("Chat").member("message", message).member("typing", typing).done();
}

// A section the publisher left out reads as "video: absent".
std::string Catalog::debug() const
{
	return RecordText("Catalog")
		.member("video", video)
		.member("audio", audio)
		.member("user", user)
		.member("chat", chat)
		.member("preview", preview)
		.done();
}

} // namespace velk
