/*
 * Feeds Qt's native events to one replaceable function through a single filter installed on first
 * use.
 */
#include "platform/portable/native_events.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace fennick::platform {

namespace {

class FunctionFilter : public QAbstractNativeEventFilter {
public:
    NativeEventFilter filter;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        return filter && filter(type, message);
    }
};

}  // namespace

void filter_native_events(NativeEventFilter filter) {
    // Created once and never removed; later calls swap only its function, and an empty one lets
    // every event pass.
    static FunctionFilter* installed = nullptr;
    if (!installed) {
        installed = new FunctionFilter;
        QCoreApplication::instance()->installNativeEventFilter(installed);
    }
    installed->filter = std::move(filter);
}

}  // namespace fennick::platform
