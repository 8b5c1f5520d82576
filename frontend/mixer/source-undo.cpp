// Mixer undo actions and the window they go to.
#include "mixer/source-undo.hpp"

#include "common/core-refs.hpp"
#include "common/main-window-host.hpp"
#include "common/mixer-host.hpp"
#include "main-window/undo-stack.hpp"
#include "libvuk/vuk.h"

// Resolves the host window for mixer widgets and packs a pair of source edits into one undo-stack
// action; callers make the edit itself.
MixerHost *MixerMainWindow(const QObject *from)
{
	return HostOf<MixerHost>(from);
}

void AddSourceUndoAction(UndoHost *main, const QString &name, vuk_source *source, const SourceEdit &undo,
			 const SourceEdit &redo, bool repeatable)
{
	if (!main || !source)
		return;
	// The edit is captured by value, since the stack runs it after this call has returned.
	auto apply = [](const SourceEdit &edit) {
		return [edit](const std::string &uuid) {
			VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.c_str());
			if (found)
				edit(found);
		};
	};
	const std::string uuid = vuk_source_get_uuid(source);
	main->UndoStack().add_action(name, apply(undo), apply(redo), uuid, uuid, repeatable);
}
