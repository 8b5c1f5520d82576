// The extension lists of dropped files, the settings of a dropped web address and the free name of
// a dropped source.
#include "main-window/scenes/drop-sources.hpp"

#include "common/core-refs.hpp"

#include <QUrlQuery>

#include <initializer_list>

namespace {

// Turns something dropped on the window into the parts of a source. A file suffix is looked up in
// a fixed table to get a DropType, which a second function maps to a source type id; a web address
// is split into settings and a name, and a separate loop finds a name no source has yet. The
// functions share no mutable state, and the DropType value is the only thing passed between the
// first two.
struct DropExtensionList {
	DropType type;
	std::initializer_list<const char *> extensions;
};

// The first list that holds an extension wins.
const DropExtensionList drop_extension_lists[] = {
	{DROP_TYPE_TEXT, {"txt", "log"}},
	{DROP_TYPE_HTML, {"htm", "html"}},
	{DROP_TYPE_IMAGE, {"bmp", "gif", "jpeg", "jpg", "jxr", "png", "tga", "webp"}},
	{DROP_TYPE_MEDIA,
	 {"3ga", "669",  "a52", "aac",  "ac3",   "adt",   "adts",  "aif", "aifc", "aiff", "amb",  "amr",  "aob", "ape",
	  "au",  "awb",  "caf", "dts",  "flac",  "it",    "kar",   "m4a", "m4b",  "m4p",  "m5p",  "mid",  "mka", "mlp",
	  "mod", "mpa",  "mp1", "mp2",  "mp3",   "mpc",   "mpga",  "mus", "oga",  "ogg",  "oma",  "opus", "qcp", "ra",
	  "rmi", "s3m",  "sid", "spx",  "tak",   "thd",   "tta",   "voc", "vqf",  "w64",  "wav",  "wma",  "wv",  "xa",
	  "xm",  "3g2",  "3gp", "3gp2", "3gpp",  "amv",   "asf",   "avi", "bik",  "crf",  "divx", "drc",  "dv",  "evo",
	  "f4v", "flv",  "gvi", "gxf",  "iso",   "m1v",   "m2v",   "m2t", "m2ts", "m4v",  "mkv",  "mov",  "mp2", "mp2v",
	  "mp4", "mp4v", "mpe", "mpeg", "mpeg1", "mpeg2", "mpeg4", "mpg", "mpv2", "mts",  "mtv",  "mxf",  "mxg", "nsv",
	  "nuv", "ogg",  "ogm", "ogv",  "ogx",   "ps",    "rec",   "rm",  "rmvb", "rpl",  "thp",  "tod",  "ts",  "tts",
	  "txd", "vob",  "vro", "webm", "wm",    "wmv",   "wtv"}},
};

} // namespace

std::optional<DropType> DropTypeOfSuffix(const QString &suffix)
{
	// The suffix is compared without a dot and ignoring case: "PNG" gives DROP_TYPE_IMAGE, ".png"
	// gives nothing. Extensions that stand twice, such as "mp2" and "ogg", do no harm because both
	// entries are in the media list.
	for (const DropExtensionList &list : drop_extension_lists)
		for (const char *extension : list.extensions)
			if (suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0)
				return list.type;
	// An empty suffix ends here too, since no list holds an empty extension.
	return std::nullopt;
}

const char *DropSourceType(DropType type)
{
	switch (type) {
	case DROP_TYPE_RAW_TEXT:
	case DROP_TYPE_TEXT:
		return "text_gdiplus";
	case DROP_TYPE_IMAGE:
		return "image_source";
	case DROP_TYPE_MEDIA:
		return "ffmpeg_source";
	case DROP_TYPE_HTML:
	case DROP_TYPE_URL:
		return "browser_source";
	}
	// Reached only by a value outside the enumerators, so a new DropType needs its own case above.
	return nullptr;
}

void PrepareDropUrl(QUrl url, std::string &name, vuk_data *settings, const vuk_video_info &video)
{
	// Parsing the encoded form keeps an escaped "&" or "=" inside a value from splitting it into
	// two items.
	QUrlQuery query(url.query(QUrl::FullyEncoded));
	// The base size of the video is the default for each side on its own: with only
	// "layer-width=800", the height stays base_height.
	long long width = video.base_width;
	long long height = video.base_height;
	if (query.hasQueryItem("layer-width"))
		width = query.queryItemValue("layer-width").toLongLong();
	if (query.hasQueryItem("layer-height"))
		height = query.queryItemValue("layer-height").toLongLong();
	if (query.hasQueryItem("layer-css")) {
		// Spaces may come as "+", which percent-decoding alone would keep.
		QString css = query.queryItemValue("layer-css", QUrl::FullyEncoded);
		// This must come before the decoding, so that a real plus sign survives: "a+b%2Bc" becomes
		// "a%20b%2Bc" and then "a b+c".
		css.replace("+", "%20");
		vuk_data_set_string(settings, "css", QUrl::fromPercentEncoding(css.toUtf8()).toUtf8().constData());
	}
	vuk_data_set_int(settings, "width", width);
	vuk_data_set_int(settings, "height", height);

	name = query.hasQueryItem("layer-name") ? query.queryItemValue("layer-name", QUrl::FullyDecoded).toStdString()
						: url.host(QUrl::FullyDecoded).toStdString();

	// Removed only after all four have been read. The url is a by-value parameter, so the caller's
	// own address keeps its items.
	for (const char *item : {"layer-width", "layer-height", "layer-name", "layer-css"})
		query.removeQueryItem(item);
	url.setQuery(query);
	vuk_data_set_string(settings, "url", url.url().toUtf8().constData());
}

std::string GetUniqueSourceName(const std::string &name)
{
	std::string candidate = name;
	// The number is added to the original name each time, so suffixes do not pile up: with "Cam"
	// and "Cam (2)" taken, the result is "Cam (3)".
	for (int counter = 2;; counter++) {
		VUKSourceAutoRelease existing = vuk_get_source_by_name(candidate.c_str());
		if (!existing)
			return candidate;
		candidate = name + " (" + std::to_string(counter) + ")";
	}
}
