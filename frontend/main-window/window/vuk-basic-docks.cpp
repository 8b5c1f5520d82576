// The dock layout: the default arrangement and its reset, locks, corners, the Docks menu entries
// and the docks added and taken away at run time.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-dock.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"

#include "ui_VUKBasic.h"

#include <algorithm>

namespace {

constexpr QDockWidget::DockWidgetFeatures fixed_dock_features =
	QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
constexpr QDockWidget::DockWidgetFeatures added_dock_features =
	QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;

const char *const built_in_dock_names[] = {"scenesDock",      "sourcesDock",  "mixerDock",
					   "transitionsDock", "controlsDock", "statsDock"};

} // namespace

void VUKBasic::PlaceDefaultDocks()
{
	ApplyDockCorners(true);
	addDockWidget(Qt::LeftDockWidgetArea, ui->scenesDock);
	splitDockWidget(ui->scenesDock, ui->sourcesDock, Qt::Vertical);
	const int width = SideDockWidth(this->width(), 320);
	resizeDocks({ui->scenesDock, ui->sourcesDock}, {width, width}, Qt::Horizontal);
	addDockWidget(Qt::BottomDockWidgetArea, controlsDock);
	defaultDockState = saveState();
}

void VUKBasic::ApplyDockCorners(bool side)
{
	if (side) {
		setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
		setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
		setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
		setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
	} else {
		setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
		setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
		setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
		setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
	}
}

// The menu shows and hides a dock directly, past its close warning, and stays usable while locked.
void VUKBasic::BindDockToggleAction(QDockWidget *dock)
{
	QAction *action = dock->toggleViewAction();
	action->disconnect(SIGNAL(triggered(bool)));
	connect(action, &QAction::triggered, dock, [dock](bool checked) {
		QSignalBlocker blocker(dock);
		dock->setVisible(checked);
	});
	connect(action, &QAction::enabledChanged, action, [action] {
		QSignalBlocker blocker(action);
		action->setEnabled(true);
	});
}

void VUKBasic::on_resetDocks_triggered(bool force)
{
	const bool hasExtraDocks = !pluginDocks.empty() || !customDocks.empty() || !browserDocks.empty();
	if (hasExtraDocks && !force) {
		const QMessageBox::StandardButton answer = VUKMessageBox::question(
			this, LocaleString("ResetUIWarning.Title"), LocaleString("ResetUIWarning.Text"));
		if (answer == QMessageBox::No)
			return;
	}

	auto centre = [this](QDockWidget *dock) {
		dock->setVisible(true);
		dock->setFloating(true);
		dock->move(frameGeometry().topLeft() + rect().center() - dock->rect().center());
		dock->setVisible(false);
	};
	for (auto it = pluginDocks.rbegin(); it != pluginDocks.rend(); ++it)
		centre(it->get());
	for (auto it = customDocks.rbegin(); it != customDocks.rend(); ++it) {
		if (*it)
			centre(*it);
	}
	for (auto it = browserDocks.rbegin(); it != browserDocks.rend(); ++it)
		centre(it->get());

	restoreState(defaultDockState);
	ui->sideDocks->setChecked(true);

	for (QDockWidget *dock :
	     {static_cast<QDockWidget *>(ui->scenesDock), static_cast<QDockWidget *>(ui->sourcesDock),
	      static_cast<QDockWidget *>(ui->mixerDock), static_cast<QDockWidget *>(ui->transitionsDock),
	      static_cast<QDockWidget *>(controlsDock.data())})
		dock->setVisible(true);
	statsDock->setVisible(false);
	statsDock->setFloating(true);

	const int h = height() * 225 / 1000;
	const QList<QDockWidget *> bottom = {ui->mixerDock, ui->transitionsDock, controlsDock};
	resizeDocks(bottom, {h, h, h}, Qt::Vertical);
	const int w = width();
	resizeDocks(bottom, {w * 45 / 100, w * 14 / 100, w * 16 / 100}, Qt::Horizontal);
	const int sideWidth = SideDockWidth(w, 280);
	resizeDocks({ui->scenesDock, ui->sourcesDock}, {sideWidth, sideWidth}, Qt::Horizontal);

	activateWindow();
}

void VUKBasic::on_lockDocks_toggled(bool lock)
{
	const QDockWidget::DockWidgetFeatures fixedFeatures =
		lock ? QDockWidget::NoDockWidgetFeatures : fixed_dock_features;
	const QDockWidget::DockWidgetFeatures addedFeatures =
		lock ? QDockWidget::NoDockWidgetFeatures : added_dock_features;
	ui->scenesDock->setFeatures(fixedFeatures);
	ui->sourcesDock->setFeatures(fixedFeatures);
	ui->mixerDock->setFeatures(fixedFeatures);
	ui->transitionsDock->setFeatures(fixedFeatures);
	controlsDock->setFeatures(fixedFeatures);
	statsDock->setFeatures(addedFeatures);
	for (const auto &dock : pluginDocks)
		dock->setFeatures(addedFeatures);
	for (const QPointer<QDockWidget> &dock : customDocks) {
		if (dock)
			dock->setFeatures(addedFeatures);
	}
	for (const auto &dock : browserDocks)
		dock->setFeatures(addedFeatures);
}

void VUKBasic::on_sideDocks_toggled(bool side)
{
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "SideDocks", side);
	ApplyDockCorners(side);
}

void VUKBasic::AttachDock(QDockWidget *dock, bool browserDock)
{
	if (dock->objectName().isEmpty())
		return;

	BindDockToggleAction(dock);
	dock->setFeatures(ui->lockDocks->isChecked() ? QDockWidget::NoDockWidgetFeatures : added_dock_features);
	addDockWidget(Qt::RightDockWidgetArea, dock);

	if (browserDock) {
		if (!browserDocksSeparator)
			browserDocksSeparator = ui->menuDocks->addSeparator();
		ui->menuDocks->addAction(dock->toggleViewAction());
		return;
	}

	if (browserDocksSeparator)
		ui->menuDocks->insertAction(browserDocksSeparator, dock->toggleViewAction());
	else
		ui->menuDocks->addAction(dock->toggleViewAction());
	pluginDockNames.append(dock->objectName());
	// The window's Qt children are deleted with it; the shared reference deletes the dock only
	// when it is detached first.
	pluginDocks.emplace_back(dock, [](QDockWidget *detached) { detached->deleteLater(); });
}

void VUKBasic::DetachDock(const QString &objectName)
{
	if (const qsizetype index = pluginDockNames.indexOf(objectName); index != -1) {
		pluginDockNames.removeAt(index);
		pluginDocks.erase(pluginDocks.begin() + index);
		return;
	}
	if (const qsizetype index = customDockNames.indexOf(objectName); index != -1) {
		customDockNames.removeAt(index);
		if (QDockWidget *dock = customDocks[size_t(index)])
			removeDockWidget(dock);
		customDocks.erase(customDocks.begin() + index);
	}
}

bool VUKBasic::IsDockNameTaken(const QString &name) const
{
	for (const char *builtIn : built_in_dock_names) {
		if (name == QLatin1String(builtIn))
			return true;
	}
	return pluginDockNames.contains(name) || customDockNames.contains(name);
}

void VUKBasic::RegisterCustomDock(QDockWidget *dock)
{
	customDockNames.append(dock->objectName());
	customDocks.emplace_back(dock);
	connect(dock, &QObject::objectNameChanged, this, &VUKBasic::RepairCustomExtraDockName);
}

void VUKBasic::RepairCustomExtraDockName()
{
	QObject *changed = sender();
	QSignalBlocker blocker(changed);
	const auto found =
		std::find_if(customDocks.begin(), customDocks.end(),
			     [changed](const QPointer<QDockWidget> &dock) { return dock && dock == changed; });
	if (found == customDocks.end()) {
		blog(LOG_WARNING, "A custom dock got its object name changed");
		return;
	}
	const QString &name = customDockNames[found - customDocks.begin()];
	blog(LOG_WARNING, "The custom dock '%s' got its object name restored", name.toUtf8().constData());
	changed->setObjectName(name);
}
