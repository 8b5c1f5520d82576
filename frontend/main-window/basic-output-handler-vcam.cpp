// The virtual camera side of the output handler, until its view and source control land: the
// output is created with the handler but never started from here.
#include "main-window/basic-output-handler.hpp"

bool BasicOutputHandler::StartVirtualCam()
{
	return false;
}

void BasicOutputHandler::StopVirtualCam() {}

bool BasicOutputHandler::VirtualCamActive() const
{
	return virtualCam && vuk_output_active(virtualCam);
}

void BasicOutputHandler::UpdateVirtualCamOutputSource() {}

void BasicOutputHandler::DestroyVirtualCamView() {}

void BasicOutputHandler::DestroyVirtualCameraScene() {}
