// The engine's process settings, made before its first profile: in process, off the GPU, and
// without Chromium's sandbox only when running as root, where the sandbox cannot start.
#pragma once

void PrepareEngineEnvironment();
