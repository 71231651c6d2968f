#pragma once
// Runs a function on the UI thread and waits for it, bounded: a worker must never wait forever
// for a busy or ending UI thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace fennick::platform {

template <class F>
auto on_ui_thread(F f, std::chrono::milliseconds timeout) -> std::optional<decltype(f())> {
    using T = decltype(f());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    if (QThread::currentThread() == app->thread()) return f();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        app, [promise, f = std::move(f)]() mutable { promise->set_value(f()); }, Qt::QueuedConnection);
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}

}  // namespace fennick::platform
