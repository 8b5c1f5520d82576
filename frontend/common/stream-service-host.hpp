// What the windows that set up streaming ask of the main window: its streaming service and the
// account connected for it.
#pragma once

#include "libvuk/vuk-service.h"

#include <memory>

class Auth;

class StreamServiceHost {
      public:
	virtual ~StreamServiceHost() = default;

	// Borrowed.
	virtual vuk_service *GetService() = 0;
	// Takes its own reference; SaveService writes it to the profile.
	virtual void SetService(vuk_service *service) = 0;
	virtual void SaveService() = 0;
	// Null when no account is connected.
	virtual std::shared_ptr<Auth> Account() const = 0;
	virtual void SetAccount(std::shared_ptr<Auth> account) = 0;
	// Raises the window's BroadcastFlowEnabled signal.
	virtual void NotifyBroadcastFlowEnabled(bool enabled) = 0;
};
