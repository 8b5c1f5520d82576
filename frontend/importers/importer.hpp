// What every scene-collection importer offers, the process-wide list of importers, and the
// detection and dispatch of a file to the importer of its program.
#pragma once

#include "app/json-value.hpp"

#include <memory>
#include <string>
#include <vector>

enum ImportResult {
	ImportOk = 0,
	ImportMissingFile = 1,
	ImportWrongFormat = 2,
	ImportUnreadable = 3,
	ImportBadContent = 4,
	ImportNoImporter = 5,
};

// Paths and names are UTF-8. An importer holds no state between calls: each one reads its file afresh.
class Importer {
      public:
	virtual ~Importer() = default;
	virtual std::string ProgramId();
	// On success the document is a collection whose "name" is the given name when that is not empty;
	// on failure it stays as it was.
	virtual int Convert(const std::string &path, std::string &name, Json &document) = 0;
	virtual bool Recognises(const std::string &path) = 0;
	virtual std::string CollectionName(const std::string &path) = 0;
	// Collections of the other program that the importer finds on this machine.
	virtual std::vector<std::string> DefaultFiles();
};

using ImporterList = std::vector<std::unique_ptr<Importer>>;

// The list in registration order, which decides detection.
ImporterList &Importers();
// Refills the list with the own-format, legacy, Streamlabs and XSplit importers, in that order.
void ImportersRegistry();
// The id of the first importer that recognises the file; "Null" for a missing or unknown file.
std::string DetectProgram(const std::string &path);
int ImportCollection(const std::string &path, std::string &name, const std::string &program, Json &document);
