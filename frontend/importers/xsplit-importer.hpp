// The importer of XSplit presentations: placements become scenes, items sources and scene items.
#pragma once

#include "importers/importer.hpp"

#include <QDomNode>

class XSplitImporter final : public Importer {
      public:
	std::string ProgramId() override;
	int Convert(const std::string &path, std::string &name, Json &document) override;
	bool Recognises(const std::string &path) override;
	std::string CollectionName(const std::string &path) override;
	std::vector<std::string> DefaultFiles() override;
};

// The document without its "name".
Json::object ConvertPlacements(const QDomNode &root);
// The items from node on, into the scene's items; new sources go to the end of the working list.
void ConvertItems(QDomNode node, Json::array &items, Json::array &list);
// The first entry of that "src_id", or null.
Json FindBySrcId(const std::string &id, const Json::array &list);
bool NameInUse(const std::string &name, const Json::array &list);
