// The real tembra-ide, killed: typing goes in through the program's own input seam
// (--commands-from), then the process gets SIGKILL at a random moment, or an add-in
// command crashes it; the next start offers the work back and it is saved from there.
// At most the last two seconds of typing may be lost, nothing else.
//
// TEMBRA_KILL_TRIALS sets how many kills to run (3 by default), TEMBRA_KILL_SEED the
// random moments (printed, so that a failure can be run again).
#include "tests/host/app/AppTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

const std::string Unit = "unit A;\n";

// One tembra-ide process and its two output streams, read line by line.
class IdeProcess {
public:
    IdeProcess(const testing_support::TempDir& files, const testing_support::TempDir& state, QStringList args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(state.Path()));
        FProcess.setProcessEnvironment(env);
        FProcess.setWorkingDirectory(QString::fromStdString(files.Path()));
        FProcess.setChildProcessModifier([] {
            const rlimit none{0, 0}; // a crash test leaves no core file
            ::setrlimit(RLIMIT_CORE, &none);
        });
        args << QStringLiteral("--no-default-expert") << QString::fromStdString(files.File("A.pas"));
        FProcess.start(QString::fromStdString(testing_support::BinDir() + "/tembra-ide"), args);
    }
    ~IdeProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    void Send(const std::string& line) { FProcess.write(QByteArray::fromStdString(line + "\n")); }

    // The next line of standard output (or of standard error) that starts with prefix;
    // empty when none comes in time or the process ends.
    std::string WaitFor(const std::string& prefix, bool fromError = false, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        std::string& buffer = fromError ? FErr : FOut;
        for (;;) {
            for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                Seen += line + "\n";
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            if (clock.elapsed() > timeoutMs || FProcess.state() == QProcess::NotRunning)
                return std::string();
            FProcess.waitForReadyRead(50);
            FOut += FProcess.readAllStandardOutput().toStdString();
            FErr += FProcess.readAllStandardError().toStdString();
        }
    }
    bool Ended(int timeoutMs = 20000) { return FProcess.waitForFinished(timeoutMs); }
    void Kill() { ::kill(static_cast<pid_t>(FProcess.processId()), SIGKILL); }
    QProcess& Process() { return FProcess; }

    std::string Seen; // every line read so far, for failure messages

private:
    QProcess FProcess;
    std::string FOut, FErr;
};

struct TrialResult {
    int Typed = 0;
    int Restored = 0;
    qint64 OldestLostMs = 0; // age at the kill of the oldest keystroke that was lost
};

enum class Ending { Kill, AddInCrash };

class KillTest : public ::testing::Test {
protected:
    // Types for killAfterMs, ends the IDE that way, and brings the work back in a new one.
    TrialResult Trial(Ending ending, int killAfterMs, bool checkOthers)
    {
        testing_support::TempDir files, state;
        testing_support::WriteFile(files.File("A.pas"), Unit);
        TrialResult result;
        QStringList args {QStringLiteral("--commands-from"), QStringLiteral("-")};
        if (ending == Ending::AddInCrash)
            args << QStringLiteral("--expert") << QStringLiteral(APP_FIXTURE_DIR "/libapp_fixture_crash.so");
        IdeProcess ide(files, state, args);
        EXPECT_EQ(ide.WaitFor("ready"), "ready") << ide.Seen;

        // Each key's acknowledgement time; the keys go in before the unit's text.
        std::string typed;
        std::vector<qint64> typedAt;
        QElapsedTimer clock;
        clock.start();
        bool othersChecked = !checkOthers;
        while (clock.elapsed() < killAfterMs || !othersChecked) {
            const char c = static_cast<char>('a' + typed.size() % 26);
            ide.Send(std::string("type ") + c);
            if (ide.WaitFor("ok ").empty()) {
                ADD_FAILURE() << "no answer to a key: " << ide.Seen;
                return result;
            }
            typed += c;
            typedAt.push_back(clock.elapsed());
            if (!othersChecked && clock.elapsed() > 3 * app::MainWindow::RecoveryDelayMs) {
                // Another IDE that opens the unit meanwhile leaves the live one's copy alone.
                IdeProcess other(files, state, {QStringLiteral("--commands-from"), QStringLiteral("-")});
                EXPECT_EQ(other.WaitFor("ready"), "ready") << other.Seen;
                EXPECT_EQ(other.Seen.find("ask "), std::string::npos) << other.Seen;
                other.Send("menu FileExitItem");
                EXPECT_TRUE(other.Ended());
                othersChecked = true;
            }
            QThread::msleep(15);
        }
        const qint64 killedAt = clock.elapsed();
        if (ending == Ending::Kill)
            ide.Kill();
        else
            ide.Send("menu CrashItem");
        EXPECT_TRUE(ide.Ended());
        EXPECT_EQ(ide.Process().exitStatus(), QProcess::CrashExit);
        result.Typed = static_cast<int>(typed.size());

        if (checkOthers) {
            // Started unattended, the IDE asks no one and keeps the copy for later.
            IdeProcess unattended(files, state, {QStringLiteral("--unattended")});
            const std::string asked = unattended.WaitFor("Unsaved changes to " + files.File("A.pas"), true);
            EXPECT_FALSE(asked.empty()) << unattended.Seen;
            EXPECT_FALSE(unattended.WaitFor("(unattended: kept for later)", true).empty()) << unattended.Seen;
        }

        // Killed before the first copy was due, there is nothing to offer.
        const std::string dir = state.File("tembra/recovery");
        bool kept = false;
        if (fs::is_directory(dir))
            for (const auto& e : fs::directory_iterator(dir))
                kept = kept || e.path().extension() == ".rec";
        IdeProcess again(files, state, {QStringLiteral("--commands-from"), QStringLiteral("-")});
        if (kept) {
            const std::string offer = again.WaitFor("ask restore: ");
            EXPECT_EQ(offer.rfind("ask restore: Unsaved changes to " + files.File("A.pas") + " were kept from a "
                                  "tembra-ide that ended without saving them (at ", 0), 0u) << again.Seen;
            again.Send("answer restore");
        }
        EXPECT_EQ(again.WaitFor("ready"), "ready") << again.Seen;
        EXPECT_EQ(again.Seen.find("ask ") == std::string::npos, !kept) << again.Seen;
        again.Send("menu FileSaveItem");
        again.Send("menu FileExitItem");
        EXPECT_TRUE(again.Ended()) << again.Seen;
        EXPECT_EQ(again.Process().exitStatus(), QProcess::NormalExit);

        const std::string saved = testing_support::ReadFile(files.File("A.pas"));
        EXPECT_EQ(saved.substr(saved.size() - Unit.size()), Unit) << saved;
        const std::string restored = saved.substr(0, saved.size() - Unit.size());
        result.Restored = static_cast<int>(restored.size());
        EXPECT_EQ(typed.substr(0, restored.size()), restored) << "restored what was never typed";
        if (result.Restored < result.Typed)
            result.OldestLostMs = killedAt - typedAt[std::min(restored.size(), typedAt.size() - 1)];
        EXPECT_LE(result.OldestLostMs, 2000) << "lost more than the last two seconds of typing";
        if (fs::is_directory(dir)) {
            EXPECT_EQ(fs::directory_iterator(dir), fs::directory_iterator()) << "copies, locks or temporary files left";
        }
        return result;
    }
};

TEST_F(KillTest, TypingSurvivesKillNineAndACrashingAddInCommand)
{
    const int trials = std::getenv("TEMBRA_KILL_TRIALS") ? std::atoi(std::getenv("TEMBRA_KILL_TRIALS")) : 3;
    const quint32 seed = std::getenv("TEMBRA_KILL_SEED") ? static_cast<quint32>(std::atoll(std::getenv("TEMBRA_KILL_SEED")))
                                                         : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    std::printf("kill campaign: %d kills and one add-in crash, seed %u\n", trials, seed);
    int typed = 0, restored = 0;
    qint64 worst = 0;
    for (int i = 0; i <= trials && !HasFailure(); ++i) {
        const bool crash = i == trials;
        // From before the first copy is due to well after it, through several copies.
        const int killAfter = crash ? 2500 : static_cast<int>(random.bounded(200, 3500));
        const TrialResult r = Trial(crash ? Ending::AddInCrash : Ending::Kill, killAfter, i == 0);
        std::printf("  %s after %d ms or more: typed %d, restored %d, lost %d (the oldest %lld ms before the end)\n",
            crash ? "add-in crash" : "kill -9", killAfter, r.Typed, r.Restored, r.Typed - r.Restored,
            static_cast<long long>(r.OldestLostMs));
        typed += r.Typed;
        restored += r.Restored;
        worst = std::max(worst, r.OldestLostMs);
    }
    std::printf("kill campaign: %d keys typed, %d restored, nothing older than %lld ms lost\n", typed, restored,
        static_cast<long long>(worst));
}

} // namespace
