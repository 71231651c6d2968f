// Answers reach the page's document that asked, from any thread, and never the object once it is
// gone: replies are given from jobs that may outlive the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "app/held_answers.hpp"
#include "app/shell_object.hpp"

namespace fennick::app {
namespace {

QCoreApplication& qt_app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds (false after 10 s).
bool events_until(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

using Signal = std::tuple<int, bool, QString>;

struct Page {
    std::unique_ptr<ShellObject> shell;
    std::vector<Signal> answered, answered_at;
    Page() : shell((qt_app(), std::make_unique<ShellObject>("main", nullptr, nullptr, nullptr))) {
        QObject::connect(shell.get(), &ShellObject::answered,
                         [this](int id, bool ok, const QString& json) { answered.emplace_back(id, ok, json); });
        QObject::connect(shell.get(), &ShellObject::answeredAt,
                         [this](int id, bool ok, const QString& url) { answered_at.emplace_back(id, ok, url); });
    }
};

// The next document numbers its calls from 1 again: the old document's answer under the same id is
// dropped, given before or after the new document's and whatever its size, and nothing of it is held.
TEST(ShellObject, AnswersReachOnlyTheDocumentThatAsked) {
    Page page;
    const size_t held_before = held_answers().held_bytes();
    auto old_small = page.shell->reply_for(1);
    auto old_large = page.shell->reply_for(2);
    page.shell->begin_new_document();
    auto fresh = page.shell->reply_for(1);
    old_small(true, "\"old\"");
    old_large(true, '"' + std::string(ANSWER_BY_URL_ABOVE + 10, 'x') + '"');
    fresh(true, "\"new\"");
    ASSERT_TRUE(events_until([&] { return !page.answered.empty(); }));
    EXPECT_EQ(page.answered, (std::vector<Signal>{{1, true, "\"new\""}}));
    EXPECT_TRUE(page.answered_at.empty());
    EXPECT_EQ(held_answers().held_bytes(), held_before);
}

// A long answer is held for its document; the document's going drops it.
TEST(ShellObject, ALongAnswerIsHeldUntilItsDocumentGoes) {
    Page page;
    const size_t held_before = held_answers().held_bytes();
    const std::string body = '"' + std::string(ANSWER_BY_URL_ABOVE + 10, 'y') + '"';
    page.shell->reply_for(3)(true, body);
    ASSERT_TRUE(events_until([&] { return !page.answered_at.empty(); }));
    const auto& [id, ok, url] = page.answered_at.front();
    EXPECT_EQ(id, 3);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(url.startsWith("fennick://localhost/_answers/")) << url.toStdString();
    EXPECT_EQ(held_answers().held_bytes(), held_before + body.size());
    page.shell->begin_new_document();
    EXPECT_EQ(held_answers().held_bytes(), held_before);
}

// Jobs answer from their own threads, also after the window (and its object) is gone: nothing is
// delivered then, and nothing of the gone object is touched.
TEST(ShellObject, RepliesOutliveTheObject) {
    Page page;
    auto late = page.shell->reply_for(4);
    auto in_time = page.shell->reply_for(5);
    std::thread([&] { in_time(true, "null"); }).join();
    ASSERT_TRUE(events_until([&] { return !page.answered.empty(); }));
    EXPECT_EQ(page.answered, (std::vector<Signal>{{5, true, "null"}}));

    const size_t held_before = held_answers().held_bytes();
    page.shell.reset();
    std::thread([&] {
        late(true, "null");
        late(false, '"' + std::string(ANSWER_BY_URL_ABOVE + 10, 'z') + '"');
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.answered.size(), 1u);
    EXPECT_EQ(held_answers().held_bytes(), held_before);
}

}  // namespace
}  // namespace fennick::app
