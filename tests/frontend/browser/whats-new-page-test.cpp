// The what's-new window over the real engine: it shows the page from a loopback server, takes the
// page's title, and its Close button deletes the window with its browser widget.
#include "browser-engine-fixture.hpp"

#include "dialogs/vuk-whats-new.hpp"

#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

class WhatsNewPage : public BrowserEngineTest {};

TEST_F(WhatsNewPage, TheWhatsNewWindowShowsItsPageAndFollowsItsTitle)
{
	const std::string url = ServePage("Release Notes");
	QPointer<VUKWhatsNew> page = new VUKWhatsNew(window.get(), url);
	ASSERT_NE(page->Browser(), nullptr);
	EXPECT_TRUE(page->isVisible());
	EXPECT_EQ(page->size(), QSize(700, 600));
	ASSERT_TRUE(vuk_test::wait_until(
		[&] {
			QCoreApplication::processEvents();
			return page->windowTitle() == "Release Notes";
		},
		std::chrono::seconds(120)));
	EXPECT_EQ(server.Requests()[0].target, "/page");

	auto *close = page->findChild<QPushButton *>();
	ASSERT_NE(close, nullptr);
	EXPECT_EQ(close->text(), "Close");
	close->click();
	EXPECT_EQ(page->Browser(), nullptr);
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return page.isNull();
	}));
}
