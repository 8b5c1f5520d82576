// Mixer undo actions and the window they go to.
#include "mixer/source-undo.hpp"

#include "main-window/main-window-of.hpp"
#include "main-window/vuk-basic.hpp"
#include "libvuk/vuk.h"

VUKBasic *MixerMainWindow(const QObject *from)
{
	return MainWindowOf(from);
}

void AddSourceUndoAction(VUKBasic *main, const QString &name, vuk_source *source, const SourceEdit &undo,
			 const SourceEdit &redo, bool repeatable)
{
	if (!main || !source)
		return;
	auto apply = [](const SourceEdit &edit) {
		return [edit](const std::string &uuid) {
			VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.c_str());
			if (found)
				edit(found);
		};
	};
	const std::string uuid = vuk_source_get_uuid(source);
	main->undoStack.add_action(name, apply(undo), apply(redo), uuid, uuid, repeatable);
}
