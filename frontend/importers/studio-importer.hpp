// The importer of this program's own collections as written on another platform.
#pragma once

#include "importers/importer.hpp"

class StudioImporter final : public Importer {
      public:
	std::string ProgramId() override;
	int Convert(const std::string &path, std::string &name, Json &document) override;
	bool Recognises(const std::string &path) override;
	std::string CollectionName(const std::string &path) override;
};
