// The calls of the host interfaces through which the other windows reach the main window, where
// they are not the window's own methods.
#include "main-window/vuk-basic.hpp"

#include "app/remote-text.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "ui_VUKBasic.h"

#include <QAction>

void VUKBasic::NotifyProfileSettingChanged(const std::string &category, const std::string &name)
{
	emit profileSettingChanged(category, name);
}

void VUKBasic::NotifyUserSettingChanged(const std::string &category, const std::string &name)
{
	emit userSettingChanged(category, name);
}

bool VUKBasic::OutputsActive() const
{
	return outputHandler && outputHandler->Active();
}

vuk_output *VUKBasic::ReplayBufferOutput() const
{
	return outputHandler ? outputHandler->replayBuffer.Get() : nullptr;
}

void VUKBasic::SetService(vuk_service *newService)
{
	service = newService;
}

std::shared_ptr<Auth> VUKBasic::Account() const
{
	return auth;
}

void VUKBasic::SetAccount(std::shared_ptr<Auth> account)
{
	auth = std::move(account);
}

void VUKBasic::NotifyBroadcastFlowEnabled(bool enabled)
{
	emit BroadcastFlowEnabled(enabled);
}

std::filesystem::path VUKBasic::CurrentProfileFolder() const
{
	return GetCurrentProfile().folderPath;
}

std::vector<vuk_canvas *> VUKBasic::CollectionCanvases() const
{
	std::vector<vuk_canvas *> list;
	for (const OwnedCanvas &canvas : canvases)
		list.push_back(canvas.Get());
	return list;
}

void VUKBasic::ApplyStudioLayout(bool portrait)
{
	ui->previewLayout->setDirection(portrait ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
	UpdatePreviewProgramIndicators();
}

void VUKBasic::SetDrawSafeAreas(bool draw)
{
	drawSafeAreas = draw;
}

void VUKBasic::SetDrawSpacingHelpers(bool draw)
{
	drawSpacingHelpers = draw;
}

void VUKBasic::UpdateProjectorCursors()
{
	for (const QPointer<VUKProjector> &projector : projectors)
		if (projector)
			projector->UpdateCursor();
}

void VUKBasic::SetProjectorsAlwaysOnTop(bool onTop)
{
	for (const QPointer<VUKProjector> &projector : projectors)
		if (projector)
			projector->ApplyAlwaysOnTop(onTop);
}

vuk_scene *VUKBasic::CurrentScene() const
{
	return currentScene.load();
}

std::vector<VUKScene> VUKBasic::ListedScenes() const
{
	std::vector<VUKScene> scenes;
	for (int row = 0; row < ui->scenes->count(); row++) {
		VUKSceneAutoRelease scene(GetSceneFromListItem(ui->scenes->item(row)));
		scenes.emplace_back(scene.Get());
	}
	return scenes;
}

vuk_weak_source *VUKBasic::CopiedFilter() const
{
	return copiedFilter;
}

void VUKBasic::SetCopiedFilter(vuk_weak_source *filter)
{
	copiedFilter = filter;
}

int VUKBasic::TransitionDuration() const
{
	return transitionDuration;
}

bool VUKBasic::ShutdownHandled() const
{
	return shutdownHandled;
}

const std::string &VUKBasic::PatronJson() const
{
	return patronJson;
}

bool VUKBasic::PatronJsonRequested() const
{
	return patronJsonThread != nullptr;
}

void VUKBasic::RequestPatronJson(const std::string &url, QObject *context, std::function<void()> done)
{
	auto thread = std::make_unique<RemoteTextThread>(url, "application/json");
	// In this order, so that the text is stored before the caller reads it.
	connect(thread.get(), &RemoteTextThread::Result, this, &VUKBasic::UpdatePatronJson, Qt::QueuedConnection);
	connect(
		thread.get(), &RemoteTextThread::Result, context, [done = std::move(done)] { done(); },
		Qt::QueuedConnection);
	patronJsonThread = std::move(thread);
	patronJsonThread->start();
}

bool VUKBasic::VirtualCamAvailable() const
{
	return vcamEnabled;
}

void VUKBasic::CountOutputBlock(bool open)
{
	if (open)
		outputBlockCount++;
	else if (outputBlockCount > 0)
		outputBlockCount--;
}

bool VUKBasic::HasSceneCollection(const std::string &name) const
{
	return GetSceneCollectionByName(name).has_value();
}

void VUKBasic::NotifyMixerStatusChanged(const QString &sourceUuid)
{
	emit mixerStatusChanged(sourceUuid);
}

QMetaObject::Connection VUKBasic::WatchProfileSettings(QObject *receiver, SettingHandler handler)
{
	return connect(this, &VUKBasic::profileSettingChanged, receiver, std::move(handler));
}

QMetaObject::Connection VUKBasic::WatchUserSettings(QObject *receiver, SettingHandler handler)
{
	return connect(this, &VUKBasic::userSettingChanged, receiver, std::move(handler));
}

QMetaObject::Connection VUKBasic::WatchMixerStatus(QObject *receiver, StatusHandler handler)
{
	return connect(this, &VUKBasic::mixerStatusChanged, receiver, std::move(handler));
}

vuk_source *VUKBasic::GetCopyFiltersSource() const
{
	return vuk_weak_source_get_source(copyFiltersSource);
}

void VUKBasic::ConnectSourceMenu(QAction *copyFilters, QAction *pasteFilters, QAction *filters, QAction *properties)
{
	// By pointer to the slots, which read the entry through sender().
	connect(copyFilters, &QAction::triggered, this, &VUKBasic::actionCopyFilters);
	connect(pasteFilters, &QAction::triggered, this, &VUKBasic::actionPasteFilters);
	connect(filters, &QAction::triggered, this, &VUKBasic::OpenAudioSourceFilters);
	connect(properties, &QAction::triggered, this, &VUKBasic::OpenAudioSourceProperties);
}

void VUKBasic::ConnectMixerToolbar(QAction *advancedAudio, QAction *toggleLayout)
{
	connect(advancedAudio, &QAction::triggered, this, &VUKBasic::on_actionAdvAudioProperties_triggered);
	connect(toggleLayout, &QAction::triggered, this, &VUKBasic::toggleMixerLayout);
}
