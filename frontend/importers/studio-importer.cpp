// Own-format collections pass through whole; only other platforms' ids, relative paths and the name
// change.
#include "importers/studio-importer.hpp"

#include "importers/import-finishing.hpp"
#include "importers/importer-text.hpp"
#include "libvuk/util/platform.h"

namespace {

// A file that cannot be read counts as a parse failure.
Json parse_studio_file(const std::string &path, std::string &error)
{
	const std::optional<std::string> text = ReadImportFile(path);
	if (!text) {
		error = "the file cannot be read";
		// The null value matters as much as the error text, since CollectionName looks only at the
		// value.
		return Json();
	}
	return Json::parse(*text, error);
}

} // namespace

std::string StudioImporter::ProgramId()
{
	return "VUKStudio";
}

bool StudioImporter::Recognises(const std::string &path)
{
	std::string error;
	const Json document = parse_studio_file(path, error);
	// All three members must be present, so JSON that merely parses is refused.
	return error.empty() && !document.is_null() && !document["sources"].is_null() && !document["name"].is_null() &&
	       !document["current_scene"].is_null();
}

std::string StudioImporter::CollectionName(const std::string &path)
{
	std::string error;
	// The error is dropped on purpose of the result: an unreadable file gives a null value and so
	// an empty name.
	return parse_studio_file(path, error)["name"].string_value();
}

int StudioImporter::Convert(const std::string &path, std::string &name, Json &document)
{
	if (!os_file_exists(path.c_str()))
		return ImportMissingFile;
	if (!Recognises(path))
		return ImportWrongFormat;
	std::string error;
	// Recognises keeps nothing of its parse, so the file is read again, and the error is checked
	// again in case it changed in between.
	Json collection = parse_studio_file(path, error);
	if (!error.empty())
		return ImportBadContent;

	// Must come before the members are copied out, or its changes would not reach the document.
	FinishImportedCollection(collection, path);
	Json::object members = collection.object_items();
	members["name"] = name.empty() ? std::string("VUK Studio Import") : name;
	document = Json(std::move(members));
	return ImportOk;
}
