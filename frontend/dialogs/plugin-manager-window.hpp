// The modal window in which the user switches plug-in modules on and off; it works on its own
// copy of the list, which the owner takes back after OK.
#pragma once

#include "app/plugin-manager.hpp"

#include <QDialog>
#include <QPersistentModelIndex>

#include <memory>
#include <vector>

namespace Ui {
class PluginManagerWindow;
}

namespace VUK {

class PluginManagerWindow : public QDialog {
	Q_OBJECT

      public:
	PluginManagerWindow(std::vector<PluginManagerModule> modules, QWidget *parent);
	~PluginManagerWindow() override;

	std::vector<PluginManagerModule> modules;

      private:
	void KeepSectionSelected();
	void UpdateRestartNotice();

	std::unique_ptr<Ui::PluginManagerWindow> ui;
	QPersistentModelIndex currentSection;
};

// The name a module is listed and sorted under: its display name, else its module name.
const std::string &PluginSortName(const PluginManagerModule &module);

} // namespace VUK
