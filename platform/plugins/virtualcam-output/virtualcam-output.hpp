// The output type of the virtualcam-output module.
#pragma once

void register_virtualcam_output();
