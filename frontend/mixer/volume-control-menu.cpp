// The strip's context menu and the rename it offers.
#include "mixer/volume-control.hpp"

#include "common/locale-string.hpp"
#include "common/name-dialog.hpp"
#include "common/vuk-message-box.hpp"
#include "common/mixer-host.hpp"
#include "mixer/source-undo.hpp"
#include "mixer/volume-name.hpp"
#include "libvuk/vuk.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

// Builds the strip's context menu afresh each time it opens and runs the rename it offers.
// showContextMenu takes a strong reference from weakSource, reads the status bits once to choose
// labels and enabled states, and hands the filter and properties actions to the host window;
// placeMenu then picks the position. A rename goes from the action's source property through
// renameSource to strip_rename_prompt, which finds the source again by UUID once the menu has
// closed.
bool strip_has_filters(vuk_source *source)
{
	return vuk_source_filter_count(source) > 0;
}

void strip_rename_prompt(QWidget *window, MixerHost *main, const std::string &uuid)
{
	VUKSourceAutoRelease source = vuk_get_source_by_uuid(uuid.c_str());
	if (!source)
		return;
	// Copied, because the undo action needs the old name after the source has been renamed.
	const std::string oldName = vuk_source_get_name(source);
	for (;;) {
		// Starts empty in each round. Cancelling or entering the old name ends without an undo
		// action; an empty name or one already taken warns and asks again.
		std::string name;
		if (!NameDialog::PromptForName(window, LocaleString("Basic.Main.MixerRename.Title"),
					       LocaleString("Basic.Main.MixerRename.Text"), name,
					       QString::fromStdString(oldName)))
			return;
		if (name.empty()) {
			VUKMessageBox::warning(window, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
			continue;
		}
		if (name == oldName)
			return;
		if (VUKSourceAutoRelease existing = vuk_get_source_by_name(name.c_str())) {
			VUKMessageBox::warning(window, LocaleString("NameExists.Title"),
					       LocaleString("NameExists.Text"));
			continue;
		}
		AddSourceUndoAction(
			main, LocaleString("Undo.Rename").arg(QString::fromStdString(name)), source,
			[oldName](vuk_source *found) { vuk_source_set_name(found, oldName.c_str()); },
			[name](vuk_source *found) { vuk_source_set_name(found, name.c_str()); });
		vuk_source_set_name(source, name.c_str());
		return;
	}
}

} // namespace

QMenu *VolumeControl::ContextMenu() const
{
	return contextMenu;
}

void VolumeControl::showContextMenu(const QPoint &pos)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	MixerHost *main = MixerMainWindow(this);
	auto *menu = new QMenu(this);
	// The deletion is deferred because the chosen action's triggered signal can follow the hiding,
	// and renameSource still reads its sender.
	connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
	const QVariant sourceValue = QVariant::fromValue(VUKSource(source.Get()));
	const bool pinned = HasStatus(Pinned);
	const bool hidden = HasStatus(Hidden);
	const bool global = HasStatus(Global);

	auto add = [&](const char *key, bool withSource) {
		QAction *action = menu->addAction(LocaleString(key));
		if (withSource)
			action->setProperty("source", sourceValue);
		return action;
	};
	connect(add("UnhideAll", false), &QAction::triggered, this, &VolumeControl::unhideAll);
	menu->addSeparator();
	QAction *pin = add(pinned ? "Basic.AudioMixer.Unpin" : "Basic.AudioMixer.Pin", true);
	pin->setEnabled(!global);
	connect(pin, &QAction::triggered, this, [this, pinned] { setMixerPinned(!pinned); });
	// A global strip reads Hide even with its hidden bit set, and the entry is disabled; a pinned
	// one cannot be hidden from here either.
	QAction *hide = add(hidden && !global ? "Basic.AudioMixer.Unhide" : "Basic.AudioMixer.Hide", true);
	hide->setEnabled(!global && !pinned);
	connect(hide, &QAction::triggered, this, [this, hidden] { setMixerHidden(!hidden); });
	QAction *lock = add("LockVolume", false);
	lock->setCheckable(true);
	lock->setChecked(HasStatus(Locked));
	// Connected after setChecked, so showing the present state does not call setLocked and write
	// the setting again.
	connect(lock, &QAction::toggled, this, &VolumeControl::setLocked);
	menu->addSeparator();
	QAction *copyFilters = add("Copy.Filters", true);
	copyFilters->setEnabled(strip_has_filters(source));
	QAction *pasteFilters = add("Paste.Filters", true);
	VUKSourceAutoRelease copied = main ? main->GetCopyFiltersSource() : nullptr;
	pasteFilters->setEnabled(copied.Get() != nullptr);
	menu->addSeparator();
	connect(add("Rename", true), &QAction::triggered, this, &VolumeControl::renameSource);
	menu->addSeparator();
	QAction *filters = add("Filters", true);
	QAction *properties = add("Properties", true);
	if (main)
		main->ConnectSourceMenu(copyFilters, pasteFilters, filters, properties);
	contextMenu = menu;
	placeMenu(menu, pos);
}

void VolumeControl::placeMenu(QMenu *menu, const QPoint &pos)
{
	if (pos != QPoint(0, 0)) {
		menu->popup(mapToGlobal(pos));
		return;
	}
	// Opened from the name button: below it, or above it where the screen has more room there.
	QPoint at = nameButton->mapToGlobal(nameButton->rect().bottomLeft());
	const QSize size = menu->sizeHint();
	QScreen *screen = QGuiApplication::screenAt(at);
	const QRect available = screen ? screen->availableGeometry() : QRect();
	// With an available bottom of 1079, a button ending at y 900 leaves 179 below; a menu 300 high
	// does not fit there and the space above is larger, so it opens upwards.
	if (available.bottom() - at.y() < size.height() && available.bottom() - at.y() < at.y() - available.top())
		at = nameButton->mapToGlobal(nameButton->rect().topLeft()) - QPoint(0, size.height());
	if (at.x() + size.width() > available.right())
		at.setX(available.right() - size.width());
	menu->popup(at);
}

void VolumeControl::renameSource()
{
	// sender() is set when an action's signal makes the call; called directly from ordinary code,
	// this finds no source and returns.
	const QAction *action = qobject_cast<QAction *>(sender());
	const VUKSource source = action ? action->property("source").value<VUKSource>() : VUKSource();
	MixerHost *main = MixerMainWindow(this);
	auto *window = dynamic_cast<QWidget *>(main);
	if (!source || !window)
		return;
	const std::string uuid = vuk_source_get_uuid(source);
	// The prompt runs after the menu has gone, and only while the window lives.
	QTimer::singleShot(0, window, [window, main, uuid] { strip_rename_prompt(window, main, uuid); });
}
