// What the windows that change output settings ask of the main window's outputs: the video reset,
// the output handler's rebuild and state, and the lock on starting outputs meanwhile.
#pragma once

#include "libvuk/vuk-output.h"

class QWidget;

class OutputHost {
      public:
	virtual ~OutputHost() = default;

	// False takes one lock on starting outputs, true gives one back.
	virtual void EnableOutputs(bool enable) = 0;
	// A video reset with the profile's settings; the core's reset code.
	virtual int ResetVideo() = 0;
	// Rebuilds the output handler; a handler that cannot be built is told in a box over the parent.
	virtual bool TryResetOutputs(QWidget *parent) = 0;
	// True while any output of the handler runs.
	virtual bool OutputsActive() const = 0;
	virtual bool ReplayBufferActive() = 0;
	// The handler's replay buffer output, borrowed; null without one.
	virtual vuk_output *ReplayBufferOutput() const = 0;
};
