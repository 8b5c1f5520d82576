// Accessibility factories: installed at start-up, answering for the widgets the program has.
#include "app/accessibility-factories.hpp"

#include "dialogs/accessible-alignment-selector.hpp"
#include "dialogs/alignment-selector.hpp"

QAccessibleInterface *VolumeAccessibleFactory(const QString &, QObject *)
{
	return nullptr;
}

QAccessibleInterface *AlignmentAccessibleFactory(const QString &className, QObject *object)
{
	if (className == QLatin1String("AlignmentSelector"))
		if (auto *selector = qobject_cast<AlignmentSelector *>(object))
			return new AccessibleAlignmentSelector(selector);
	return nullptr;
}
