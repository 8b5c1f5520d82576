// The log line that records the virtual camera's choice.
#include "dialogs/vcam-config.hpp"

#include "libvuk/util/base.h"

// Writes one information line for a virtual camera choice, its first word picked by whether the
// camera is starting. Scene and source choices add the stored name, while the None kind, like an
// unknown value, logs nothing.
void LogVirtualCamOutput(const VCamConfig &config, bool starting)
{
	const char *word = starting ? "Starting" : "Changing";
	switch (config.type) {
	case VCamOutputKind::Scene:
		blog(LOG_INFO, "%s Virtual Camera output to Scene : %s", word, config.scene.c_str());
		break;
	case VCamOutputKind::Source:
		blog(LOG_INFO, "%s Virtual Camera output to Source : %s", word, config.source.c_str());
		break;
	case VCamOutputKind::Program:
		blog(LOG_INFO, "%s Virtual Camera output to Program", word);
		break;
	case VCamOutputKind::Preview:
		blog(LOG_INFO, "%s Virtual Camera output to Preview", word);
		break;
	default:
		break;
	}
}
