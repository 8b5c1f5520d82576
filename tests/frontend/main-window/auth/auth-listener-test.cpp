// The login redirect listener over real loopback sockets: the reply page, the state check, the code
// picked out of the redirect, and a log that never shows the code.
#include "main-window/auth/auth-listener.hpp"

#include "../main-window-fixture.hpp"
#include "libvuk/log-capture.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Compared byte for byte, including the bare line feeds between the headers. No length is
// announced, so the closing of the connection marks the end of the reply.
const char reply_head[] = "HTTP/1.0 200 OK\nConnection: close\nContent-Type: text/html; charset=UTF-8\n"
			  "Server: VUK Studio\n\n<html><head><title>VUK Studio</title></head>";

class RedirectListener : public MainWindowTest {
      protected:
	// Sends the request as the browser would and answers with everything the listener sent back.
	QByteArray Redirect(AuthListener &listener, const QByteArray &request)
	{
		// Socket and listener share this thread, so both waits below have to process events; a
		// blocking wait would keep the listener from accepting and answering.
		QTcpSocket socket;
		socket.connectToHost(QHostAddress::LocalHost, listener.GetPort());
		EXPECT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return socket.state() == QAbstractSocket::ConnectedState;
		}));
		socket.write(request);
		QByteArray reply;
		EXPECT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			reply += socket.readAll();
			// The disconnect is the sign that the reply is complete. Data is collected on each
			// pass before this check.
			return socket.state() == QAbstractSocket::UnconnectedState;
		}));
		return reply + socket.readAll();
	}
};

// A request and its expected outcome; an empty code means that fail is expected instead of ok.
struct RedirectCase {
	const char *request;
	const char *code;
	// Null when no particular line is looked for.
	const char *logLine;
	// Also sets the expected number of warnings: one for LOG_WARNING, none for another level.
	int logLevel;
};

} // namespace

TEST_F(RedirectListener, TheStateMustMatchBeforeTheCodeIsTaken)
{
	// The parameters may come in either order. The state s3cr2 begins with the right value, so it
	// catches a comparison of prefixes only. Text that is no HTTP request at all is handled like a
	// redirect without a state.
	const RedirectCase cases[] = {
		{"GET /?state=s3cr&code=c0de&scope=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "c0de", nullptr, 0},
		{"GET /?code=c0de&state=s3cr HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "c0de", nullptr, 0},
		{"GET /?state=other&code=c0de HTTP/1.1\r\n\r\n", "", "state mismatch while handling redirect",
		 LOG_WARNING},
		{"GET /?state=s3cr2&code=c0de HTTP/1.1\r\n\r\n", "", "state mismatch while handling redirect",
		 LOG_WARNING},
		{"GET /?code=c0de HTTP/1.1\r\n\r\n", "", "no 'state' in server redirect", LOG_DEBUG},
		{"GET /?state=s3cr HTTP/1.1\r\n\r\n", "", "no 'code' in server redirect", LOG_DEBUG},
		{"nothing useful", "", "no 'state' in server redirect", LOG_DEBUG},
	};
	for (const RedirectCase &c : cases) {
		// A new listener for each case keeps the signal counts at 0 or 1.
		AuthListener listener;
		ASSERT_NE(listener.GetPort(), 0);
		listener.SetState("s3cr");
		QSignalSpy ok(&listener, &AuthListener::ok);
		QSignalSpy fail(&listener, &AuthListener::fail);
		// Capturing starts before the request, so that the lines logged while it is handled are
		// included.
		log_capture log;
		const QByteArray reply = Redirect(listener, c.request);

		ASSERT_TRUE(reply.startsWith(reply_head)) << c.request << "\n" << reply.constData();
		const bool gotCode = *c.code != 0;
		EXPECT_TRUE(reply.contains(gotCode ? "Authorization completed successfully."
						   : "The authorization process was not completed."))
			<< c.request;
		EXPECT_TRUE(reply.endsWith("</p></center>")) << "no closing body or html tags";
		// Fatal on a mismatch, because ok[0] is read below and must exist.
		ASSERT_EQ(ok.size(), gotCode ? 1 : 0) << c.request;
		EXPECT_EQ(fail.size(), gotCode ? 0 : 1) << c.request;
		if (gotCode) {
			EXPECT_EQ(ok[0][0].toString(), c.code) << c.request;
		}
		if (c.logLine) {
			const std::vector<std::string> lines = log.texts(c.logLevel);
			EXPECT_NE(std::find(lines.begin(), lines.end(), c.logLine), lines.end()) << c.request;
		}
		EXPECT_EQ(log.texts(LOG_WARNING).size(), c.logLevel == LOG_WARNING ? 1u : 0u) << c.request;
		// This covers the refused redirects too, several of which carry the code in their request.
		for (const logged_line &line : log.lines)
			EXPECT_EQ(line.text.find("c0de"), std::string::npos) << "logged: " << line.text;
	}
}

TEST_F(RedirectListener, ItListensOnLoopbackAtAPortTheSystemChose)
{
	// Must exist before the listeners, since the line with the port is logged while they are
	// constructed.
	log_capture log;
	AuthListener first;
	AuthListener second;
	EXPECT_NE(first.GetPort(), 0);
	// Both listeners are alive here, so they cannot share one loopback port.
	EXPECT_NE(first.GetPort(), second.GetPort());
	const std::vector<std::string> lines = log.texts(LOG_DEBUG);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Server started at port " + std::to_string(first.GetPort())),
		  lines.end());
}

TEST_F(RedirectListener, OneListenerAnswersSeveralConnections)
{
	AuthListener listener;
	listener.SetState("s3cr");
	QSignalSpy ok(&listener, &AuthListener::ok);
	QSignalSpy fail(&listener, &AuthListener::fail);
	// A refused redirect must neither stop the listener nor use up its state: the next request on
	// the same object succeeds without another SetState.
	Redirect(listener, "GET /?state=wrong&code=x HTTP/1.1\r\n\r\n");
	Redirect(listener, "GET /?state=s3cr&code=y HTTP/1.1\r\n\r\n");
	EXPECT_EQ(fail.size(), 1);
	ASSERT_EQ(ok.size(), 1);
	EXPECT_EQ(ok[0][0].toString(), "y");
}
