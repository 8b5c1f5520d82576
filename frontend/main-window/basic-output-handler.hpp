// What the main window asks of the active output handler; the output modes implement it.
#pragma once

class BasicOutputHandler {
      public:
	virtual ~BasicOutputHandler() = default;

	virtual bool StreamingActive() const = 0;
	virtual bool RecordingActive() const = 0;
	virtual bool ReplayBufferActive() const = 0;
	virtual bool VirtualCamActive() const = 0;
	virtual bool HasReplayBuffer() const = 0;
	virtual bool HasVirtualCam() const = 0;
	virtual void StopReplayBuffer(bool force) = 0;
	virtual void UpdateVirtualCamOutputSource() = 0;

	// Whether any output of the handler runs.
	bool Active() const
	{
		return StreamingActive() || RecordingActive() || ReplayBufferActive() || VirtualCamActive();
	}
};
