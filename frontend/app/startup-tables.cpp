// The constant tables, built before the program's entry runs.
#include "app/startup-tables.hpp"

// Holds constant data and the lookups over it; a missing name gives false or no value and adds no
// row. The tables are built in the order they stand here, which matters because the container
// table copies the two codec sets above it. Static objects elsewhere must not read the sets and
// maps while being built themselves, since the order between source files is not fixed.
const char authRedirectReplyHead[] = "HTTP/1.0 200 OK\n"
				     "Connection: close\n"
				     "Content-Type: text/html; charset=UTF-8\n"
				     "Server: VUK Studio\n"
				     "\n"
				     "<html><head><title>VUK Studio</title></head>";

const char authRedirectReplyBody[] =
	"<center><img src=\"https://vukproject.com/assets/images/new_icon_small-r.png\" alt=\"VUK\" class=\"center\"  "
	"height=\"60\" width=\"60\"></center>"
	"<center><p style=\"font-family:verdana; font-size:13pt\">%1</p></center>";

const std::unordered_set<std::string> knownCodecs = {
	"h264", "hevc", "av1", "prores", "aac", "opus", "alac", "flac", "pcm_s16le", "pcm_s24le", "pcm_f32le",
};

namespace {

const std::unordered_set<std::string> mp4_codecs = {
	"h264", "hevc", "av1", "aac", "opus", "alac", "flac", "pcm_s16le", "pcm_s24le", "pcm_f32le",
};
const std::unordered_set<std::string> mov_codecs = {
	"h264", "hevc", "prores", "aac", "alac", "pcm_s16le", "pcm_s24le", "pcm_f32le",
};

} // namespace

// The mp4 rows share one set, and so do the mov rows. An empty set, as for mkv, means no limit, so
// a row must not be left empty to say that nothing fits.
const std::unordered_map<std::string, std::unordered_set<std::string>> containerCodecs = {
	{"flv", {"h264", "aac"}},         {"mpegts", {"h264", "hevc", "aac", "opus"}},
	{"hls", {"h264", "hevc", "aac"}}, {"mp4", mp4_codecs},
	{"fragmented_mp4", mp4_codecs},   {"hybrid_mp4", mp4_codecs},
	{"hybrid_mov", mov_codecs},       {"mov", mov_codecs},
	{"fragmented_mov", mov_codecs},   {"mkv", {}},
};

const std::unordered_set<std::string> safeModeExcludedModules = {"frontend-tools", "vuk-websocket"};

const std::map<std::string, std::string> oldThemeNames = {
	{"Ostra", "com.vukproject.Ostra.Original"}, {"Grey", "com.vukproject.Ostra.Grey"},
	{"Durnak", "com.vukproject.Ostra.Durnak"},  {"Light", "com.vukproject.Ostra.Light"},
	{"Dark", "com.vukproject.Ostra.Classic"},   {"Pelo", "com.vukproject.Ostra.Pelo"},
	{"System", "com.vukproject.System"},
};

bool CodecKnown(const std::string &codec)
{
	return knownCodecs.contains(codec);
}

bool ContainerAcceptsCodec(const std::string &container, const std::string &codec)
{
	const auto row = containerCodecs.find(container);
	if (row == containerCodecs.end())
		return false;
	// A row without a limit also accepts names that knownCodecs lacks.
	return row->second.empty() || row->second.contains(codec);
}

// The match is exact, capitals included: "Dark" gives the Classic identifier, "dark" gives no
// value.
std::optional<std::string> OldThemeIdentifier(const std::string &name)
{
	const auto found = oldThemeNames.find(name);
	if (found == oldThemeNames.end())
		return std::nullopt;
	return found->second;
}
