// What the automatic configuration wizard asks of the main window: the profile, outputs and
// streaming service it rewrites, whether a virtual camera exists, and its count of open wizards.
#pragma once

#include "common/output-host.hpp"
#include "common/profile-host.hpp"
#include "common/stream-service-host.hpp"

class WizardHost : public virtual ProfileHost, public virtual OutputHost, public virtual StreamServiceHost {
      public:
	virtual bool VirtualCamAvailable() const = 0;
	// Counts a wizard in while it is open and out when it goes.
	virtual void CountOutputBlock(bool open) = 0;
};
