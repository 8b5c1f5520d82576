// The local listener that receives the browser's redirect at the end of an OAuth login and picks
// the authorisation code out of it, once the state it carries is the one the login sent.
#pragma once

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

class AuthListener : public QObject {
	Q_OBJECT

      public:
	AuthListener();

	// The port on 127.0.0.1 the redirect goes to; 0 when the listener could not start.
	quint16 GetPort() const;
	void SetState(const QString &expected) { state = expected; }

      signals:
	void ok(const QString &code);
	void fail();

      protected slots:
	void NewConnection();

      private:
	void HandleRedirect(QTcpSocket *socket);

	QTcpServer *server;
	QString state;
};

// The code of a redirect request whose state is the expected one; empty otherwise. The log gets
// the request without the code's value, and the outcome of the state check.
QString AuthCodeFromRedirect(const QString &request, const QString &expectedState);
