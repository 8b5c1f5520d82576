// Reading rules of the configuration answer: lenient records take defaults for absent members,
// strict ones need every member; enumerations fall back to their table's first name.
#include "main-window/multitrack/go-live-config.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Converts the configuration answer between JSON text and the GoLive records. ParseGoLiveJson
// turns text into a value of bounded depth; the from_json overloads then fill the records, and the
// JSON library finds them by argument type when get is called for a nested record or list. The
// to_json overloads go the other way and write null for an empty optional. Both directions share
// the enumeration tables. Unusable input raises the library's exceptions, and a record being
// filled may by then be partly written.
constexpr int maximum_nesting_depth = 64;

// A null name stands for JSON null. The first row of each table is the fallback in both
// directions, so the order of the rows matters.
template <typename E> struct EnumName {
	E value;
	const char *name;
};

// Null and any unknown text read as Unrecognised, which is written back as null, so the service's
// own word survives only in the raw JSON.
const EnumName<GoLiveStatusResult> status_results[] = {{GoLiveStatusResult::Unrecognised, nullptr},
						       {GoLiveStatusResult::Success, "success"},
						       {GoLiveStatusResult::Warning, "warning"},
						       {GoLiveStatusResult::Error, "error"}};

const EnumName<video_format> video_formats[] = {
	{VIDEO_FORMAT_NONE, "VIDEO_FORMAT_NONE"}, {VIDEO_FORMAT_I420, "VIDEO_FORMAT_I420"},
	{VIDEO_FORMAT_NV12, "VIDEO_FORMAT_NV12"}, {VIDEO_FORMAT_BGRA, "VIDEO_FORMAT_BGRA"},
	{VIDEO_FORMAT_I444, "VIDEO_FORMAT_I444"}, {VIDEO_FORMAT_I010, "VIDEO_FORMAT_I010"},
	{VIDEO_FORMAT_P010, "VIDEO_FORMAT_P010"}, {VIDEO_FORMAT_P216, "VIDEO_FORMAT_P216"},
	{VIDEO_FORMAT_P416, "VIDEO_FORMAT_P416"}};

const EnumName<video_range_type> video_ranges[] = {{VIDEO_RANGE_DEFAULT, "VIDEO_RANGE_DEFAULT"},
						   {VIDEO_RANGE_PARTIAL, "VIDEO_RANGE_PARTIAL"},
						   {VIDEO_RANGE_FULL, "VIDEO_RANGE_FULL"}};

const EnumName<video_colorspace> video_colorspaces[] = {
	{VIDEO_CS_DEFAULT, "VIDEO_CS_DEFAULT"}, {VIDEO_CS_601, "VIDEO_CS_601"},
	{VIDEO_CS_709, "VIDEO_CS_709"},         {VIDEO_CS_SRGB, "VIDEO_CS_SRGB"},
	{VIDEO_CS_2100_PQ, "VIDEO_CS_2100_PQ"}, {VIDEO_CS_2100_HLG, "VIDEO_CS_2100_HLG"}};

// An unknown scale name therefore reads as VUK_SCALE_DISABLE.
const EnumName<vuk_scale_type> scale_types[] = {
	{VUK_SCALE_DISABLE, "VUK_SCALE_DISABLE"}, {VUK_SCALE_POINT, "VUK_SCALE_POINT"},
	{VUK_SCALE_BICUBIC, "VUK_SCALE_BICUBIC"}, {VUK_SCALE_BILINEAR, "VUK_SCALE_BILINEAR"},
	{VUK_SCALE_LANCZOS, "VUK_SCALE_LANCZOS"}, {VUK_SCALE_AREA, "VUK_SCALE_AREA"}};

// Compares whole JSON values, so a number or an object raises nothing and simply matches no row.
// Case counts: "Warning" in the status table gives Unrecognised, not Warning.
template <typename E, size_t N> E ReadEnum(const nlohmann::json &value, const EnumName<E> (&table)[N])
{
	for (const EnumName<E> &entry : table) {
		const nlohmann::json name = entry.name ? nlohmann::json(entry.name) : nlohmann::json(nullptr);
		if (value == name)
			return entry.value;
	}
	return table[0].value;
}

// A value with no row of its own is written under the first row's name.
template <typename E, size_t N> nlohmann::json EnumJson(E value, const EnumName<E> (&table)[N])
{
	for (const EnumName<E> &entry : table)
		if (entry.value == value)
			return entry.name ? nlohmann::json(entry.name) : nlohmann::json(nullptr);
	return table[0].name ? nlohmann::json(table[0].name) : nlohmann::json(nullptr);
}

// Needed before the lenient reads: find on a value that is not an object reports the member as
// missing, so a string or a list would otherwise pass as a record full of defaults.
void RequireObject(const nlohmann::json &value)
{
	if (!value.is_object())
		throw nlohmann::json::type_error::create(
			302, std::string("type must be object, but is ") + value.type_name(), &value);
}

// Any number or boolean: floating values are truncated toward zero, then every value is cut to 32
// bits. Floating values beyond 64 bits are held at the limit first, so the cut stays defined.
uint32_t ReadUint32(const nlohmann::json &value)
{
	if (value.is_boolean())
		return value.get<bool>() ? 1 : 0;
	// Tested before the signed case because the library counts unsigned numbers as integers too.
	// The cut keeps the low 32 bits: 4294967297 becomes 1.
	if (value.is_number_unsigned())
		return static_cast<uint32_t>(value.get<uint64_t>());
	// Negative numbers wrap: -1 becomes 4294967295.
	if (value.is_number_integer())
		return static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>()));
	if (value.is_number_float()) {
		// 2.9 becomes 2, and -1.5 becomes -1, which then wraps like the integer -1.
		const double number = std::trunc(value.get<double>());
		// NaN compares false with both limits below, so it would reach the cast if it were not
		// caught here.
		if (std::isnan(number))
			return 0;
		// 0 is what the low 32 bits of the smallest 64-bit integer hold; the upper limit likewise
		// has all 32 bits set.
		if (number <= static_cast<double>(std::numeric_limits<int64_t>::min()))
			return 0;
		// The largest 64-bit integer rounds up to 2^63 as a double, which no longer fits, hence >=
		// and not >.
		if (number >= static_cast<double>(std::numeric_limits<int64_t>::max()))
			return std::numeric_limits<uint32_t>::max();
		return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(number)));
	}
	// Strings, null, lists and objects end here, so a quoted "1080" is refused.
	throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
						 &value);
}

// Raises the library's type error for anything but a string; numbers are not turned into text.
std::string ReadString(const nlohmann::json &value)
{
	return value.get<std::string>();
}

// Lenient members: an absent member leaves the field as it was.
template <typename T, typename Read>
void ReadMember(const nlohmann::json &object, const char *name, T &field, Read read)
{
	// Null is not the same as absent: it goes to read, so a "width" of null raises an error while
	// a missing one keeps the field.
	if (const auto found = object.find(name); found != object.end())
		field = read(*found);
}

template <typename T, typename Read>
void ReadOptionalMember(const nlohmann::json &object, const char *name, std::optional<T> &field, Read read)
{
	// Three outcomes: an absent member keeps the field, null empties it, and anything else is
	// read. If read throws, the field keeps its earlier value.
	if (const auto found = object.find(name); found != object.end()) {
		if (found->is_null())
			field.reset();
		else
			field = read(*found);
	}
}

// Each element goes through the from_json of T, so a single bad element fails the whole list.
template <typename T> std::vector<T> ReadList(const nlohmann::json &value)
{
	return value.get<std::vector<T>>();
}

template <typename E, size_t N>
nlohmann::json OptionalEnumJson(const std::optional<E> &value, const EnumName<E> (&table)[N])
{
	return value ? EnumJson(*value, table) : nlohmann::json(nullptr);
}

} // namespace

nlohmann::json ParseGoLiveJson(const std::string &text)
{
	// Returning false from the callback makes the parser drop values without an error, so the flag
	// remembers why. Once set it stays set, and everything that follows is dropped too.
	bool too_deep = false;
	nlohmann::json parsed =
		nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
			if (depth > maximum_nesting_depth)
				too_deep = true;
			return !too_deep;
		});
	// Without this the caller would get a value with parts missing and no sign of it. Malformed
	// text has already thrown inside parse.
	if (too_deep)
		throw nlohmann::json::out_of_range::create(
			406, "nesting deeper than " + std::to_string(maximum_nesting_depth) + " levels", nullptr);
	return parsed;
}

void from_json(const nlohmann::json &value, GoLiveFrameRate &rate)
{
	// at() throws when the member is missing, which is what makes this record strict.
	rate.numerator = ReadUint32(value.at("numerator"));
	rate.denominator = ReadUint32(value.at("denominator"));
}

// Strict inside a lenient parent: a configuration without "meta" is accepted, but one with an
// empty "meta" object throws.
void from_json(const nlohmann::json &value, GoLiveMeta &meta)
{
	meta.service = ReadString(value.at("service"));
	meta.schema_version = ReadString(value.at("schema_version"));
	meta.config_id = ReadString(value.at("config_id"));
}

void from_json(const nlohmann::json &value, GoLiveStatus &status)
{
	RequireObject(value);
	// Without a "result" the field keeps the value it had before the read.
	ReadMember(value, "result", status.result, [](const nlohmann::json &v) { return ReadEnum(v, status_results); });
	ReadOptionalMember(value, "html_en_us", status.html_en_us, ReadString);
}

void from_json(const nlohmann::json &value, GoLiveIngestEndpoint &endpoint)
{
	RequireObject(value);
	ReadMember(value, "protocol", endpoint.protocol, ReadString);
	ReadMember(value, "url_template", endpoint.url_template, ReadString);
	ReadOptionalMember(value, "authentication", endpoint.authentication, ReadString);
}

void from_json(const nlohmann::json &value, GoLiveVideoEncoderConfig &config)
{
	RequireObject(value);
	ReadMember(value, "type", config.type, ReadString);
	ReadMember(value, "width", config.width, ReadUint32);
	ReadMember(value, "height", config.height, ReadUint32);
	// The rate is optional but strict once present: null empties it, while an object with just a
	// numerator throws.
	ReadOptionalMember(value, "framerate", config.framerate,
			   [](const nlohmann::json &v) { return v.get<GoLiveFrameRate>(); });
	// Null never reaches ReadEnum here, as ReadOptionalMember empties the field first; an unknown
	// name does, and sets the table's first value.
	ReadOptionalMember(value, "gpu_scale_type", config.gpu_scale_type,
			   [](const nlohmann::json &v) { return ReadEnum(v, scale_types); });
	ReadOptionalMember(value, "colorspace", config.colorspace,
			   [](const nlohmann::json &v) { return ReadEnum(v, video_colorspaces); });
	ReadOptionalMember(value, "range", config.range,
			   [](const nlohmann::json &v) { return ReadEnum(v, video_ranges); });
	ReadOptionalMember(value, "format", config.format,
			   [](const nlohmann::json &v) { return ReadEnum(v, video_formats); });
	// Kept as raw JSON of any kind, null included, and not interpreted here.
	ReadMember(value, "settings", config.settings, [](const nlohmann::json &v) { return v; });
	ReadMember(value, "canvas_index", config.canvas_index, ReadUint32);
}

// Unlike the video encoder's record, all four members must be present; "settings" may still hold
// any JSON value.
void from_json(const nlohmann::json &value, GoLiveAudioEncoderConfig &config)
{
	config.codec = ReadString(value.at("codec"));
	config.track_id = ReadUint32(value.at("track_id"));
	config.channels = ReadUint32(value.at("channels"));
	config.settings = value.at("settings");
}

void from_json(const nlohmann::json &value, GoLiveAudioConfigurations &configurations)
{
	RequireObject(value);
	// A null "live" raises an error because a list is expected, whereas a null "vod" just empties
	// the optional.
	ReadMember(value, "live", configurations.live, ReadList<GoLiveAudioEncoderConfig>);
	ReadOptionalMember(value, "vod", configurations.vod, ReadList<GoLiveAudioEncoderConfig>);
}

void from_json(const nlohmann::json &value, GoLiveConfig &config)
{
	RequireObject(value);
	ReadMember(value, "meta", config.meta, [](const nlohmann::json &v) { return v.get<GoLiveMeta>(); });
	// When absent in a fresh record this stays empty, which HandleGoLiveApiErrors takes as leave
	// to go on.
	ReadOptionalMember(value, "status", config.status,
			   [](const nlohmann::json &v) { return v.get<GoLiveStatus>(); });
	ReadMember(value, "ingest_endpoints", config.ingest_endpoints, ReadList<GoLiveIngestEndpoint>);
	ReadMember(value, "encoder_configurations", config.encoder_configurations, ReadList<GoLiveVideoEncoderConfig>);
	ReadMember(value, "audio_configurations", config.audio_configurations,
		   [](const nlohmann::json &v) { return v.get<GoLiveAudioConfigurations>(); });
}

void to_json(nlohmann::json &value, const GoLiveMeta &meta)
{
	// The library makes an object, not a list, from braces whose elements are all pairs starting
	// with a string; one element of another shape would change the result's kind.
	value = {{"service", meta.service}, {"schema_version", meta.schema_version}, {"config_id", meta.config_id}};
}

void to_json(nlohmann::json &value, const GoLiveStatus &status)
{
	value = {{"result", EnumJson(status.result, status_results)}, {"html_en_us", OptionalJson(status.html_en_us)}};
}

void to_json(nlohmann::json &value, const GoLiveIngestEndpoint &endpoint)
{
	value = {{"protocol", endpoint.protocol},
		 {"url_template", endpoint.url_template},
		 {"authentication", OptionalJson(endpoint.authentication)}};
}

void to_json(nlohmann::json &value, const GoLiveVideoEncoderConfig &config)
{
	// Empty optionals are written as null and not left out, so every key is present, and reading
	// the result back leaves them empty again.
	value = {{"type", config.type},
		 {"width", config.width},
		 {"height", config.height},
		 {"framerate", OptionalJson(config.framerate)},
		 {"gpu_scale_type", OptionalEnumJson(config.gpu_scale_type, scale_types)},
		 {"colorspace", OptionalEnumJson(config.colorspace, video_colorspaces)},
		 {"range", OptionalEnumJson(config.range, video_ranges)},
		 {"format", OptionalEnumJson(config.format, video_formats)},
		 {"settings", config.settings},
		 {"canvas_index", config.canvas_index}};
}

void to_json(nlohmann::json &value, const GoLiveAudioEncoderConfig &config)
{
	value = {{"codec", config.codec},
		 {"track_id", config.track_id},
		 {"channels", config.channels},
		 {"settings", config.settings}};
}

void to_json(nlohmann::json &value, const GoLiveAudioConfigurations &configurations)
{
	// An empty "live" list is written as an empty array, which reads back without error; null
	// would not.
	value = {{"live", configurations.live}, {"vod", OptionalJson(configurations.vod)}};
}

void to_json(nlohmann::json &value, const GoLiveConfig &config)
{
	// The nested records and lists go through the overloads above. The keys must stay the same as
	// those in from_json, or a written configuration would read back with defaults in their place.
	value = {{"meta", config.meta},
		 {"status", OptionalJson(config.status)},
		 {"ingest_endpoints", config.ingest_endpoints},
		 {"encoder_configurations", config.encoder_configurations},
		 {"audio_configurations", config.audio_configurations}};
}
