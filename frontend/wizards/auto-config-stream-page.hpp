// The wizard's stream page: the service, its server or a custom one, the stream key, and the
// options of the tests that follow.
#pragma once

#include <QWizardPage>

#include <memory>
#include <string>

class Auth;

namespace Ui {
class AutoConfigStreamPage;
}

class AutoConfig;

class AutoConfigStreamPage : public QWizardPage {
	Q_OBJECT

	friend class AutoConfig;

      public:
	// Item data of the service list's two special entries; services have none.
	static constexpr int showAllEntry = 1;
	static constexpr int customEntry = 2;

	explicit AutoConfigStreamPage(QWidget *parent = nullptr);
	~AutoConfigStreamPage() override;

	bool isComplete() const override;
	int nextId() const override;
	bool validatePage() override;

	bool CustomServiceSelected() const;
	void FillServiceList(bool showAll);
	Ui::AutoConfigStreamPage *Form() const { return ui.get(); }
	// The account connected on the page, or taken from the main window; null when none.
	std::shared_ptr<Auth> auth;

      public slots:
	void on_show_clicked();
	void on_connectAccount_clicked();
	void on_disconnectAccount_clicked();
	void on_useStreamKey_clicked();
	void on_preferHardware_clicked();
	void ServiceChanged();
	void UpdateKeyLink();
	void UpdateMoreInfoLink();
	void UpdateServerList();
	void UpdateCompleted();
	void reset_service_ui_fields(const std::string &service);

      private:
	AutoConfig *Wizard() const;
	bool MultitrackDefault() const;
	void ApplyConnectedAccount();

	std::unique_ptr<Ui::AutoConfigStreamPage> ui;
	std::string lastService;
	bool ready = false;
};
