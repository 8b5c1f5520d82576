// What the scene collection importer asks of the main window: whether a collection name is taken.
#pragma once

#include <string>

class ImporterHost {
      public:
	virtual ~ImporterHost() = default;

	virtual bool HasSceneCollection(const std::string &name) const = 0;
};
