// The start page records the choice at the click; it never reads its buttons back.
#include "wizards/auto-config-start-page.hpp"

#include "common/locale-string.hpp"
#include "wizards/auto-config.hpp"

#include "ui_AutoConfigStartPage.h"

#include <QRadioButton>

// The virtual-camera button is made after setupUi, which connects the on_..._clicked slots by
// object name, so this one needs its own connect.
AutoConfigStartPage::AutoConfigStartPage(bool vcamAvailable) : ui(std::make_unique<Ui::AutoConfigStartPage>())
{
	ui->setupUi(this);
	setTitle(LocaleString("Basic.AutoConfig.StartPage"));
	setSubTitle(LocaleString("Basic.AutoConfig.StartPage.SubTitle"));
	if (vcamAvailable) {
		auto *prioritizeVCam =
			new QRadioButton(LocaleString("Basic.AutoConfig.StartPage.PrioritizeVirtualCam"), this);
		ui->verticalLayout->insertWidget(2, prioritizeVCam);
		connect(prioritizeVCam, &QRadioButton::clicked, this, &AutoConfigStartPage::PrioritizeVCam);
	}
}

// Defaulted here because destroying the unique_ptr needs the complete Ui type, which the header
// only declares.
AutoConfigStartPage::~AutoConfigStartPage() = default;

// The choice is kept in the wizard, not the page. The cast holds only while the page belongs to an
// AutoConfig.
void AutoConfigStartPage::on_prioritizeStreaming_clicked()
{
	static_cast<AutoConfig *>(wizard())->wizardUse = AutoConfig::WizardUse::Streaming;
}

void AutoConfigStartPage::on_prioritizeRecording_clicked()
{
	static_cast<AutoConfig *>(wizard())->wizardUse = AutoConfig::WizardUse::Recording;
}

void AutoConfigStartPage::PrioritizeVCam()
{
	static_cast<AutoConfig *>(wizard())->wizardUse = AutoConfig::WizardUse::VirtualCamera;
}

// The virtual camera skips the video page, since the test page sets size and rate itself for that
// use.
int AutoConfigStartPage::nextId() const
{
	const auto use = static_cast<AutoConfig *>(wizard())->wizardUse;
	return use == AutoConfig::WizardUse::VirtualCamera ? AutoConfig::TestPage : AutoConfig::VideoPage;
}
