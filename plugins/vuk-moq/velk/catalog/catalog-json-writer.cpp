// Writes a catalog as compact JSON in one pass: members in record order, absent ones left out.
#include <cmath>

#include "velk/catalog/catalog.hpp"
#include "velk/catalog/json-text.hpp"

namespace velk {

namespace {

// Turns a Catalog into JSON text by appending to one string that nested writers share.
// Catalog::to_json opens the outer object, and member() writes a key and hands the same string to
// the write() overload for that record, which may descend further. An ObjectWriter emits its
// opening brace when constructed and its closing brace when destroyed, so a nested object is
// complete before its parent adds another key. Each key() call must therefore be followed by one
// value before the next key.
void write(std::string &out, const Video &video);
void write(std::string &out, const Audio &audio);
void write(std::string &out, const User &user);
void write(std::string &out, const Chat &chat);
void write(std::string &out, const Track &track);
void write(std::string &out, const Display &display);

class ObjectWriter {
      public:
	explicit ObjectWriter(std::string &out) : out_(out) { out_ += '{'; }
	~ObjectWriter() { out_ += '}'; }

	// Returns the output string so that the caller can append the value straight after the colon.
	// The name goes in unescaped, so it has to be plain text like the literals used here. For a 16
	// by 9 Display the two calls give {"width":16,"height":9}, with the comma coming from the
	// second call.
	std::string &key(std::string_view name)
	{
		if (!first_)
			out_ += ',';
		first_ = false;
		out_ += '"';
		out_ += name;
		out_ += "\":";
		return out_;
	}

	// A uint8_t priority also lands here, since plain integer widening beats conversion to an
	// optional, and so it prints as decimal digits.
	void number(std::string_view name, uint64_t value) { key(name) += std::to_string(value); }

	void number(std::string_view name, const std::optional<uint64_t> &value)
	{
		if (value)
			number(name, *value);
	}

	void number(std::string_view name, const std::optional<uint32_t> &value)
	{
		// Widening explicitly selects the uint64_t overload, so the digits are produced in one
		// place.
		if (value)
			number(name, uint64_t{*value});
	}

	void real(std::string_view name, const std::optional<double> &value)
	{
		// Absence has to be settled before key() runs, because a key already written cannot be
		// left without a value.
		if (!value)
			return;
		std::string &out = key(name);
		// Not-a-number and infinities have no JSON number; null reads back as absent.
		if (std::isfinite(*value))
			append_shortest_double(out, *value);
		else
			out += "null";
	}

	void boolean(std::string_view name, const std::optional<bool> &value)
	{
		// An optional holding false still writes the member; just an empty optional drops it.
		if (value)
			key(name) += *value ? "true" : "false";
	}

	void text(std::string_view name, const std::string &value) { append_json_string(key(name), value); }

	void text(std::string_view name, const std::optional<std::string> &value)
	{
		if (value)
			append_json_string(key(name), *value);
	}

	// Two lowercase digits per byte, high half first: 0xAF gives index 10, then 15, hence "af". A
	// present but empty vector writes "", which stays distinct from an absent one.
	void hex(std::string_view name, const std::optional<std::vector<uint8_t>> &bytes)
	{
		static const char digits[] = "0123456789abcdef";
		if (!bytes)
			return;
		std::string &out = key(name);
		out += '"';
		for (uint8_t byte : *bytes) {
			out += digits[byte >> 4];
			out += digits[byte & 0xF];
		}
		out += '"';
	}

      private:
	// Borrowed, so the string must outlive the writer, whose destructor still appends to it.
	std::string &out_;
	bool first_ = true;
};

void write(std::string &out, const Track &track)
{
	ObjectWriter object(out);
	object.text("name", track.name);
	object.number("priority", track.priority);
}

void write(std::string &out, const Display &display)
{
	ObjectWriter object(out);
	object.number("width", uint64_t{display.width});
	object.number("height", uint64_t{display.height});
}

void write(std::string &out, const VideoConfig &config)
{
	ObjectWriter object(out);
	object.text("codec", config.codec.to_string());
	object.hex("description", config.description);
	object.number("codedWidth", config.coded_width);
	object.number("codedHeight", config.coded_height);
	object.number("displayRatioWidth", config.display_ratio_width);
	object.number("displayRatioHeight", config.display_ratio_height);
	object.number("bitrate", config.bitrate);
	object.real("framerate", config.framerate);
	object.boolean("optimizeForLatency", config.optimize_for_latency);
}

void write(std::string &out, const AudioConfig &config)
{
	ObjectWriter object(out);
	object.text("codec", config.codec.to_string());
	object.number("sampleRate", uint64_t{config.sample_rate});
	object.number("numberOfChannels", uint64_t{config.channel_count});
	object.number("bitrate", config.bitrate);
	object.hex("description", config.description);
}

// Bypasses ObjectWriter because rendition names are data and need append_json_string, while key()
// copies names as they are. Map order makes the output the same for equal catalogs, and an empty
// map gives {}.
template <typename Config> void write(std::string &out, const Renditions<Config> &renditions)
{
	out += '{';
	bool first = true;
	for (const auto &[name, config] : renditions) {
		if (!first)
			out += ',';
		first = false;
		append_json_string(out, name);
		out += ':';
		write(out, config);
	}
	out += '}';
}

// The write() overloads must be declared above this template: they live in an unnamed namespace,
// which argument-dependent lookup does not search. That is why the record overloads are declared
// at the top.
template <typename Record> void member(ObjectWriter &object, std::string_view name, const std::optional<Record> &record)
{
	if (record)
		write(object.key(name), *record);
}

void write(std::string &out, const Video &video)
{
	ObjectWriter object(out);
	// Written even when the map is empty, as is the priority below when it is zero.
	write(object.key("renditions"), video.renditions);
	object.number("priority", video.priority);
	member(object, "display", video.display);
	object.real("rotation", video.rotation);
	object.boolean("flip", video.flip);
}

void write(std::string &out, const Audio &audio)
{
	ObjectWriter object(out);
	write(object.key("renditions"), audio.renditions);
	object.number("priority", audio.priority);
}

void write(std::string &out, const User &user)
{
	ObjectWriter object(out);
	object.text("id", user.id);
	object.text("name", user.name);
	object.text("avatar", user.avatar);
	object.text("color", user.color);
}

void write(std::string &out, const Chat &chat)
{
	ObjectWriter object(out);
	member(object, "message", chat.message);
	member(object, "typing", chat.typing);
}

} // namespace

std::string Catalog::to_json() const
{
	std::string out;
	out.reserve(128);
	{
		// The inner scope destroys the object, and so appends the last brace, before the return
		// statement takes the string. A catalog with no members gives {}.
		ObjectWriter object(out);
		member(object, "video", video);
		member(object, "audio", audio);
		member(object, "user", user);
		member(object, "chat", chat);
		member(object, "preview", preview);
	}
	return out;
}

} // namespace velk
