#include "pulse_server.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumavoce {

namespace {

using namespace std::chrono_literals;

class PulseServer {
public:
    PulseServer()
    {
        char pattern[] = "/tmp/lumavoce-pulse-XXXXXX";
        if (!mkdtemp(pattern)) {
            m_status.error = QStringLiteral("no temporary folder for the sound server");
            return;
        }
        m_root = pattern;
        const std::string runtime = m_root + "/run";
        const std::string home = m_root + "/home";
        ::mkdir(runtime.c_str(), 0700);
        ::mkdir(home.c_str(), 0700);
        const std::string log = m_root + "/server.log";

        const std::string pathVariable =
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        std::vector<std::string> environment{pathVariable, "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime};
        std::vector<std::string> arguments{"pulseaudio",
                                           "-n",
                                           "--daemonize=no",
                                           "--exit-idle-time=-1",
                                           "--use-pid-file=no",
                                           "--disable-shm=yes",
                                           "--log-target=stderr",
                                           "-L",
                                           "module-native-protocol-unix auth-anonymous=1",
                                           "-L",
                                           "module-null-sink sink_name=lumavoce_null rate=48000 channels=2"};
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // The server ends with this program, even when it crashes: the kernel sends it SIGTERM
        // once the thread that started it is gone. Stopping it earlier from here would race the
        // sound client's own teardown at exit.
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            const int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (devNull >= 0)
                ::dup2(devNull, 1);
            if (logFile >= 0)
                ::dup2(logFile, 2);
            ::execvpe("pulseaudio", argv.data(), envp.data());
            ::_exit(127);
        }
        if (m_pid < 0) {
            m_status.error =
                QStringLiteral("pulseaudio could not be run: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }

        const std::string socket = runtime + "/pulse/native";
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status.error = QStringLiteral("pulseaudio exited: %1").arg(readLog(log));
                return;
            }
            if (std::filesystem::exists(socket)) {
                // The socket appears before the modules after it are loaded; give them a moment.
                std::this_thread::sleep_for(200ms);
                ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
                m_status.running = true;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        m_status.error = QStringLiteral("pulseaudio did not open its socket: %1").arg(readLog(log));
    }

    ~PulseServer()
    {
        if (!m_root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }

    const PulseServerStatus& status() const { return m_status; }

private:
    static QString readLog(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("(no log)");
        return QString::fromLocal8Bit(file.readAll()).trimmed();
    }

    std::string m_root;
    pid_t m_pid = -1;
    PulseServerStatus m_status;
};

} // namespace

const PulseServerStatus& ensureTestPulseServer()
{
    static PulseServer server;
    return server.status();
}

} // namespace lumavoce
