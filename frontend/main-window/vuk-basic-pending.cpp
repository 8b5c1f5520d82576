// Slots and helpers of the main window whose behaviour the scene, output, preview and start-up
// code and the front-end callback table give them; until that code lands each keeps its place and
// does nothing.
#include "main-window/vuk-basic.hpp"

// Gives members of the main window bodies that return at once, so callers, connections and the
// meta-object code have something to link against. No body here changes state, emits a signal or
// reports an event, so a caller cannot take a return as proof that anything started or stopped.
// The parameters are unnamed because nothing reads them; default values, where there are any,
// belong to the declarations in the class.
void VUKBasic::on_actionCopySource_triggered() {}

void VUKBasic::on_actionPasteRef_triggered() {}

void VUKBasic::on_actionPasteDup_triggered() {}

void VUKBasic::on_actionPasteTransform_triggered() {}

// Slots named on_object_signal follow the pattern that Qt's connectSlotsByName matches, so
// renaming one can silently drop its connection.
void VUKBasic::on_toggleContextBar_toggled(bool) {}

void VUKBasic::ShowContextBar() {}

void VUKBasic::HideContextBar() {}

void VUKBasic::ClearContextBar() {}

// SetCurrentScene calls this with true after each scene choice, so work added here runs even when
// the chosen scene was already current.
void VUKBasic::UpdateContextBar(bool) {}

// Overrides a virtual of a host interface, so the signature has to stay in step with that
// interface.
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

void VUKBasic::SetDeinterlacingMode() {}

void VUKBasic::SetDeinterlacingOrder() {}

void VUKBasic::SetScaleFilter() {}

void VUKBasic::SetBlendingMethod() {}

void VUKBasic::SetBlendingMode() {}

void VUKBasic::on_actionRotate90CW_triggered() {}

void VUKBasic::on_actionRotate90CCW_triggered() {}

void VUKBasic::on_actionRotate180_triggered() {}

void VUKBasic::on_actionFlipHorizontal_triggered() {}

void VUKBasic::on_actionFlipVertical_triggered() {}

// ResizeOutputSizeOfSource calls this as its last step, after the video reset, so a body here can
// count on the new canvas size having been requested first.
void VUKBasic::on_actionFitToScreen_triggered() {}

void VUKBasic::on_actionStretchToScreen_triggered() {}

void VUKBasic::on_actionCenterToScreen_triggered() {}

void VUKBasic::on_actionVerticalCenter_triggered() {}

void VUKBasic::on_actionHorizontalCenter_triggered() {}

void VUKBasic::on_actionResetTransform_triggered() {}

void VUKBasic::DisplayStreamStartError() {}

// StreamingStarting and StreamingStarted are not emitted from here, so listeners hear nothing from
// this call.
void VUKBasic::StartStreaming() {}

void VUKBasic::StopStreaming() {}

void VUKBasic::ForceStopStreaming() {}

void VUKBasic::StreamDelayStarting(int) {}

void VUKBasic::StreamDelayStopping(int) {}

void VUKBasic::StreamingStart() {}

void VUKBasic::StreamingStop(int, const QString &) {}

void VUKBasic::StreamActionTriggered() {}

void VUKBasic::StartVirtualCam() {}

void VUKBasic::StopVirtualCam() {}

void VUKBasic::OnVirtualCamStop(int) {}

void VUKBasic::UpdateVirtualCamConfig(const VCamConfig &) {}

void VUKBasic::RestartVirtualCam(const VCamConfig &) {}

void VUKBasic::RestartingVirtualCam() {}

void VUKBasic::VirtualCamActionTriggered() {}

void VUKBasic::OpenVirtualCamConfig() {}

void VUKBasic::Nudge(int, int) {}

// Not declared as a slot, so it can be connected by member pointer but not by name.
void VUKBasic::BroadcastButtonClicked() {}

void VUKBasic::OnActivate() {}

void VUKBasic::OnDeactivate() {}

void VUKBasic::ResizePreview(uint32_t, uint32_t) {}

void VUKBasic::UpdatePreviewOverflowSettings() {}

void VUKBasic::RefreshToolBarStyling() {}

void VUKBasic::SetDocksLocked(bool) {}

void VUKBasic::CreateSourcePopupMenu(int, bool) {}

void VUKBasic::ShowStatusBarMessage(const QString &) {}

void VUKBasic::AutoRemux(const QString &, bool) {}
