// The importer list and the dispatch of a file to its importer.
#include "importers/importer.hpp"

#include "importers/classic-importer.hpp"
#include "importers/sl-importer.hpp"
#include "importers/studio-importer.hpp"
#include "importers/xsplit-importer.hpp"
#include "libvuk/util/platform.h"

// Holds the process-wide list of importers and picks one from it, either by asking each in turn
// whether it recognises a file or by comparing program ids. ImportersRegistry has to run before
// the first detection or import: with an empty list an existing file yields "Null" or
// ImportNoImporter.
std::string Importer::ProgramId()
{
	return "Null";
}

std::vector<std::string> Importer::DefaultFiles()
{
	return {};
}

ImporterList &Importers()
{
	static ImporterList importers;
	return importers;
}

void ImportersRegistry()
{
	ImporterList &importers = Importers();
	// Clearing first lets the function run again without doubling entries. It also destroys the
	// old importers, so no pointer to one may be kept across a call.
	importers.clear();
	importers.push_back(std::make_unique<StudioImporter>());
	importers.push_back(std::make_unique<ClassicImporter>());
	importers.push_back(std::make_unique<SLImporter>());
	importers.push_back(std::make_unique<XSplitImporter>());
}

std::string DetectProgram(const std::string &path)
{
	if (!os_file_exists(path.c_str()))
		return "Null";
	for (const auto &importer : Importers())
		if (importer->Recognises(path))
			return importer->ProgramId();
	return "Null";
}

int ImportCollection(const std::string &path, std::string &name, const std::string &program, Json &document)
{
	if (!os_file_exists(path.c_str()))
		return ImportMissingFile;
	for (const auto &importer : Importers())
		if (importer->ProgramId() == program)
			return importer->Convert(path, name, document);
	return ImportNoImporter;
}
