// The main window's virtual camera: start and stop from the controls, tray, hotkeys and front-end
// API, the configuration dialog, and the restart that a change to or from the program needs.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/ui-validation.hpp"
#include "dialogs/vuk-basic-vcam-config.hpp"
#include "main-window/outputs/basic-output-handler.hpp"

#include <QAction>
#include <QTimer>

void VUKBasic::StartVirtualCam()
{
	if (!outputHandler || !outputHandler->HasVirtualCam() || outputHandler->VirtualCamActive() || !OutputsEnabled())
		return;
	SaveProject();
	outputHandler->StartVirtualCam();
}

void VUKBasic::StopVirtualCam()
{
	if (!outputHandler || !outputHandler->HasVirtualCam())
		return;
	SaveProject();
	if (outputHandler->VirtualCamActive())
		outputHandler->StopVirtualCam();
	OnDeactivate();
}

void VUKBasic::VirtualCamActionTriggered()
{
	if (outputHandler && outputHandler->VirtualCamActive())
		StopVirtualCam();
	else if (UIValidation::ConfirmNoSources(this))
		StartVirtualCam();
}

void VUKBasic::OnVirtualCamStop(int)
{
	if (!outputHandler || !outputHandler->HasVirtualCam())
		return;
	emit VirtualCamStopped();
	if (sysTrayVirtualCam)
		sysTrayVirtualCam->setText(LocaleString("Basic.Main.StartVirtualCam"));
	OnEvent(VUK_FRONTEND_EVENT_VIRTUALCAM_STOPPED);
	blog(LOG_INFO, "==== Virtual Camera Stop ===========================================");
	OnDeactivate();
	if (vcamRestartPending)
		QTimer::singleShot(100, this, &VUKBasic::RestartingVirtualCam);
}

void VUKBasic::OpenVirtualCamConfig()
{
	VUKBasicVCamConfig dialog(vcamConfig, outputHandler && outputHandler->VirtualCamActive(), this);
	connect(&dialog, &VUKBasicVCamConfig::Accepted, this, &VUKBasic::UpdateVirtualCamConfig);
	connect(&dialog, &VUKBasicVCamConfig::AcceptedAndRestart, this, &VUKBasic::RestartVirtualCam);
	GetDialogProvider().RunDialog(dialog);
}

void VUKBasic::UpdateVirtualCamConfig(const VCamConfig &config)
{
	vcamConfig = config;
	if (outputHandler)
		outputHandler->UpdateVirtualCamOutputSource();
	LogVirtualCamOutput(vcamConfig, false);
}

void VUKBasic::RestartVirtualCam(const VCamConfig &config)
{
	vcamRestartPending = true;
	StopVirtualCam();
	vcamConfig = config;
}

void VUKBasic::RestartingVirtualCam()
{
	if (!vcamRestartPending)
		return;
	// The stop signal comes before the output's capture has wholly ended; a start before then
	// would be refused and the restart lost.
	if (outputHandler && outputHandler->VirtualCamActive()) {
		QTimer::singleShot(100, this, &VUKBasic::RestartingVirtualCam);
		return;
	}
	if (outputHandler)
		outputHandler->UpdateVirtualCamOutputSource();
	StartVirtualCam();
	vcamRestartPending = false;
}
