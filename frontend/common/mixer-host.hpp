// What the audio mixer and the advanced audio window ask of the main window: the profile, the undo
// history and source icons, the window's setting and mixer status signals, and its source commands.
#pragma once

#include "common/profile-host.hpp"
#include "common/source-icon-host.hpp"
#include "common/undo-host.hpp"
#include "libvuk/vuk-source.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QObject;

class MixerHost : public virtual ProfileHost, public virtual UndoHost, public virtual SourceIconHost {
      public:
	using SettingHandler = std::function<void(const std::string &category, const std::string &name)>;
	using StatusHandler = std::function<void(const QString &sourceUuid)>;

	// Raises the window's mixerStatusChanged signal.
	virtual void NotifyMixerStatusChanged(const QString &sourceUuid) = 0;
	// Each call of the handler runs in the receiver's thread, until the receiver goes, whenever the
	// window raises profileSettingChanged, userSettingChanged or mixerStatusChanged.
	virtual QMetaObject::Connection WatchProfileSettings(QObject *receiver, SettingHandler handler) = 0;
	virtual QMetaObject::Connection WatchUserSettings(QObject *receiver, SettingHandler handler) = 0;
	virtual QMetaObject::Connection WatchMixerStatus(QObject *receiver, StatusHandler handler) = 0;
	// The source whose filters the window copied, with a new reference; null when none.
	virtual vuk_source *GetCopyFiltersSource() const = 0;
	// The strip menu's entries run the window's commands on the source in their "source" property.
	virtual void ConnectSourceMenu(QAction *copyFilters, QAction *pasteFilters, QAction *filters,
				       QAction *properties) = 0;
	// The mixer toolbar's entries open the advanced audio window and switch the mixer's layout.
	virtual void ConnectMixerToolbar(QAction *advancedAudio, QAction *toggleLayout) = 0;
};
