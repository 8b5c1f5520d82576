// modules.json: pretty-printed with an indent of 4, keys sorted, one line feed; written beside
// the file and renamed over it, so that a crash mid-write keeps the user's choices.
#include "app/plugin-manager.hpp"

#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"
#include "dialogs/plugin-manager-window.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-source.h"
#include "libvuk/vuk.h"
#include "common/main-window-host.hpp"

#include <QWidget>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Keeps the list of plug-in modules in step with a JSON file, the modules the core loaded and the
// user's edits. PreLoad reads the file and names the disabled modules to the core; once loading is
// done, PostLoad merges in what was loaded, saves, and gives the disabled modules their remembered
// types. OpenDialog takes over an edited list, saves it and may ask for a restart. All of them
// work on one vector of records found by module_name, while loadedNames tells modules seen in this
// run from those known only from the file.
std::string text_or_empty(const char *text)
{
	return text ? text : "";
}

// The result points into the vector, so it holds only until the vector grows or is replaced. Null
// means no record has that name.
PluginManagerModule *find_module(std::vector<PluginManagerModule> &modules, const std::string &name)
{
	for (PluginManagerModule &module : modules)
		if (module.module_name == name)
			return &module;
	return nullptr;
}

PluginManagerModule read_module(const json &element)
{
	PluginManagerModule module;
	// at() throws for a missing key and get() for a wrong type, so one bad field rejects the whole
	// record; LoadModuleList catches that and goes on with the next.
	module.display_name = element.at("display_name").get<std::string>();
	module.module_name = element.at("module_name").get<std::string>();
	module.id = element.at("id").get<std::string>();
	module.version = element.at("version").get<std::string>();
	module.enabled = element.at("enabled").get<bool>();
	// Frozen here while enabled may change later; OpenDialog compares the two to see whether a
	// restart is needed.
	module.enabledAtLaunch = module.enabled;
	module.sources = element.at("sources").get<std::vector<std::string>>();
	module.outputs = element.at("outputs").get<std::vector<std::string>>();
	module.encoders = element.at("encoders").get<std::vector<std::string>>();
	module.services = element.at("services").get<std::vector<std::string>>();
	return module;
}

using TypeEnumerator = bool (*)(size_t, const char **);
using TypeProvider = vuk_module *(*)(const char *);

// One loop serves sources, outputs, encoders and services: the two function pointers walk a kind
// and name the module behind an id, and the member pointer picks the list to fill. Ids without a
// module, or whose module has no record, are passed over.
void link_types(std::vector<PluginManagerModule> &modules, TypeEnumerator enumerate, TypeProvider provider,
		std::vector<std::string> PluginManagerModule::*found)
{
	const char *id = nullptr;
	for (size_t i = 0; enumerate(i, &id); i++) {
		vuk_module *module = provider(id);
		if (!module)
			continue;
		if (PluginManagerModule *record =
			    find_module(modules, PluginModuleName(vuk_get_module_file_name(module))))
			(record->*found).push_back(id);
	}
}

} // namespace

std::string PluginModuleName(const char *fileName)
{
	const std::string name = text_or_empty(fileName);
	return name.substr(0, name.find('.'));
}

fs::path PluginManager::GetModulesFilePath() const
{
	VUKApp *app = App();
	const fs::path root = app ? app->GetUserPluginManagerSettingsLocation() : fs::path();
	return root / "vuk-studio/plugin_manager/modules.json";
}

void PluginManager::LoadModuleList()
{
	const fs::path path = GetModulesFilePath();
	std::error_code error;
	// Without a file the list in memory stays as it is, whereas an unreadable file empties it. The
	// error_code overload keeps a failed lookup from throwing.
	if (!fs::exists(path, error))
		return;

	json root;
	try {
		std::ifstream file(path, std::ios::binary);
		// A file that cannot be opened reads as empty input, which is a parse error too and ends
		// in the same handler.
		root = json::parse(file);
		// Only an array of objects is a module list; anything else is as unreadable as bad syntax.
		if (!root.is_array())
			throw json::other_error::create(501, "the module list is not an array", &root);
		for (const json &element : root)
			if (!element.is_object())
				throw json::other_error::create(501, "a module entry is not an object", &element);
	} catch (const json::exception &exception) {
		modules.clear();
		blog(LOG_ERROR, "Error loading modules config file: %s", exception.what());
		blog(LOG_ERROR, "Generating new config file.");
		return;
	}

	modules.clear();
	for (const json &element : root) {
		// Caught per entry, so a damaged record costs only itself and the rest of the list still
		// loads.
		try {
			modules.push_back(read_module(element));
		} catch (const json::exception &exception) {
			blog(LOG_WARNING, "Error loading module info: %s", exception.what());
		}
	}
}

void PluginManager::SaveModuleList() const
{
	json root = json::array();
	for (const PluginManagerModule &module : modules)
		root.push_back({{"display_name", module.display_name},
				{"module_name", module.module_name},
				{"id", module.id},
				{"version", module.version},
				{"enabled", module.enabled},
				{"sources", module.sources},
				{"outputs", module.outputs},
				{"encoders", module.encoders},
				{"services", module.services}});
	// A module's strings may be any bytes; bad UTF-8 must not stop the write.
	const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace) + "\n";

	const fs::path path = GetModulesFilePath();
	fs::path temporary = path;
	temporary += ".tmp";
	{
		// The inner block closes the stream before the rename. Leaving early on a failed open or
		// flush skips the rename, so the existing file stays as it was.
		std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
		if (!file)
			return;
		file << text;
		if (!file.flush())
			return;
	}
	std::error_code error;
	fs::rename(temporary, path, error);
}

void PluginManager::AddModuleInfo(void *param, vuk_module *module)
{
	auto *manager = static_cast<PluginManager *>(param);
	const std::string name = PluginModuleName(vuk_get_module_file_name(module));
	// A module the core does not let the user disable gets no new record and is not counted as
	// loaded.
	if (!vuk_get_module_allow_disable(name.c_str()))
		return;
	manager->loadedNames.insert(name);
	const std::string display_name = text_or_empty(vuk_get_module_name(module));
	const std::string id = text_or_empty(vuk_get_module_id(module));
	const std::string version = text_or_empty(vuk_get_module_version(module));
	// A known record has only its descriptive fields renewed; the user's enabled choice and the
	// remembered types stay. An unknown module gets a new record, enabled by default.
	if (PluginManagerModule *record = find_module(manager->modules, name)) {
		record->display_name = display_name;
		record->module_name = name;
		record->id = id;
		record->version = version;
		return;
	}
	PluginManagerModule record;
	record.display_name = display_name;
	record.module_name = name;
	record.id = id;
	record.version = version;
	manager->modules.push_back(std::move(record));
}

void PluginManager::LinkModuleTypes()
{
	// Needs the records from AddModuleInfo. Ids are appended to the loaded lists, so a second run
	// over the same records would list each id twice.
	link_types(modules, vuk_enum_source_types, vuk_source_get_module, &PluginManagerModule::loadedSources);
	link_types(modules, vuk_enum_output_types, vuk_output_get_module, &PluginManagerModule::loadedOutputs);
	link_types(modules, vuk_enum_encoder_types, vuk_encoder_get_module, &PluginManagerModule::loadedEncoders);
	link_types(modules, vuk_enum_service_types, vuk_service_get_module, &PluginManagerModule::loadedServices);
	// A record whose module did not load (its file is gone) keeps its types like a disabled one.
	for (PluginManagerModule &module : modules) {
		if (!module.enabledAtLaunch || !loadedNames.count(module.module_name))
			continue;
		// The stored lists are replaced rather than merged, so a type the module has stopped
		// registering also leaves the file.
		module.sources = module.loadedSources;
		module.outputs = module.loadedOutputs;
		module.encoders = module.loadedEncoders;
		module.services = module.loadedServices;
	}
}

void PluginManager::PreLoad()
{
	// Names from an earlier load must not count as loaded now, or LinkModuleTypes would overwrite
	// remembered types with empty lists.
	loadedNames.clear();
	LoadModuleList();
	for (const PluginManagerModule &module : modules)
		if (!module.enabled)
			vuk_add_disabled_module(module.module_name.c_str());
}

void PluginManager::PostLoad()
{
	// The order matters: the callback makes the records and fills loadedNames, linking needs both,
	// and saving comes once the type lists are up to date.
	vuk_enum_modules(AddModuleInfo, this);
	LinkModuleTypes();
	SaveModuleList();
	for (const PluginManagerModule &module : modules) {
		if (module.enabled)
			continue;
		vuk_module *disabled = vuk_get_disabled_module(module.module_name.c_str());
		if (!disabled)
			continue;
		// Uses the stored lists, since a disabled module was skipped by the core and registered
		// nothing in this run.
		for (const std::string &id : module.sources)
			vuk_module_add_source(disabled, id.c_str());
		for (const std::string &id : module.outputs)
			vuk_module_add_output(disabled, id.c_str());
		for (const std::string &id : module.encoders)
			vuk_module_add_encoder(disabled, id.c_str());
		for (const std::string &id : module.services)
			vuk_module_add_service(disabled, id.c_str());
	}
}

void PluginManager::OpenDialog()
{
	auto *main_window = ProgramHost<QWidget>();
	VUK::PluginManagerWindow window(modules, main_window);
	if (window.exec() != QDialog::Accepted)
		return;
	// The edited list is taken over only after the dialog was accepted, and it is saved before the
	// restart question, so the choice lasts whatever the answer.
	modules = window.modules;
	SaveModuleList();

	for (const PluginManagerModule &module : modules) {
		// Measured against what governed loading in this run: a module switched off and later back
		// on needs no restart.
		if (module.enabled == module.enabledAtLaunch)
			continue;
		const QMessageBox::StandardButton answer =
			VUKMessageBox::question(main_window, LookupQText("Restart"), LookupQText("NeedsRestart"));
		if (answer == QMessageBox::Yes) {
			// run_program reads this flag after the event loop has ended, so closing the main
			// window is what sets the restart going.
			startupOptions.restartRequested = true;
			// By name, so that the window's own close slot runs rather than the widget's.
			if (main_window)
				QMetaObject::invokeMethod(main_window, "close");
		}
		// One changed module is reason enough, so the question comes at most once per dialog.
		break;
	}
}
