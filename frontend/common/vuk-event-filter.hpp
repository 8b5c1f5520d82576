// An event filter object around a callable; the event is consumed when the callable says so.
#pragma once

#include <QObject>

#include <functional>

class VUKEventFilter : public QObject {
	Q_OBJECT

      public:
	using EventFilterFunc = std::function<bool(QObject *watched, QEvent *event)>;

	explicit VUKEventFilter(EventFilterFunc filter) : filter(std::move(filter)) {}

      protected:
	// Without a callable every event passes: calling an empty one would end the program.
	bool eventFilter(QObject *watched, QEvent *event) override { return filter && filter(watched, event); }

      private:
	EventFilterFunc filter;
};
