// Reads a catalog from JSON text in one pass over the bytes, without building a JSON tree.
//
// The JSON syntax comes from nlohmann's event reader, which keeps its nesting on a heap stack, so a
// deeply nested value under an unknown key costs memory, not call stack. The events fill the records
// through an explicit stack of the records being read; unknown values are skipped by a depth count.
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "velk/catalog/catalog.hpp"
#include "velk/catalog/json-text.hpp"
#include "velk/hex.hpp"

namespace velk {

namespace {

// Fills a Catalog while its text is being parsed, and stops at the first fault with a message that
// names line and column. Tables list the keys of each Kind of record, with their types and whether
// they are required. In Reader, key() picks the field, value() stores what follows or pushes a
// Context for a nested record, and end_object() checks the required fields and pops it. The store
// functions and open_record() know a field only by its index, so a table's order and those
// functions must change together.
enum class Kind {
	Catalog,
	Video,
	Audio,
	VideoConfig,
	AudioConfig,
	Container,
	Display,
	User,
	Chat,
	Track,
	VideoMap,
	AudioMap
};

// How a value is checked and converted. The codecs and the description are strings in the JSON
// that are parsed further.
enum class Type { U8, U32, U64, F64, Bool, Text, VideoCodec, AudioCodec, Description, Record };

struct Field {
	const char *key;
	Type type;
	// An optional field may be missing or null, with the same result; a required one may be
	// neither.
	bool required;
	Kind record = Kind::Catalog; // for Type::Record
};

// open_record() switches on these positions, 0 for video up to 4 for preview.
const Field catalog_fields[] = {
	{"video", Type::Record, false, Kind::Video},   {"audio", Type::Record, false, Kind::Audio},
	{"user", Type::Record, false, Kind::User},     {"chat", Type::Record, false, Kind::Chat},
	{"preview", Type::Record, false, Kind::Track},
};
// Publishers that leave a section's priority out mean the lowest, 0.
const Field video_fields[] = {
	{"renditions", Type::Record, true, Kind::VideoMap},
	{"priority", Type::U8, false},
	{"display", Type::Record, false, Kind::Display},
	{"rotation", Type::F64, false},
	{"flip", Type::Bool, false},
};
// renditions is the only record here, so open_record() does not look at the index for audio.
const Field audio_fields[] = {
	{"renditions", Type::Record, true, Kind::AudioMap},
	{"priority", Type::U8, false},
};
// store_number() counts on codedWidth to displayRatioHeight being 2 to 5 and on bitrate being 6.
const Field video_config_fields[] = {
	{"codec", Type::VideoCodec, true},
	{"description", Type::Description, false},
	{"codedWidth", Type::U32, false},
	{"codedHeight", Type::U32, false},
	{"displayRatioWidth", Type::U32, false},
	{"displayRatioHeight", Type::U32, false},
	{"bitrate", Type::U64, false},
	{"framerate", Type::F64, false},
	{"optimizeForLatency", Type::Bool, false},
	{"container", Type::Record, false, Kind::Container},
};
// store_number() takes 1 as the sample rate, 2 as the channel count and any other index as the
// bitrate.
const Field audio_config_fields[] = {
	{"codec", Type::AudioCodec, true},         {"sampleRate", Type::U32, true},
	{"numberOfChannels", Type::U32, true},     {"bitrate", Type::U64, false},
	{"description", Type::Description, false}, {"container", Type::Record, false, Kind::Container},
};
// How a rendition's frames are packed; only the plain form, a timestamp before the payload, is
// read, and the reader refuses any other rather than hand its frames to a decoder.
const Field container_fields[] = {{"kind", Type::Text, true}};
// A rendition without a container member is accepted as this form, since the member is not
// required.
constexpr std::string_view plain_container = "legacy";
const Field display_fields[] = {{"width", Type::U32, true}, {"height", Type::U32, true}};
// store_text() maps positions 0 to 3 to the members of User in this same order.
const Field user_fields[] = {
	{"id", Type::Text, false},
	{"name", Type::Text, false},
	{"avatar", Type::Text, false},
	{"color", Type::Text, false},
};
const Field chat_fields[] = {{"message", Type::Record, false, Kind::Track},
			     {"typing", Type::Record, false, Kind::Track}};
// Unlike a section's priority, a track's must be given.
const Field track_fields[] = {{"name", Type::Text, true}, {"priority", Type::U8, true}};

struct KindInfo {
	// What a type mismatch says it wanted in place of the value found.
	const char *expected;
	const Field *fields;
	size_t count;
};

// Takes the table by reference so that its length is deduced. Only the pointer is kept, so the
// table must have static storage.
template <size_t N> constexpr KindInfo info(const char *expected, const Field (&fields)[N])
{
	return {expected, fields, N};
}

KindInfo kind_info(Kind kind)
{
	switch (kind) {
	case Kind::Catalog:
		return info("struct Catalog", catalog_fields);
	case Kind::Video:
		return info("struct Video", video_fields);
	case Kind::Audio:
		return info("struct Audio", audio_fields);
	case Kind::VideoConfig:
		return info("struct VideoConfig", video_config_fields);
	case Kind::AudioConfig:
		return info("struct AudioConfig", audio_config_fields);
	case Kind::Container:
		return info("struct Container", container_fields);
	case Kind::Display:
		return info("struct Display", display_fields);
	case Kind::User:
		return info("struct User", user_fields);
	case Kind::Chat:
		return info("struct Chat", chat_fields);
	case Kind::Track:
		return info("struct Track", track_fields);
	case Kind::VideoMap:
	// A map's keys are track names, not fields, so there is no table; with a count of 0,
	// end_object() finds nothing missing.
	case Kind::AudioMap:
		return {"a map", nullptr, 0};
	}
	return {};
}

const char *type_expected(const Field &field)
{
	switch (field.type) {
	case Type::U8:
		return "u8";
	case Type::U32:
		return "u32";
	case Type::U64:
		return "u64";
	case Type::F64:
		return "f64";
	case Type::Bool:
		return "a boolean";
	case Type::Text:
	case Type::VideoCodec:
	case Type::AudioCodec:
	case Type::Description:
		return "a string";
	case Type::Record:
		return kind_info(field.record).expected;
	}
	return "";
}

// Asked only for the three integer types; the default stands for U64, which any reported unsigned
// number fits.
uint64_t type_maximum(Type type)
{
	switch (type) {
	case Type::U8:
		return UINT8_MAX;
	case Type::U32:
		return UINT32_MAX;
	default:
		return UINT64_MAX;
	}
}

// One JSON value as the event reader reported it.
struct Value {
	enum class Is { Null, Boolean, Negative, Unsigned, Float, String, Object, Array } is;
	// The event callbacks fill these by position, so their order matters. Only the member that
	// goes with the kind of value is meaningful.
	bool boolean = false;
	int64_t negative = 0;
	uint64_t number = 0;
	double real = 0;
	// Points at the event reader's own string, good only during the callback. assign() may move
	// the text out, so describe() has to come before that.
	std::string *text = nullptr;

	// How a type mismatch names what was found.
	std::string describe() const
	{
		std::string out;
		switch (is) {
		case Is::Null:
			return "null";
		case Is::Boolean:
			return std::string("boolean `") + (boolean ? "true" : "false") + "`";
		case Is::Negative:
			return "integer `" + std::to_string(negative) + "`";
		case Is::Unsigned:
			return "integer `" + std::to_string(number) + "`";
		case Is::Float:
			out = "floating point `";
			append_shortest_double(out, real);
			return out + "`";
		case Is::String:
			out = "string ";
			append_json_string(out, *text);
			return out;
		case Is::Object:
			return "map";
		case Is::Array:
			return "sequence";
		}
		return out;
	}
};

// A record or renditions map being read.
struct Context {
	Context(Kind kind, void *object) : kind(kind), object(object) {}

	Kind kind;
	// Points into the reader's catalog, at the type that goes with kind; null for a container,
	// which has nothing to store.
	void *object;
	// Bit i is set once field i has been met, which limits a table to 32 fields.
	uint32_t seen = 0;
	int field = -1;        // the member whose value comes next
	std::string rendition; // in a map: the track name whose configuration comes next
};

// Counts the bytes that the event reader has taken, so that faults can name their position.
class CountingIterator {
      public:
	using iterator_category = std::forward_iterator_tag;
	using value_type = char;
	using difference_type = std::ptrdiff_t;
	using pointer = const char *;
	using reference = const char &;

	// Copies share the furthest pointer, so the count holds whichever copy the event reader
	// advances.
	CountingIterator(const char *current, const char **furthest) : current_(current), furthest_(furthest) {}
	reference operator*() const { return *current_; }
	CountingIterator &operator++()
	{
		++current_;
		// Only ever moves forward: a copy that lags behind must not take the position back.
		if (current_ > *furthest_)
			*furthest_ = current_;
		return *this;
	}
	CountingIterator operator++(int)
	{
		CountingIterator before = *this;
		++*this;
		return before;
	}
	bool operator==(const CountingIterator &other) const { return current_ == other.current_; }

      private:
	const char *current_;
	const char **furthest_;
};

// Our own words for a fault of the event reader: its exception texts are not ours to show. Only
// the kind of fault is read from them.
std::string syntax_fault(const nlohmann::detail::exception &error)
{
	// The id of nlohmann's out_of_range error for a number too large for a double, such as 1e999.
	constexpr int number_overflow = 406;
	if (error.id == number_overflow)
		return "number out of range";
	const std::string_view what = error.what();
	const auto says = [&](std::string_view words) { return what.find(words) != std::string_view::npos; };
	// Has to come first: a text cut off before a key gives both "unexpected end of input" and ";
	// expected string literal", and the end of input is the real cause.
	if (says("unexpected end of input"))
		return "EOF while parsing a value";
	if (says("invalid string"))
		return "invalid string";
	if (says("invalid number"))
		return "invalid number";
	if (says("; expected string literal"))
		return "key must be a string";
	if (says("; expected ':'"))
		return "expected `:`";
	// The event reader names only the closing bracket it wanted, though a comma would have done as
	// well.
	if (says("; expected '}'"))
		return "expected `,` or `}`";
	if (says("; expected ']'"))
		return "expected `,` or `]`";
	return "expected value";
}

class Reader : public nlohmann::json_sax<nlohmann::json> {
      public:
	// Good for one read(): the state is not reset, and the catalog is moved out at the end.
	explicit Reader(std::string_view text) : text_(text), consumed_(text.data()) {}

	Result<Catalog> read()
	{
		// A byte-order mark is no white space; the event reader would skip it silently.
		if (text_.size() >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0)
			return failure("expected value", 1);

		CountingIterator first(text_.data(), &consumed_);
		CountingIterator last(text_.data() + text_.size(), &consumed_);
		// The last two arguments make text after the catalog a fault and leave comments
		// unaccepted.
		bool ok =
			nlohmann::json::sax_parse(first, last, this, nlohmann::json::input_format_t::json, true, false);
		if (!ok || !done_)
			return Error(JsonError{message_});
		return std::move(catalog_);
	}

	bool null() override { return value({Value::Is::Null}); }
	bool boolean(bool v) override { return value({Value::Is::Boolean, v}); }
	bool number_integer(number_integer_t v) override
	{
		// The event reader reports only negative numbers (and -0) this way.
		if (v >= 0)
			return number_unsigned(static_cast<uint64_t>(v));
		return value({Value::Is::Negative, false, v});
	}
	bool number_unsigned(number_unsigned_t v) override { return value({Value::Is::Unsigned, false, 0, v}); }
	bool number_float(number_float_t v, const string_t &) override
	{
		return value({Value::Is::Float, false, 0, 0, v});
	}
	bool string(string_t &v) override { return value({Value::Is::String, false, 0, 0, 0, &v}); }
	// The interface demands this method; JSON text has no binary values to report.
	bool binary(binary_t &) override { return fail("unexpected binary value"); }
	bool start_object(std::size_t) override { return value({Value::Is::Object}); }
	bool start_array(std::size_t) override { return value({Value::Is::Array}); }

	bool end_object() override
	{
		// The end of an object inside a skipped value, or of the skipped object itself; no Context
		// was pushed for it.
		if (skip_depth_ > 0) {
			skip_depth_--;
			return true;
		}
		Context &top = stack_.back();
		KindInfo kind = kind_info(top.kind);
		for (size_t i = 0; i < kind.count; i++) {
			// A track with only a name has seen = 1; bit 1 is clear, so the message is "missing
			// field `priority`".
			if (kind.fields[i].required && !(top.seen & (1u << i)))
				return fail(std::string("missing field `") + kind.fields[i].key + "`");
		}
		stack_.pop_back();
		// The outermost object is closed, so whatever the event reader still finds is trailing
		// text.
		if (stack_.empty())
			done_ = true;
		return true;
	}

	// value() refuses an array wherever a known member is read, so one can only end inside a
	// skipped value and the depth is at least 1 here.
	bool end_array() override
	{
		// Arrays are only ever skipped.
		skip_depth_--;
		return true;
	}

	bool key(string_t &name) override
	{
		// Keys inside a skipped value mean nothing to the record on top of the stack.
		if (skip_depth_ > 0)
			return true;
		Context &top = stack_.back();
		if (top.kind == Kind::VideoMap || top.kind == Kind::AudioMap) {
			// Any name is allowed here, even a repeated one; value() then starts that rendition
			// afresh.
			top.rendition = name;
			return true;
		}
		KindInfo kind = kind_info(top.kind);
		for (size_t i = 0; i < kind.count; i++) {
			if (name != kind.fields[i].key)
				continue;
			// A field counts as met even if its value was null, so a second one is refused all the
			// same.
			if (top.seen & (1u << i))
				return fail("duplicate field `" + name + "`");
			top.seen |= 1u << i;
			top.field = static_cast<int>(i);
			return true;
		}
		// An unknown key may repeat; its value is skipped whatever it is.
		skip_next_ = true;
		return true;
	}

	// Called for the event reader's own faults only. When one of our callbacks returns false the
	// parse just stops, so the message set by fail() stays.
	bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) override
	{
		// After a complete catalog the kind of fault no longer matters, as nothing at all may
		// follow it.
		if (done_) {
			message_ = "trailing characters" + location(position);
			done_ = false;
			return false;
		}
		message_ = syntax_fault(error) + location(position);
		return false;
	}

      private:
	Result<Catalog> failure(std::string message, size_t position)
	{
		return Error(JsonError{message + location(position)});
	}

	std::string location(size_t position) const
	{
		size_t line = 1;
		size_t line_start = 0;
		// The position may lie past the end when the input ran out; the scan must stay inside the
		// text.
		size_t end = std::min(position, text_.size());
		for (size_t i = 0; i < end; i++) {
			if (text_[i] == '\n') {
				line++;
				line_start = i + 1;
			}
		}
		return " at line " + std::to_string(line) + " column " + std::to_string(position - line_start);
	}

	// Returns false so that a callback can hand it straight back and stop the parse. The position
	// is what has been taken so far, which for a number includes the byte that ended it:
	// {"video":1} fails at column 11.
	bool fail(std::string message)
	{
		message_ = std::move(message) + location(static_cast<size_t>(consumed_ - text_.data()));
		return false;
	}

	bool type_mismatch(const Value &v, const char *expected)
	{
		return fail("invalid type: " + v.describe() + ", expected " + expected);
	}

	// Each value and each opening bracket comes through here. In order: skipped values, the
	// outermost object, a rendition in a map, and then a field of a record.
	bool value(const Value &v)
	{
		bool opens = v.is == Value::Is::Object || v.is == Value::Is::Array;
		// For an unknown key with the value {"a": [1]}, the brace makes the depth 1 and the
		// bracket 2, the number changes nothing, and the two ends bring it back to 0.
		if (skip_depth_ > 0 || skip_next_) {
			skip_next_ = false;
			if (opens)
				skip_depth_++;
			return true;
		}
		if (stack_.empty()) {
			if (v.is != Value::Is::Object)
				return type_mismatch(v, "struct Catalog");
			stack_.push_back({Kind::Catalog, &catalog_});
			return true;
		}
		Context &top = stack_.back();
		if (top.kind == Kind::VideoMap) {
			if (v.is != Value::Is::Object)
				return type_mismatch(v, "struct VideoConfig");
			auto &map = *static_cast<Renditions<VideoConfig> *>(top.object);
			// Assigning a fresh configuration keeps a repeated track name from mixing old members
			// with new ones. The reference stays good, as the map is not touched again until this
			// configuration has ended.
			VideoConfig &config = map[top.rendition] = VideoConfig{};
			// The push may move the stack's storage, so top must not be used after it.
			stack_.push_back({Kind::VideoConfig, &config});
			return true;
		}
		if (top.kind == Kind::AudioMap) {
			if (v.is != Value::Is::Object)
				return type_mismatch(v, "struct AudioConfig");
			auto &map = *static_cast<Renditions<AudioConfig> *>(top.object);
			AudioConfig &config = map[top.rendition] = AudioConfig{};
			stack_.push_back({Kind::AudioConfig, &config});
			return true;
		}
		// The index is valid: a value in an object follows its key, and key() has either set the
		// field or asked for a skip. The reference is into a static table and outlives the
		// KindInfo.
		const Field &field = kind_info(top.kind).fields[top.field];
		int index = top.field;
		top.field = -1;
		// A null leaves an optional member as it was; for a required one it goes on to assign()
		// and fails there as a type mismatch.
		if (v.is == Value::Is::Null && !field.required)
			return true;
		return assign(top, index, field, v);
	}

	bool assign(Context &top, int index, const Field &field, const Value &v)
	{
		switch (field.type) {
		case Type::U8:
		case Type::U32:
		case Type::U64: {
			// The type is right but the value is not, hence "invalid value: integer `-1`, expected
			// u8"; 300 for a u8 ends the same way below.
			if (v.is == Value::Is::Negative)
				return fail("invalid value: " + v.describe() + ", expected " + type_expected(field));
			// A number written with a fraction is refused even if it is whole, such as 1.0.
			if (v.is != Value::Is::Unsigned)
				return type_mismatch(v, type_expected(field));
			if (v.number > type_maximum(field.type))
				return fail("invalid value: " + v.describe() + ", expected " + type_expected(field));
			store_number(top, index, v.number);
			return true;
		}
		case Type::F64:
			// Whole numbers are accepted as well, so a frame rate may be written as 30 or 30.0.
			if (v.is == Value::Is::Float)
				store_real(top, index, v.real);
			else if (v.is == Value::Is::Unsigned)
				store_real(top, index, static_cast<double>(v.number));
			else if (v.is == Value::Is::Negative)
				store_real(top, index, static_cast<double>(v.negative));
			else
				return type_mismatch(v, "f64");
			return true;
		case Type::Bool:
			if (v.is != Value::Is::Boolean)
				return type_mismatch(v, "a boolean");
			store_boolean(top, index, v.boolean);
			return true;
		case Type::Text:
			if (v.is != Value::Is::String)
				return type_mismatch(v, "a string");
			// Must come before the store: a container's object pointer is null and its kind is
			// only checked, not kept.
			if (top.kind == Kind::Container)
				return check_container(*v.text);
			store_text(top, index, std::move(*v.text));
			return true;
		case Type::VideoCodec:
		case Type::AudioCodec:
			if (v.is != Value::Is::String)
				return type_mismatch(v, "a string");
			return store_codec(top, field.type, *v.text);
		case Type::Description: {
			if (v.is != Value::Is::String)
				return type_mismatch(v, "a string");
			auto bytes = hex_decode(*v.text);
			if (auto *error = std::get_if<HexError>(&bytes))
				return fail(error->message());
			// Only the two configuration tables have a description, so whatever is not video is
			// audio.
			auto &description = top.kind == Kind::VideoConfig
						    ? static_cast<VideoConfig *>(top.object)->description
						    : static_cast<AudioConfig *>(top.object)->description;
			description = std::move(std::get<std::vector<uint8_t>>(bytes));
			return true;
		}
		case Type::Record:
			if (v.is != Value::Is::Object)
				return type_mismatch(v, type_expected(field));
			// open_record() has returned before the push can move the stack's storage and leave
			// top dangling.
			stack_.push_back({field.record, open_record(top, index)});
			return true;
		}
		return true;
	}

	// Makes the member present and returns where its contents go.
	static void *open_record(Context &top, int index)
	{
		switch (top.kind) {
		case Kind::Catalog: {
			auto *catalog = static_cast<Catalog *>(top.object);
			switch (index) {
			case 0:
				return &catalog->video.emplace();
			case 1:
				return &catalog->audio.emplace();
			case 2:
				return &catalog->user.emplace();
			case 3:
				return &catalog->chat.emplace();
			default:
				return &catalog->preview.emplace();
			}
		}
		case Kind::Video: {
			auto *video = static_cast<Video *>(top.object);
			// The renditions map is a plain member and already there; only display has to be made
			// present.
			return index == 0 ? static_cast<void *>(&video->renditions) : &video->display.emplace();
		}
		case Kind::Audio:
			return &static_cast<Audio *>(top.object)->renditions;
		case Kind::Chat: {
			auto *chat = static_cast<Chat *>(top.object);
			return index == 0 ? &chat->message.emplace() : &chat->typing.emplace();
		}
		// Reached for the container of a rendition, which has no place in the records.
		default:
			return nullptr;
		}
	}

	static void store_number(Context &top, int index, uint64_t number)
	{
		// assign() has checked the range, so the narrowing loses nothing for U8 and U32 fields. A
		// bitrate may be larger and is stored from number itself.
		auto u32 = static_cast<uint32_t>(number);
		switch (top.kind) {
		case Kind::Video:
			static_cast<Video *>(top.object)->priority = static_cast<uint8_t>(number);
			break;
		case Kind::Audio:
			static_cast<Audio *>(top.object)->priority = static_cast<uint8_t>(number);
			break;
		case Kind::Track:
			static_cast<Track *>(top.object)->priority = static_cast<uint8_t>(number);
			break;
		case Kind::Display: {
			auto *display = static_cast<Display *>(top.object);
			(index == 0 ? display->width : display->height) = u32;
			break;
		}
		case Kind::VideoConfig: {
			auto *config = static_cast<VideoConfig *>(top.object);
			// Listed in table order from index 2: codedHeight is field 3 and so sizes[1].
			std::optional<uint32_t> *sizes[] = {&config->coded_width, &config->coded_height,
							    &config->display_ratio_width,
							    &config->display_ratio_height};
			if (index == 6)
				config->bitrate = number;
			else
				*sizes[index - 2] = u32;
			break;
		}
		case Kind::AudioConfig: {
			auto *config = static_cast<AudioConfig *>(top.object);
			if (index == 1)
				config->sample_rate = u32;
			else if (index == 2)
				config->channel_count = u32;
			else
				config->bitrate = number;
			break;
		}
		default:
			break;
		}
	}

	static void store_real(Context &top, int, double real)
	{
		// rotation and framerate are the only F64 fields, so the kind alone decides.
		if (top.kind == Kind::Video)
			static_cast<Video *>(top.object)->rotation = real;
		else
			static_cast<VideoConfig *>(top.object)->framerate = real;
	}

	static void store_boolean(Context &top, int, bool boolean)
	{
		// Here too the kind is enough: flip and optimizeForLatency are the only booleans.
		if (top.kind == Kind::Video)
			static_cast<Video *>(top.object)->flip = boolean;
		else
			static_cast<VideoConfig *>(top.object)->optimize_for_latency = boolean;
	}

	static void store_text(Context &top, int index, std::string text)
	{
		// A track's only text is its name, and a container's never gets here, so the rest belongs
		// to User.
		if (top.kind == Kind::Track) {
			static_cast<Track *>(top.object)->name = std::move(text);
			return;
		}
		auto *user = static_cast<User *>(top.object);
		std::optional<std::string> *members[] = {&user->id, &user->name, &user->avatar, &user->color};
		*members[index] = std::move(text);
	}

	// The container's record sits in a rendition's, in the renditions map that names it.
	bool check_container(const std::string &kind)
	{
		if (kind == plain_container)
			return true;
		std::string message = "rendition ";
		// With Catalog, Video, VideoMap, VideoConfig and Container on the stack, 5 - 3 = 2 is the
		// map, whose rendition is the track name.
		append_json_string(message, stack_[stack_.size() - 3].rendition);
		message += " uses the container ";
		append_json_string(message, kind);
		return fail(message + ", only \"" + std::string(plain_container) + "\" is played");
	}

	// A codec text can be refused by its parser, so unlike the other store functions this one can
	// fail; the parser's message gets the position added.
	bool store_codec(Context &top, Type type, const std::string &text)
	{
		if (type == Type::VideoCodec) {
			auto codec = VideoCodec::parse(text);
			if (!codec)
				return fail(codec.error().message());
			static_cast<VideoConfig *>(top.object)->codec = std::move(*codec);
		} else {
			auto codec = AudioCodec::parse(text);
			if (!codec)
				return fail(codec.error().message());
			static_cast<AudioConfig *>(top.object)->codec = std::move(*codec);
		}
		return true;
	}

	std::string_view text_;
	// Moved on by the iterators that read() makes; its distance from the start of the text is the
	// position of a fault.
	const char *consumed_;
	// The stack's contexts point into this, so it must stay in place until the parse is over.
	Catalog catalog_;
	std::vector<Context> stack_;
	// Objects and arrays now open inside a skipped value; 0 when none is being skipped.
	size_t skip_depth_ = 0;
	// Set by an unknown key and cleared by the value that follows it.
	bool skip_next_ = false;
	bool done_ = false;
	std::string message_;
};

} // namespace

Result<Catalog> Catalog::from_json(std::string_view text)
{
	Reader reader(text);
	return reader.read();
}

} // namespace velk
