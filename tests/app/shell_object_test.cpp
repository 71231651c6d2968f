// Answers reach the page's document that asked, from any thread, and never the object once it is
// gone: replies are given from jobs that may outlive the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <optional>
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

// A page of the program's own, whose shell operations run through `operations`.
struct Page {
    std::unique_ptr<ShellObject> shell;
    std::vector<Signal> answered, answered_at;
    explicit Page(OperationRunner operations = nullptr)
        : shell((qt_app(), std::make_unique<ShellObject>(
                               "main", [] { return true; }, operations, nullptr))) {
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

// The replies of the operations called, held until the test gives them: answers made late on purpose.
std::vector<Reply>& held_replies() {
    static std::vector<Reply> replies;
    return replies;
}
std::optional<ShellAnswer> hold_reply(const ShellCall& call) {
    held_replies().push_back(call.reply);
    return std::nullopt;
}

// A renderer that died with calls in flight: their answers come late, and some of its messages
// reach the shell only after the page has started again. Nothing of that reaches the new document,
// whose own calls under the same ids get their own answers.
TEST(ShellObject, ADocumentThatDiedNeverAnswersTheNextOne) {
    held_replies().clear();
    Page page(hold_reply);
    const QString died = page.shell->document();
    page.shell->call(died, 1, "window.list", "{}");  // in flight when the renderer dies
    page.shell->begin_new_document();
    const QString fresh = page.shell->document();
    ASSERT_NE(fresh, died);
    // Sent before it died, handled after: not run, not answered.
    page.shell->call(died, 2, "window.list", "{}");
    page.shell->invoke(died, 1, "greet", R"({"name":"died"})");
    page.shell->invoke(died, 3, "no_such_command", "{}");
    EXPECT_EQ(held_replies().size(), 1u) << "an operation of the document that died ran";

    page.shell->call(fresh, 1, "window.list", "{}");
    page.shell->invoke(fresh, 2, "greet", R"({"name":"fresh"})");
    ASSERT_EQ(held_replies().size(), 2u);
    held_replies()[0](true, R"(["late"])");
    held_replies()[1](true, R"(["own"])");
    // Answers arrive in the order given: one of the document that died would come before "own".
    ASSERT_TRUE(events_until([&] { return page.answered.size() >= 2; }));
    EXPECT_EQ(page.answered,
              (std::vector<Signal>{{2, true, R"("Hello, fresh! Fennick is listening.")"}, {1, true, R"(["own"])"}}));
    EXPECT_TRUE(page.answered_at.empty());
}

}  // namespace
}  // namespace fennick::app
