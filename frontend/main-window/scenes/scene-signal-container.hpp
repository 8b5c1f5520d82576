// What a scene list entry keeps beside its scene: the scene and its signal connections, shared by
// the copies Qt makes of the entry's data, so dropping the entry cuts them.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QMetaType>

#include <memory>
#include <vector>

template <typename T> struct SignalContainer {
	T ref;
	std::vector<std::shared_ptr<VUKSignal>> handlers;
};

Q_DECLARE_METATYPE(SignalContainer<VUKScene>)
