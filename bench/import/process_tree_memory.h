#pragma once

// The resident memory of a process and every process below it, summed: a sampler thread reads
// /proc a few hundred times a second and keeps the largest sum it saw. Page readers and other
// helpers started by the process under test count as much as the process itself. Each process's
// resident memory includes the pages of the libraries it shares with the others; the
// proportional share (PSS) at the largest sum counts every shared page once, as the machine
// spends it. A child caught between its start and its exec still runs in its parent's memory
// (posix_spawn starts it so) and is not counted a second time.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <linux/kcmp.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace lumavoce::bench {

// The process and its descendants (each thread of a process lists the children it started).
inline std::vector<pid_t> processTree(pid_t root)
{
    std::vector<pid_t> tree{root};
    for (size_t next = 0; next < tree.size(); ++next) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(tree[next]);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + u'/' + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& pid : children.readAll().split(' ')) {
                bool parsed = false;
                const long value = pid.trimmed().toLong(&parsed);
                if (parsed && value > 0)
                    tree.push_back(pid_t(value));
            }
        }
    }
    return tree;
}

// Proportional share of one process's resident memory; 0 when it is gone.
inline qint64 proportionalBytes(pid_t pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Resident bytes of one process; 0 when it is gone.
inline qint64 residentBytes(pid_t pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

// Whether the two processes run in one address space (a child that has not yet called exec);
// false when the kernel cannot tell.
inline bool shareMemory(pid_t a, pid_t b)
{
    return ::syscall(SYS_kcmp, a, b, KCMP_VM, 0, 0) == 0;
}

class ProcessTreePeak {
public:
    explicit ProcessTreePeak(pid_t root)
        : m_root(root)
        , m_thread([this] { sample(); })
    {
    }
    ~ProcessTreePeak() { stop(); }

    // Stops sampling; the peak stays readable.
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 peakBytes() const { return m_peak; }
    // The tree's proportional share at the largest sum.
    qint64 proportionalAtPeak() const { return m_proportional; }
    // How many processes the tree held when it was largest.
    int processesAtPeak() const { return m_processes; }

private:
    void sample()
    {
        while (m_running) {
            std::vector<pid_t> tree;
            for (const pid_t pid : processTree(m_root)) {
                if (std::none_of(tree.begin(), tree.end(), [pid](pid_t other) { return shareMemory(other, pid); }))
                    tree.push_back(pid);
            }
            qint64 sum = 0;
            for (const pid_t pid : tree)
                sum += residentBytes(pid);
            if (sum > m_peak) {
                m_peak = sum;
                m_processes = int(tree.size());
                qint64 proportional = 0;
                for (const pid_t pid : tree)
                    proportional += proportionalBytes(pid);
                m_proportional = proportional;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    pid_t m_root;
    std::atomic<bool> m_running{true};
    std::atomic<qint64> m_peak{0};
    std::atomic<qint64> m_proportional{0};
    std::atomic<int> m_processes{0};
    std::thread m_thread;
};

} // namespace lumavoce::bench
