// Toolbars of one drop-down list bound to a list property of the source: audio devices, application
// audio, displays and windows.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <memory>

namespace Ui {
class DeviceSelectToolbar;
}

class ComboSelectToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	ComboSelectToolbar(QWidget *parent, VUKSource source);
	~ComboSelectToolbar() override;

	// Run by the creator right after construction.
	virtual void Prepare();

      public slots:
	void on_device_currentIndexChanged(int idx);

      protected:
	// Shows the list bound to the key of the module's list property, labelled by the module's
	// translation of labelKey; nothing more without the module.
	void PrepareFromModule(const char *module, const char *labelKey, const char *key);

	std::unique_ptr<Ui::DeviceSelectToolbar> ui;
	static const char *boundKey;
};

class AudioCaptureToolbar : public ComboSelectToolbar {
	Q_OBJECT

      public:
	using ComboSelectToolbar::ComboSelectToolbar;
	void Prepare() override;
};

class ApplicationAudioCaptureToolbar : public ComboSelectToolbar {
	Q_OBJECT

      public:
	using ComboSelectToolbar::ComboSelectToolbar;
	void Prepare() override;
};

class DisplayCaptureToolbar : public ComboSelectToolbar {
	Q_OBJECT

      public:
	using ComboSelectToolbar::ComboSelectToolbar;
	void Prepare() override;
};

class WindowCaptureToolbar : public ComboSelectToolbar {
	Q_OBJECT

      public:
	using ComboSelectToolbar::ComboSelectToolbar;
	void Prepare() override;
};
