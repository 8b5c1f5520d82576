// The importer of Streamlabs' JSON scene collections.
#pragma once

#include "importers/importer.hpp"

// Declares the Streamlabs importer, whose overrides answer an import through the Importer
// interface, and the free functions that do the conversion. The item and name helpers receive the
// root and the converted sources as const, so they can look sources up but not alter them.
class SLImporter final : public Importer {
      public:
	std::string ProgramId() override;
	int Convert(const std::string &path, std::string &name, Json &document) override;
	bool Recognises(const std::string &path) override;
	// The display name from the "manifest.json" beside the file.
	std::string CollectionName(const std::string &path) override;
	std::vector<std::string> DefaultFiles() override;
};

void ConvertStreamlabsCollection(const Json &root, const std::string &collection_name, Json &document);
void ConvertSceneItems(const Json &root, const Json::array &converted, Json::object &scene, const Json &items);
std::string SourceNameForId(const Json &root, const Json::array &converted, const std::string &id);
bool HasSourceNamed(const Json::array &converted, const std::string &name);
// Both arguments are in-out: the translation may change the source type together with its
// settings.
void TranslateScreenCapture(Json::object &settings, std::string &type);
