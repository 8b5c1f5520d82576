// A stand-in for the main window as the mixer's widgets see it: an empty profile configuration, an
// undo history with the two Edit menu entries it drives, and the reports and watchers the widgets
// give it, which the test reads and raises itself.
#pragma once

#include "common/core-refs.hpp"
#include "common/mixer-host.hpp"
#include "main-window/undo-stack.hpp"
#include "libvuk/util/config-file.h"

#include "ui_VUKBasic.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class FakeMixerHost : public QWidget, public MixerHost {
      public:
	FakeMixerHost();
	~FakeMixerHost() override;

	config_t *Config() const override { return config; }
	std::filesystem::path CurrentProfileFolder() const override { return {}; }
	void SaveProject() override { saves++; }
	void NotifyProfileSettingChanged(const std::string &category, const std::string &name) override;
	void NotifyUserSettingChanged(const std::string &category, const std::string &name) override;
	undo_stack &UndoStack() override { return undo; }
	QIcon GetSourceIcon(const char *) const override { return {}; }
	void NotifyMixerStatusChanged(const QString &sourceUuid) override { statusReports.push_back(sourceUuid); }
	QMetaObject::Connection WatchProfileSettings(QObject *receiver, SettingHandler handler) override;
	QMetaObject::Connection WatchUserSettings(QObject *receiver, SettingHandler handler) override;
	QMetaObject::Connection WatchMixerStatus(QObject *, StatusHandler) override { return {}; }
	vuk_source *GetCopyFiltersSource() const override { return vuk_weak_source_get_source(copyFiltersSource); }
	void ConnectSourceMenu(QAction *, QAction *, QAction *, QAction *) override {}
	void ConnectMixerToolbar(QAction *, QAction *) override {}

	VUKWeakSource copyFiltersSource;
	std::vector<QString> statusReports;
	int saves = 0;

      private:
	using Watcher = std::pair<QPointer<QObject>, SettingHandler>;
	static void Raise(const std::vector<Watcher> &watchers, const std::string &category, const std::string &name);

	config_t *config = nullptr;
	// The history's menu entries, the only part of the window's form it touches.
	std::unique_ptr<Ui::VUKBasic> form;
	undo_stack undo;
	std::vector<Watcher> profileWatchers;
	std::vector<Watcher> userWatchers;
};
