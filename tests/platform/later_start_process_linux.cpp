// The later starts of the single-instance tests on Linux: QProcess, and this process's Qt loop,
// which serves the session bus's requests, as the holder's.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "later_start_process.hpp"

namespace fennick::platform {

// The child and all standard output read from it so far, kept so that wait_for_output also finds
// text that came in an earlier read.
struct LaterStartProcess::Child {
    QProcess process;
    QByteArray out;
};

unsigned long this_process_id() { return static_cast<unsigned long>(QCoreApplication::applicationPid()); }

// Qt needs argc and argv to stay valid while the application object lives, hence the statics; an
// application object that already exists is kept.
void prepare_holder_process() {
    static int argc = 1;
    static char name[] = "test_platform_single_instance";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The child is later_start beside this test binary; bound_ is the child's own wait plus
// LATER_START_MARGIN and limits every wait below.
LaterStartProcess::LaterStartProcess(const std::string& id, std::chrono::milliseconds wait, bool hold)
    : child_(std::make_unique<Child>()), bound_(wait + LATER_START_MARGIN) {
    prepare_holder_process();
    QStringList args{QString::fromStdString(id), QString::number(wait.count())};
    if (hold) args << QStringLiteral("--hold");
    child_->process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/later_start"), args);
    child_->process.waitForStarted();
}

bool LaterStartProcess::running() const { return child_->process.state() != QProcess::NotRunning; }

LaterStartProcess::~LaterStartProcess() {
    // A child that already ended is left alone; a running one is killed and reaped, so none
    // outlives the test.
    if (child_->process.state() == QProcess::NotRunning) return;
    child_->process.kill();
    child_->process.waitForFinished();
}

// Each round waits up to bound_ for new output and appends it, so text split across two reads is
// still found; false when nothing came within bound_, which also covers a child that ended.
bool LaterStartProcess::wait_for_output(std::string_view text) {
    const QByteArray wanted(text.data(), static_cast<qsizetype>(text.size()));
    while (!child_->out.contains(wanted)) {
        if (!child_->process.waitForReadyRead(static_cast<int>(bound_.count()))) return false;
        child_->out += child_->process.readAllStandardOutput();
    }
    return true;
}

std::optional<int> LaterStartProcess::finish(bool serve) {
    QProcess& p = child_->process;
    if (p.state() != QProcess::NotRunning) {
        if (serve) {
            // This nested loop lets the process serve the child's session-bus requests while it
            // waits, and it quits on the child's end or after bound_. The state is checked again
            // after connecting, because finished would never fire for a child that ended before
            // the connection.
            QEventLoop loop;
            QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(bound_, &loop, &QEventLoop::quit);
            if (p.state() != QProcess::NotRunning) loop.exec();
        } else {
            p.waitForFinished(static_cast<int>(bound_.count()));  // runs no loop: nothing is served
        }
    }
    // Standard error is collected whatever the outcome, so a test can show it even when the result
    // is nullopt.
    err_ += p.readAllStandardError().toStdString();
    // Still running after bound_, or killed or crashed, each gives nullopt; only a normal exit
    // gives its code, e.g. 1 for a later start that became the holder.
    if (p.state() != QProcess::NotRunning) return std::nullopt;
    if (p.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return p.exitCode();
}

}  // namespace fennick::platform
