// The process-wide audio bitrate tables of the simple output mode and the settings dialog.
#include "main-window/outputs/audio-encoders.hpp"

#include "app/vuk-app.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Asks the registered audio encoder types which bitrates they offer and turns the answers into
// per-codec maps that name one encoder for each bitrate. The raw lists are gathered first, since
// both maps are filled from them, and all results stay in process-wide tables behind one lock.
// Each getter of a table first compares the registered encoder types with those the tables were
// built for and drops the tables when they differ. The closest-bitrate search works on plain
// numbers and needs none of this state.
constexpr const char *default_aac_encoder = "ffmpeg_aac";
constexpr const char *default_opus_encoder = "ffmpeg_opus";
// A range longer than this is a broken property, not a bitrate list.
constexpr long long max_range_bitrates = 100000;

// Bitrates of the default AAC encoder. They also stand in for the default Opus encoder and for an
// encoder whose own list is missing or empty.
std::vector<int> fallback_audio_bitrates;
std::map<std::string, std::vector<int>> encoder_bitrate_lists;
AudioBitrateMap aac_bitrate_map;
AudioBitrateMap opus_bitrate_map;
// Built on first use for the encoder types registered then; another set of types (a later core's,
// in a process that starts more than one) builds them again.
std::recursive_mutex tables_mutex;
// The registered type ids, each followed by a newline, as they were when the tables were last
// dropped. A different string means the tables are out of date.
std::string built_for_types;
// The three flags are raised before their build runs, so a build that finds nothing is not
// repeated until the set of types changes.
bool lists_built = false;
bool aac_map_built = false;
bool opus_map_built = false;

const char *DisplayName(const char *id)
{
	const char *name = vuk_encoder_get_display_name(id);
	return name ? name : "";
}

// Works on a throwaway copy of the encoder's defaults with the profile's sample rate put in, and
// reports the change to the property. The settings are released on each path that obtained them.
void ApplyProfileSampleRate(vuk_property *property, const char *id)
{
	vuk_data *settings = vuk_encoder_defaults(id);
	if (!settings) {
		blog(LOG_ERROR, "Failed to get defaults for encoder '%s' (%s) while populating bitrate map",
		     DisplayName(id), id);
		return;
	}
	VUKBasic *main = App() ? App()->GetMainWindow() : nullptr;
	if (!main) {
		blog(LOG_ERROR, "Failed to get main window while populating bitrate map");
		vuk_data_release(settings);
		return;
	}
	vuk_data_set_int(settings, "samplerate", (long long)config_get_uint(main->Config(), "Audio", "SampleRate"));
	vuk_property_modified(property, settings);
	vuk_data_release(settings);
}

// Lists minimum to maximum inclusive: 64 to 320 in steps of 32 gives nine values, 64, 96 and so on
// up to 320. A step of zero or less would not move towards the maximum, so it yields nothing.
// Counting in long long keeps the last addition from overflowing near the top of the int range.
void CollectIntegerRange(vuk_property *bitrate, std::vector<int> &list)
{
	const long long step = vuk_property_int_step(bitrate);
	const long long max = vuk_property_int_max(bitrate);
	if (step <= 0)
		return;
	long long count = 0;
	for (long long value = vuk_property_int_min(bitrate); value <= max && count < max_range_bitrates;
	     value += step, count++)
		list.push_back((int)value);
}

void CollectIntegerItems(vuk_property *bitrate, std::vector<int> &list)
{
	const size_t count = vuk_property_list_item_count(bitrate);
	for (size_t i = 0; i < count; i++) {
		if (!vuk_property_list_item_disabled(bitrate, i))
			list.push_back((int)vuk_property_list_item_int(bitrate, i));
	}
}

// Appends to the list and leaves it untouched when the encoder has no properties or its bitrate
// property is of an unsupported kind. The caller recognises failure by the empty list.
void CollectEncoderBitrates(const char *id, std::vector<int> &list)
{
	vuk_properties *props = vuk_get_encoder_properties(id);
	if (!props) {
		blog(LOG_ERROR, "Failed to get properties for encoder '%s' (%s)", DisplayName(id), id);
		return;
	}
	// Done before the bitrate property is looked up, so that the bitrates are read after the
	// encoder has been told of the profile's sample rate.
	if (vuk_property *sample_rate = vuk_properties_get(props, "samplerate"))
		ApplyProfileSampleRate(sample_rate, id);

	vuk_property *bitrate = vuk_properties_get(props, "bitrate");
	// A missing bitrate property counts as invalid and so ends in the error branch below.
	const vuk_property_type kind = bitrate ? vuk_property_get_type(bitrate) : VUK_PROPERTY_INVALID;
	if (kind == VUK_PROPERTY_INT) {
		CollectIntegerRange(bitrate, list);
	} else if (kind == VUK_PROPERTY_LIST) {
		const vuk_list_format format = vuk_property_list_format(bitrate);
		if (format == VUK_LIST_FORMAT_INT)
			CollectIntegerItems(bitrate, list);
		else
			blog(LOG_ERROR,
			     "Encoder '%s' (%s) returned bitrate VUK_PROPERTY_LIST property of unhandled format %d",
			     DisplayName(id), id, (int)format);
	} else {
		blog(LOG_ERROR, "Encoder '%s' (%s) returned bitrate property of unhandled type %d", DisplayName(id), id,
		     (int)kind);
	}
	vuk_properties_destroy(props);
}

// Each bitrate on its own line: a tab, the bitrate in three columns and the suffix.
std::string BitrateLines(const std::vector<int> &list, const char *suffix)
{
	std::string lines;
	for (int bitrate : list) {
		char line[64];
		snprintf(line, sizeof(line), "\n\t%3d%s", bitrate, suffix);
		lines += line;
	}
	return lines;
}

// Both default encoders are left out because their bitrates come from the fallback list.
bool IsAudioEncoderWithOwnList(const char *id)
{
	return vuk_get_encoder_type(id) == VUK_ENCODER_AUDIO && strcmp(id, default_aac_encoder) != 0 &&
	       strcmp(id, default_opus_encoder) != 0;
}

void BuildAudioBitrateLists()
{
	CollectEncoderBitrates(default_aac_encoder, fallback_audio_bitrates);
	if (fallback_audio_bitrates.empty())
		blog(LOG_ERROR, "Could not enumerate fallback encoder bitrates");
	blog(LOG_DEBUG, "Fallback encoder bitrates:%s", BitrateLines(fallback_audio_bitrates, " kbit/s:").c_str());

	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++) {
		if (!IsAudioEncoderWithOwnList(id))
			continue;
		// The entry is created even if the encoder then reports nothing, which is why readers must
		// check for an empty list as well as for a missing one.
		std::vector<int> &list = encoder_bitrate_lists[id];
		CollectEncoderBitrates(id, list);
		if (list.empty())
			blog(LOG_ERROR, "Could not enumerate %s encoder bitrates", id);
		blog(LOG_DEBUG, "%s (%s) encoder bitrates:%s", DisplayName(id), id,
		     BitrateLines(list, " kbit/s").c_str());
	}
	if (encoder_bitrate_lists.empty() && fallback_audio_bitrates.empty())
		blog(LOG_ERROR, "Could not enumerate any audio encoder bitrates");
}

// A null codec counts as no match, so an id that has none can be passed without a check.
bool HasCodec(const char *id, const char *codec)
{
	const char *own = vuk_get_encoder_codec(id);
	return own && strcmp(own, codec) == 0;
}

// Overwrites what the map already holds, so the encoder mapped last wins a shared bitrate. An id
// without a list changes nothing.
void MapListedBitrates(AudioBitrateMap &map, const char *id)
{
	auto list = encoder_bitrate_lists.find(id);
	if (list == encoder_bitrate_lists.end())
		return;
	for (int bitrate : list->second)
		map[bitrate] = id;
}

void LogBitrateMap(const AudioBitrateMap &map, const char *heading, const char *empty)
{
	if (map.empty()) {
		blog(LOG_ERROR, "%s", empty);
		return;
	}
	std::string lines;
	for (const auto &[bitrate, id] : map) {
		char line[64];
		snprintf(line, sizeof(line), "\n\t%3d kbit/s: '", bitrate);
		lines += line;
		// Names and ids are appended to the string directly, as their length is not bounded by the
		// small line buffer.
		lines += DisplayName(id.c_str());
		lines += "' (" + id + ")";
	}
	// The heading is itself the format string and must contain exactly one %s for the lines.
	blog(LOG_DEBUG, heading, lines.c_str());
}

// Fills the map from weakest to strongest claim. If the default encoder, another AAC encoder and
// libfdk_aac all offer 128, that entry is written three times and ends as libfdk_aac;
// CoreAudio_AAC would replace it once more.
void BuildAACBitrateMap()
{
	static const char *const preferred[] = {default_aac_encoder, "libfdk_aac", "CoreAudio_AAC"};
	auto is_preferred = [](const char *id) {
		for (const char *own : preferred)
			if (strcmp(own, id) == 0)
				return true;
		return false;
	};

	for (int bitrate : fallback_audio_bitrates)
		aac_bitrate_map[bitrate] = default_aac_encoder;
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++) {
		if (!is_preferred(id) && HasCodec(id, "aac"))
			MapListedBitrates(aac_bitrate_map, id);
	}
	// The preferred encoders come last, so that they win a bitrate that others offer too.
	for (const char *own : preferred) {
		if (strcmp(own, default_aac_encoder) != 0 && HasCodec(own, "aac"))
			MapListedBitrates(aac_bitrate_map, own);
	}
	LogBitrateMap(aac_bitrate_map, "AAC simple encoder bitrate mapping:%s",
		      "Could not enumerate any AAC encoder bitrates");
}

void BuildOpusBitrateMap()
{
	for (int bitrate : fallback_audio_bitrates)
		opus_bitrate_map[bitrate] = default_opus_encoder;
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++) {
		// The default Opus encoder also matches here, but it has no list of its own and keeps just
		// the entries from the fallback loop.
		if (HasCodec(id, "opus"))
			MapListedBitrates(opus_bitrate_map, id);
	}
	LogBitrateMap(opus_bitrate_map, "Opus simple encoder bitrate mapping:%s",
		      "Could not enumerate any Opus encoder bitrates");
}

std::string RegisteredEncoderTypes()
{
	std::string types;
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++)
		types += std::string(id) + "\n";
	return types;
}

// Must run with the lock held and before a built flag is tested, because it resets those flags.
// The containers are emptied in place: references handed out earlier then show the new contents,
// while pointers to strings inside the maps end with the old entries.
void ForgetTablesOfOtherTypes()
{
	std::string types = RegisteredEncoderTypes();
	if (types == built_for_types)
		return;
	built_for_types = std::move(types);
	lists_built = aac_map_built = opus_map_built = false;
	fallback_audio_bitrates.clear();
	encoder_bitrate_lists.clear();
	aac_bitrate_map.clear();
	opus_bitrate_map.clear();
}

} // namespace

void EnsureAudioBitrateLists()
{
	std::lock_guard lock(tables_mutex);
	ForgetTablesOfOtherTypes();
	if (!std::exchange(lists_built, true))
		BuildAudioBitrateLists();
}

const AudioBitrateMap &GetSimpleAACEncoderBitrateMap()
{
	std::lock_guard lock(tables_mutex);
	ForgetTablesOfOtherTypes();
	if (!std::exchange(aac_map_built, true)) {
		// Takes the lock a second time on the same thread, which works because the mutex is
		// recursive.
		EnsureAudioBitrateLists();
		BuildAACBitrateMap();
	}
	return aac_bitrate_map;
}

const AudioBitrateMap &GetSimpleOpusEncoderBitrateMap()
{
	std::lock_guard lock(tables_mutex);
	ForgetTablesOfOtherTypes();
	if (!std::exchange(opus_map_built, true)) {
		EnsureAudioBitrateLists();
		BuildOpusBitrateMap();
	}
	return opus_bitrate_map;
}

const char *GetSimpleAACEncoderForBitrate(int bitrate)
{
	const AudioBitrateMap &map = GetSimpleAACEncoderBitrateMap();
	auto entry = map.find(bitrate);
	return entry == map.end() ? nullptr : entry->second.c_str();
}

// Narrows the gap around the request in one pass, in any input order. For 150 among 96, 128, 160
// and 192, lower rises to 128, upper drops to 160, 192 is skipped and 160 is returned. For 400
// among the same values upper is never set, so the result is 192, the largest below.
int FindClosestBitrate(int bitrate, const std::vector<int> &available)
{
	constexpr int no_upper = 10000;
	constexpr int fallback = 192;
	int upper = no_upper;
	int lower = 0;
	for (const int candidate : available) {
		if (candidate >= upper)
			continue;
		if (candidate == bitrate)
			return bitrate;
		if (candidate > bitrate)
			upper = candidate;
		else if (candidate > lower)
			lower = candidate;
	}
	if (upper != no_upper)
		return upper;
	return lower != 0 ? lower : fallback;
}

int FindClosestAvailableAudioBitrate(int bitrate, const AudioBitrateMap &map)
{
	std::vector<int> available;
	available.reserve(map.size());
	for (const auto &entry : map)
		available.push_back(entry.first);
	return FindClosestBitrate(bitrate, available);
}

const std::vector<int> &GetAudioEncoderBitrates(const char *id)
{
	EnsureAudioBitrateLists();
	// A null id must be replaced before the lookup, since a std::string cannot be built from a
	// null pointer.
	auto list = encoder_bitrate_lists.find(id ? id : "");
	if (list == encoder_bitrate_lists.end() || list->second.empty())
		return fallback_audio_bitrates;
	return list->second;
}
