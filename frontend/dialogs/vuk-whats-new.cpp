// The what's-new window: it waits for the browser panel library, shows the page, takes the page's
// title and deletes itself when closed, its browser widget first.
#include "dialogs/vuk-whats-new.hpp"

#include "common/locale-string.hpp"
#include "common/browser-panel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

VUKWhatsNew::VUKWhatsNew(QWidget *parent, const std::string &url) : QDialog(parent)
{
	if (!browserPanel)
		return;
	setWindowTitle("What's New");
	setAttribute(Qt::WA_DeleteOnClose, true);
	resize(700, 600);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	InitBrowserPanelSafeBlock();
	cefWidget = browserPanel->create_widget(nullptr, url, nullptr);
	if (!cefWidget)
		return;
	connect(cefWidget, SIGNAL(titleChanged(const QString &)), this, SLOT(setWindowTitle(const QString &)));

	auto *close = new QPushButton(LocaleString("Close"));
	connect(close, &QPushButton::clicked, this, &VUKWhatsNew::accept);

	auto *buttons = new QHBoxLayout();
	buttons->addStretch();
	buttons->addWidget(close);
	buttons->addStretch();
	auto *layout = new QVBoxLayout(this);
	layout->addWidget(cefWidget);
	layout->addLayout(buttons);
	show();
}

void VUKWhatsNew::DeleteBrowser()
{
	delete cefWidget;
	cefWidget = nullptr;
}

void VUKWhatsNew::accept()
{
	DeleteBrowser();
	QDialog::accept();
}

void VUKWhatsNew::reject()
{
	DeleteBrowser();
	QDialog::reject();
}
