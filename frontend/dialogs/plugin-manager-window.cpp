// Sections on the left (only Manage can be chosen), one check box per module on the right.
#include "dialogs/plugin-manager-window.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/vuk-modules.h"
#include "ui_PluginManagerWindow.h"

#include <QCheckBox>
#include <QListWidgetItem>

#include <algorithm>

namespace VUK {

// Fills a dialog from its own copy of the module list and keeps that copy current while the user
// clicks. The constructor sets up the sections, sorts the modules and then gives each a check box,
// in that order, because every toggle handler remembers its module's index in the sorted vector. A
// toggle writes to that entry, and UpdateRestartNotice then compares the whole list with the
// launch state. KeepSectionSelected uses the remembered section to undo an emptied selection.
const std::string &PluginSortName(const PluginManagerModule &module)
{
	return module.display_name.empty() ? module.module_name : module.display_name;
}

// The parameter hides the member of the same name and has been moved from, so the body must write
// this->modules to reach the filled list.
PluginManagerWindow::PluginManagerWindow(std::vector<PluginManagerModule> modules, QWidget *parent)
    : QDialog(parent), modules(std::move(modules)), ui(std::make_unique<Ui::PluginManagerWindow>())
{
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	ui->modulesListContainer->viewport()->setAutoFillBackground(false);
	ui->modulesListContents->setAutoFillBackground(false);

	ui->sectionList->clear();
	ui->sectionList->setSelectionMode(QAbstractItemView::SingleSelection);
	connect(ui->sectionList, &QListWidget::itemSelectionChanged, this, &PluginManagerWindow::KeepSectionSelected);
	auto add_section = [this](const char *key, bool usable) {
		auto *item = new QListWidgetItem(LookupQText(key), ui->sectionList);
		if (!usable) {
			// Without these two flags neither the mouse nor the keyboard can select the item.
			item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
			item->setToolTip(LookupQText("ComingSoon"));
		}
		return item;
	};
	add_section("PluginManager.Section.Discover", false);
	QListWidgetItem *manage = add_section("PluginManager.Section.Manage", true);
	add_section("PluginManager.Section.Updates", false);
	// Remembered before the item becomes current, so the selection slot already has a valid
	// section to fall back on.
	currentSection = ui->sectionList->indexFromItem(manage);
	ui->sectionList->setCurrentItem(manage);

	// Bytes compare unsigned, so upper case sorts before lower case.
	std::sort(this->modules.begin(), this->modules.end(),
		  [](const PluginManagerModule &a, const PluginManagerModule &b) {
			  return PluginSortName(a) < PluginSortName(b);
		  });

	auto *layout = ui->modulesList->layout();
	for (size_t i = 0; i < this->modules.size(); i++) {
		const PluginManagerModule &module = this->modules[i];
		QString label = QString::fromStdString(PluginSortName(module));
		// A module that is known but disabled is not missing; both lookups must fail.
		const bool missing = !vuk_get_module(module.module_name.c_str()) &&
				     !vuk_get_disabled_module(module.module_name.c_str());
		if (missing)
			label += " " + LookupQText("PluginManager.MissingPlugin");
		auto *box = new QCheckBox(label, ui->modulesList);
		box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
		box->setChecked(module.enabled);
		if (!module.enabledAtLaunch)
			box->setProperty("class", "text-muted");
		// The box cannot be toggled, so the entry of a missing module keeps its enabled value.
		if (missing)
			box->setEnabled(false);
		layout->addWidget(box);
		// Connected after setChecked, so the initial state does not run the handler. The index
		// holds as long as the vector is neither reordered nor shortened.
		connect(box, &QCheckBox::toggled, this, [this, i](bool checked) {
			this->modules[i].enabled = checked;
			UpdateRestartNotice();
		});
	}
	ui->modulesList->adjustSize();
	ui->modulesListContents->adjustSize();
	UpdateRestartNotice();

	connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui type, which the header only declares.
PluginManagerWindow::~PluginManagerWindow() = default;

void PluginManagerWindow::KeepSectionSelected()
{
	const QList<QListWidgetItem *> selected = ui->sectionList->selectedItems();
	// With single selection the other case is an empty selection, which is replaced by the
	// remembered section.
	if (selected.size() == 1) {
		currentSection = ui->sectionList->indexFromItem(selected.front());
		ui->sectionList->setCurrentItem(selected.front());
		return;
	}
	if (currentSection.isValid())
		ui->sectionList->setCurrentIndex(currentSection);
}

void PluginManagerWindow::UpdateRestartNotice()
{
	// Switching a module off and on again hides the notice, as the states are compared and clicks
	// are not counted.
	const bool differs = std::any_of(modules.begin(), modules.end(), [](const PluginManagerModule &module) {
		return module.enabled != module.enabledAtLaunch;
	});
	ui->manageRestartLabel->setVisible(differs);
}

} // namespace VUK
