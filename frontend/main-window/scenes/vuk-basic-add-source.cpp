// The add-source menu: the core's input types in alphabetical order with the scene type among
// them, "Group", and the deprecated types in a submenu of their own; a chosen type goes through the
// add-source dialog.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-basic-source-select.hpp"
#include "common/vuk-message-box.hpp"

#include "libvuk/vuk.h"

#include <QAction>
#include <QMenu>

#include <cstring>

namespace {

constexpr uint32_t add_source_deprecated_flag = 0x100;
// The type asks not to open its properties window when a source of it is created.
constexpr uint32_t add_source_no_properties_flag = 0x10000;

// Before the first entry whose text is not less than the name, ignoring case.
void insert_type_entry(QMenu *menu, QAction *action)
{
	for (QAction *existing : menu->actions()) {
		if (existing->text().compare(action->text(), Qt::CaseInsensitive) >= 0) {
			menu->insertAction(existing, action);
			return;
		}
	}
	menu->addAction(action);
}

} // namespace

QMenu *VUKBasic::BuildAddSourceMenu()
{
	auto *menu = new QMenu(LocaleString("AddSource"), this);
	auto *deprecated = new QMenu(LocaleString("Deprecated"), menu);
	auto add_type = [this](QMenu *target, const QString &text, const QIcon &icon, const std::string &id) {
		auto *action = new QAction(icon, text, target);
		connect(action, &QAction::triggered, this, [this, id] { AddSourceOfType(id.c_str()); });
		insert_type_entry(target, action);
	};

	bool offered = false;
	bool anyDeprecated = false;
	const char *id = nullptr;
	const char *unversioned = nullptr;
	for (size_t i = 0; vuk_enum_input_types2(i, &id, &unversioned); i++) {
		const uint32_t flags = vuk_get_source_output_flags(id);
		if (flags & VUK_SOURCE_CAP_DISABLED)
			continue;
		const bool isDeprecated = flags & add_source_deprecated_flag;
		const char *name = vuk_source_get_display_name(id);
		add_type(isDeprecated ? deprecated : menu, QString::fromUtf8(name ? name : id), GetSourceIcon(id),
			 unversioned ? unversioned : id);
		offered = true;
		anyDeprecated = anyDeprecated || isDeprecated;
	}
	add_type(menu, LocaleString("Basic.Scene"), sceneIcon, "scene");

	menu->addSeparator();
	QAction *group = menu->addAction(groupIcon, LocaleString("Group"));
	connect(group, &QAction::triggered, this, [this] { AddSourceOfType("group"); });

	if (!anyDeprecated)
		delete deprecated;
	if (!offered) {
		delete menu;
		return nullptr;
	}
	if (anyDeprecated) {
		menu->addSeparator();
		menu->addMenu(deprecated);
	}
	return menu;
}

void VUKBasic::AddSourcePopupMenu(const QPoint &pos)
{
	if (!currentScene.load()) {
		VUKMessageBox::information(this, LocaleString("Basic.Main.AddSourceHelp.Title"),
					   LocaleString("Basic.Main.AddSourceHelp.Text"));
		return;
	}
	std::unique_ptr<QMenu> menu(BuildAddSourceMenu());
	if (menu)
		menu->exec(pos);
}

void VUKBasic::AddSourceOfType(const char *type)
{
	if (!type || !*type)
		return;
	VUKBasicSourceSelect dialog(this, type, undoStack);
	GetDialogProvider().RunDialog(dialog);
	vuk_source *created = dialog.createdSource;
	if (created && strcmp(type, "group") != 0 && vuk_source_configurable(created) &&
	    !(vuk_source_get_output_flags(created) & add_source_no_properties_flag))
		CreatePropertiesWindow(created);
}

void VUKBasic::OpenAudioSourceFilters()
{
	const VUKSource source = sender() ? sender()->property("source").value<VUKSource>() : VUKSource();
	if (source)
		OpenFilters(source);
}

void VUKBasic::OpenAudioSourceProperties()
{
	const VUKSource source = sender() ? sender()->property("source").value<VUKSource>() : VUKSource();
	if (source)
		OpenProperties(source);
}
