// The advanced audio properties window: a table with one row per audio source, listing the
// sources whose audio is active or every audio source, sorted by name when a row is added.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class VUKAdvAudioCtrl;
class QGridLayout;

namespace Ui {
class VUKAdvAudio;
}

class VUKBasicAdvAudio : public QDialog {
	Q_OBJECT

      public:
	explicit VUKBasicAdvAudio(QWidget *parent = nullptr);
	~VUKBasicAdvAudio() override;

	void SetShowInactive(bool show);
	void SetIconsVisible(bool visible);
	void AddAudioRow(vuk_source *source);

	bool ShowInactive() const { return showInactive; }
	const std::vector<std::unique_ptr<VUKAdvAudioCtrl>> &Rows() const { return controls; }
	Ui::VUKAdvAudio *Form() const { return ui.get(); }

      private slots:
	void SourceAdded(VUKSource source);
	void SourceRemoved(VUKSource source);
	void on_usePercent_toggled(bool checked);
	void on_activeOnly_toggled(bool checked);

      private:
	void connectActiveOnly();
	void connectAllSources();
	void addQualifyingSources();
	QGridLayout *Table() const;

	std::vector<VUKSignal> sigs;
	bool showInactive = false;
	bool showVisible = true;
	std::vector<std::unique_ptr<VUKAdvAudioCtrl>> controls;
	std::unique_ptr<Ui::VUKAdvAudio> ui;
};
