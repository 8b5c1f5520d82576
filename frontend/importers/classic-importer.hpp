// The importer of legacy "*.xconfig" collections: one source per legacy source, one scene per scene.
#pragma once

#include "importers/importer.hpp"

class ClassicImporter final : public Importer {
      public:
	std::string ProgramId() override;
	int Convert(const std::string &path, std::string &name, Json &document) override;
	bool Recognises(const std::string &path) override;
	std::string CollectionName(const std::string &path) override;
	std::vector<std::string> DefaultFiles() override;
};

// The collection document of a parsed legacy tree.
Json ConvertClassicCollection(const Json &root);
// A legacy source against the sources converted so far; a reference to a global source comes back
// as a copy of it marked "preexist".
Json::object ConvertClassicSource(const Json &entry, const Json::array &sources);
Json::object MakeClassicSceneItem(const Json &entry, const Json::object &source);
bool ClassicSourceNameTaken(const Json::array &sources, const std::string &name);
