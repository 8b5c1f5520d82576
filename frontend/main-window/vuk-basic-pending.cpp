// Slots and helpers of the main window whose behaviour the scene, output, preview and start-up
// code and the front-end callback table give them; until that code lands each keeps its place and
// does nothing.
#include "main-window/vuk-basic.hpp"

void VUKBasic::on_toggleContextBar_toggled(bool) {}

void VUKBasic::ShowContextBar() {}

void VUKBasic::HideContextBar() {}

void VUKBasic::ClearContextBar() {}

void VUKBasic::UpdateContextBar(bool) {}

void VUKBasic::UpdateContextBarDeferred(bool) {}

void VUKBasic::UpdateContextBarVisibility() {}

void VUKBasic::ResizeOutputSizeOfSource() {}

void VUKBasic::PreviewScalingModeChanged(int) {}

void VUKBasic::setPreviewScalingWindow() {}

void VUKBasic::setPreviewScalingCanvas() {}

void VUKBasic::setPreviewScalingOutput() {}

void VUKBasic::on_scalingMenu_aboutToShow() {}

void VUKBasic::on_previewDisabledWidget_customContextMenuRequested() {}

void VUKBasic::EnablePreviewDisplay(bool) {}

void VUKBasic::TogglePreview() {}

void VUKBasic::OpenMultiviewProjector() {}

void VUKBasic::RecordActionTriggered() {}

void VUKBasic::RecordPauseToggled() {}

void VUKBasic::StartRecording() {}

void VUKBasic::StopRecording() {}

void VUKBasic::RecordingStart() {}

void VUKBasic::RecordingStop(int, const QString &) {}

void VUKBasic::PauseRecording() {}

void VUKBasic::UnpauseRecording() {}

void VUKBasic::CheckDiskSpaceRemaining() {}

void VUKBasic::ShowReplayBufferPauseWarning() {}

void VUKBasic::StartReplayBuffer() {}

void VUKBasic::ReplayBufferSave() {}

void VUKBasic::ReplayBufferSaved() {}

void VUKBasic::ReplayBufferStop(int) {}

void VUKBasic::ReplayBufferActionTriggered() {}

void VUKBasic::DisplayStreamStartError() {}

void VUKBasic::StartStreaming() {}

void VUKBasic::StopStreaming() {}

void VUKBasic::ForceStopStreaming() {}

void VUKBasic::StreamDelayStarting(int) {}

void VUKBasic::StreamDelayStopping(int) {}

void VUKBasic::StreamingStart() {}

void VUKBasic::StreamingStop(int, const QString &) {}

void VUKBasic::StreamActionTriggered() {}

void VUKBasic::ProgramViewContextMenuRequested() {}

void VUKBasic::OpenStudioProgramProjector() {}

void VUKBasic::OverrideTransition(const VUKSource &) {}

void VUKBasic::SetCurrentTransition(const QString &) {}

void VUKBasic::AddTransition(const char *) {}

void VUKBasic::RenameTransition(const VUKSource &) {}

void VUKBasic::TransitionClicked() {}

void VUKBasic::TransitionFullyStopped() {}

void VUKBasic::TriggerQuickTransition(int) {}

void VUKBasic::TBarChanged(int) {}

void VUKBasic::TBarReleased() {}

void VUKBasic::on_transitionRemove_clicked() {}

void VUKBasic::on_transitionProps_clicked() {}

void VUKBasic::ShowTransitionProperties() {}

void VUKBasic::HideTransitionProperties() {}

void VUKBasic::StartVirtualCam() {}

void VUKBasic::StopVirtualCam() {}

void VUKBasic::OnVirtualCamStop(int) {}

void VUKBasic::UpdateVirtualCamConfig(const VCamConfig &) {}

void VUKBasic::RestartVirtualCam(const VCamConfig &) {}

void VUKBasic::RestartingVirtualCam() {}

void VUKBasic::VirtualCamActionTriggered() {}

void VUKBasic::OpenVirtualCamConfig() {}

void VUKBasic::Nudge(int, int) {}

void VUKBasic::BroadcastButtonClicked() {}

void VUKBasic::OnActivate() {}

void VUKBasic::OnDeactivate() {}

void VUKBasic::EnableTransitionWidgets(bool) {}

void VUKBasic::UpdatePreviewProgramIndicators() {}

void VUKBasic::ResizePreview(uint32_t, uint32_t) {}

void VUKBasic::UpdatePreviewOverflowSettings() {}

void VUKBasic::SetDocksLocked(bool) {}

void VUKBasic::SetPreviewProgramMode(bool) {}

void VUKBasic::ShowStatusBarMessage(const QString &) {}

void VUKBasic::AutoRemux(const QString &, bool) {}
