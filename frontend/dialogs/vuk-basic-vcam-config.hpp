// The virtual camera's configuration dialog. It edits a copy of the configuration and hands the
// result back by signal; a change that needs the running camera restarted goes by its own signal.
#pragma once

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
	void UpdateConfig();

      private:
	VCamOutputKind SelectedType() const;

	VCamConfig config;
	// Fixed at opening: a camera started or stopped meanwhile does not change the rule.
	bool vcamActive;
	VCamOutputKind activeType;
	bool requireRestart = false;
	std::unique_ptr<Ui::VUKBasicVCamConfig> ui;
};
