// Applies the capture-exclusion setting to a window, through the platform's affinity backend.
#pragma once

#include <cstdint>
#include <memory>

class QWindow;

constexpr uint32_t DisplayAffinityNone = 0;
constexpr uint32_t DisplayAffinityExcludeFromCapture = 0x11;

// The platform's way of reading and setting a window's display affinity.
class DisplayAffinityBackend {
      public:
	virtual ~DisplayAffinityBackend() = default;
	virtual bool Supported() const = 0;
	// False when the window's affinity cannot be read.
	virtual bool Get(QWindow *window, uint32_t &affinity) = 0;
	virtual void Set(QWindow *window, uint32_t affinity) = 0;
};

// Null puts the platform's own backend back; returns the previous one.
std::unique_ptr<DisplayAffinityBackend> SetDisplayAffinityBackend(std::unique_ptr<DisplayAffinityBackend> backend);

void SetWindowDisplayAffinity(QWindow *window);
