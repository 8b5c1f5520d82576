// The calls of the host interfaces through which the other windows reach the main window, where
// they are not the window's own methods.
#include "main-window/vuk-basic.hpp"

#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "ui_VUKBasic.h"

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
