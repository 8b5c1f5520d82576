// The redirect listener: one reply page per connection, then ok with the code or fail.
#include "main-window/auth/auth-listener.hpp"

#include "app/startup-tables.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A value runs to the next "&" or to the blank that ends the request target, so the rest of the
// request line never becomes part of it.
const QRegularExpression state_parameter(R"((&|\?)state=(?<state>[^&\s]+))");
// The leading "&" or "?" keeps a longer parameter name that merely ends in "code" from matching.
const QRegularExpression code_parameter(R"((&|\?)code=(?<code>[^&\s]+))");
const QRegularExpression code_value(R"(((&|\?)code=)[^&\s]+)");

} // namespace

AuthListener::AuthListener() : server(new QTcpServer(this))
{
	connect(server, &QTcpServer::newConnection, this, &AuthListener::NewConnection);
	// Port 0 lets the system choose a free one, which GetPort then reports. Listening on the
	// loopback address keeps other machines out.
	if (server->listen(QHostAddress::LocalHost, 0)) {
		blog(LOG_DEBUG, "Server started at port %d", int(server->serverPort()));
	} else {
		blog(LOG_DEBUG, "Server could not start");
		emit fail();
	}
}

quint16 AuthListener::GetPort() const
{
	// 0 tells the caller that there is no listener.
	return server->isListening() ? server->serverPort() : 0;
}

void AuthListener::NewConnection()
{
	QTcpSocket *socket = server->nextPendingConnection();
	if (!socket) {
		emit fail();
		return;
	}
	// The socket frees itself once the connection ends, so nothing here has to keep track of it.
	connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
	connect(socket, &QTcpSocket::readyRead, this, [this, socket] { HandleRedirect(socket); });
}

QString AuthCodeFromRedirect(const QString &request, const QString &expectedState)
{
	QString logged = request;
	// Group 1 holds the separator and "code=", so the log shows that a code came but not its
	// value. The request itself stays whole for the matching below.
	logged.replace(code_value, "\\1");
	blog(LOG_DEBUG, "redirect: %s", logged.toUtf8().constData());

	const QRegularExpressionMatch stateMatch = state_parameter.match(request);
	if (!stateMatch.hasMatch()) {
		blog(LOG_DEBUG, "no 'state' in server redirect");
		return {};
	}
	// The state is compared before the code is looked at, so a redirect that does not belong to
	// this sign-in yields no code.
	if (stateMatch.captured("state") != expectedState) {
		blog(LOG_WARNING, "state mismatch while handling redirect");
		return {};
	}
	const QRegularExpressionMatch codeMatch = code_parameter.match(request);
	if (!codeMatch.hasMatch())
		blog(LOG_DEBUG, "no 'code' in server redirect");
	// Without a match this is an empty string, which HandleRedirect treats as failure.
	return codeMatch.captured("code");
}

void AuthListener::HandleRedirect(QTcpSocket *socket)
{
	QByteArray request;
	while (socket->bytesAvailable() > 0)
		request += socket->readAll();
	// The head goes out whatever the outcome; only the text in the body depends on the code.
	socket->write(authRedirectReplyHead);

	const QString code = AuthCodeFromRedirect(QString::fromLatin1(request), state);
	const QString text = LocaleString(code.isEmpty() ? "YouTube.Auth.NoCode" : "YouTube.Auth.Ok");
	socket->write(QString(authRedirectReplyBody).arg(text).toUtf8());

	if (code.isEmpty())
		emit fail();
	else
		emit ok(code);
	// Pushes out the queued reply before the close, which leads to the disconnect that deletes the
	// socket.
	socket->flush();
	socket->close();
}
