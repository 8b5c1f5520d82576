// The virtual camera's configuration dialog. It edits a copy of the configuration and hands the
// result back by signal; a change that needs the running camera restarted goes by its own signal.
// Its output settings choose the webcam device other programs open, saved in the user configuration.
#pragma once

#include "dialogs/vcam-config-loopback.hpp"
#include "dialogs/vcam-config.hpp"

#include <QDialog>

#include <memory>

namespace Ui {
class VUKBasicVCamConfig;
}

class VUKBasicVCamConfig : public QDialog {
	Q_OBJECT

      public:
	VUKBasicVCamConfig(const VCamConfig &config, bool VCamActive, QWidget *parent = nullptr);
	~VUKBasicVCamConfig() override;

      signals:
	void Accepted(const VCamConfig &config);
	void AcceptedAndRestart(const VCamConfig &config);

      private slots:
	void OutputTypeChanged();
	void UpdateRestartWarning();
	void UpdateConfig();

      private:
	VCamOutputKind SelectedType() const;
	VCamLoopbackSettings SelectedLoopback() const;
	// The output type's device and format lists, or how to get a device when there is none.
	void FillLoopbackRows();

	VCamConfig config;
	// Fixed at opening: a camera started or stopped meanwhile does not change the rule.
	bool vcamActive;
	VCamOutputKind activeType;
	bool requireRestart = false;
	VCamLoopbackSettings loopback;
	std::unique_ptr<Ui::VUKBasicVCamConfig> ui;
};
