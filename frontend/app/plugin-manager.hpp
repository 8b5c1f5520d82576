// The user's choice of which plug-in modules load, kept in "modules.json", reconciled at every
// start with the modules the core loaded, and the type ids each module registered.
#pragma once

#include "libvuk/vuk-defs.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct PluginManagerModule {
	std::string display_name;
	std::string module_name; // the file name cut before its first "."
	std::string id;
	std::string version;
	bool enabled = true;
	bool enabledAtLaunch = true; // what governed loading in this run
	std::vector<std::string> sources;
	std::vector<std::string> outputs;
	std::vector<std::string> encoders;
	std::vector<std::string> services;
	// Found registered in this run; never stored.
	std::vector<std::string> loadedSources;
	std::vector<std::string> loadedOutputs;
	std::vector<std::string> loadedEncoders;
	std::vector<std::string> loadedServices;
};

// "vuk-moq.so" gives "vuk-moq", "a.b.so" gives "a", a name without a dot stays whole.
std::string PluginModuleName(const char *fileName);

class PluginManager {
      public:
	std::filesystem::path GetModulesFilePath() const;
	void LoadModuleList();
	void SaveModuleList() const;
	// vuk_enum_modules callback; param is the manager.
	static void AddModuleInfo(void *param, vuk_module *module);
	void LinkModuleTypes();
	// Before the core loads modules: the disabled ones are announced so that it skips them.
	void PreLoad();
	// After loading: records, types, the file, and the remembered types of disabled modules.
	void PostLoad();
	void OpenDialog();

	std::vector<PluginManagerModule> modules;

      private:
	// Module names the core reported loaded in this run; only their remembered types are renewed.
	std::set<std::string> loadedNames;
};
