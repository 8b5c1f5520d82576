// Scene collections of other programs, and of this one, as the import dialog reads them: every
// importer is asked whether it recognises the file, for the collection's name, and to convert it.
#include "app/json-value.hpp"
#include "importers/importer.hpp"
#include "input-file.hpp"
#include "quiet-logs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool registered = (ImportersRegistry(), true);
	(void)registered;
	vuk_fuzz::quiet_libvuk_logs();
	const std::string path = vuk_fuzz::input_file("collection.json", data, size);
	(void)DetectProgram(path);
	for (const auto &importer : Importers()) {
		(void)importer->Recognises(path);
		(void)importer->CollectionName(path);
		std::string name;
		Json document;
		if (importer->Convert(path, name, document) == ImportOk)
			(void)document.dump();
	}
	std::string error;
	(void)Json::parse(std::string(reinterpret_cast<const char *>(data), size), error);
	return 0;
}
