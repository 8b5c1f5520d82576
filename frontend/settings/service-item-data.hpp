// What one entry of the Stream page's service list stands for: the custom server, the show-all
// entry, a named service of the common service type, or a service type of its own.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

enum ServiceItemKind : int32_t {
	Custom = 0,
	ShowAll = 1,
	CommonService = 2,
	ServiceType = 3,
};

struct ServiceItemData {
	int32_t kind = Custom;
	QString id;
	QString name;
};

Q_DECLARE_METATYPE(ServiceItemData)

// An entry without such a record reads as the custom server with empty texts.
inline ServiceItemData ServiceItemOf(const QVariant &value)
{
	return value.metaType() == QMetaType::fromType<ServiceItemData>() ? value.value<ServiceItemData>()
									  : ServiceItemData{};
}
