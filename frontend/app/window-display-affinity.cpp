// Capture exclusion of the program's windows. This platform's screen capture cannot be told to
// leave windows out, so its backend reports itself unsupported and the rule does nothing.
#include "app/window-display-affinity.hpp"

#include "app/shell-helpers.hpp"
#include "app/vuk-app.hpp"

#include <QVariant>
#include <QWindow>

namespace {

class PlatformAffinityBackend final : public DisplayAffinityBackend {
      public:
	bool Supported() const override { return IsDisplayAffinitySupported(); }
	bool Get(QWindow *, uint32_t &) override { return false; }
	void Set(QWindow *, uint32_t) override {}
};

std::unique_ptr<DisplayAffinityBackend> &backend_slot()
{
	static std::unique_ptr<DisplayAffinityBackend> backend = std::make_unique<PlatformAffinityBackend>();
	return backend;
}

} // namespace

std::unique_ptr<DisplayAffinityBackend> SetDisplayAffinityBackend(std::unique_ptr<DisplayAffinityBackend> backend)
{
	std::unique_ptr<DisplayAffinityBackend> previous = std::move(backend_slot());
	backend_slot() = backend ? std::move(backend) : std::make_unique<PlatformAffinityBackend>();
	return previous;
}

void SetWindowDisplayAffinity(QWindow *window)
{
	DisplayAffinityBackend &backend = *backend_slot();
	if (!window || !backend.Supported())
		return;
	const bool hide = config_get_bool(App()->GetUserConfig(), "BasicWindow", "HideVUKWindowsFromCapture");
	// Projectors must stay capturable.
	if (window->property("isVUKProjectorWindow").toBool())
		return;
	uint32_t current = 0;
	if (!backend.Get(window, current))
		return;
	const uint32_t wanted = hide ? DisplayAffinityExcludeFromCapture : DisplayAffinityNone;
	if (current != wanted)
		backend.Set(window, wanted);
}
