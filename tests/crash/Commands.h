// The commands whose file-system calls are recorded, each run in a process
// of its own with the recorder preloaded: the set-up (a log of a dozen
// entries, an older backup, a CSV file) is made before recording starts,
// then the command runs as Tidewell runs it, the mark "confirmed" is
// recorded the moment it reports success, and the program's end (the log
// closed, its write-ahead log folded in) is recorded after it. What the
// command promised is written beside the trace (Expectation, CrashCheck.h).
// The log is <root>/data/tidewell-log.sqlite, or under <root>/home for the
// commands made through the windows; the user's other folder is
// <root>/elsewhere.
#pragma once

#include "CrashCheck.h"

#include "log/LogTypes.h"

#include <QString>
#include <QStringList>

namespace tw::crash {

struct CommandInfo {
    const char *name;
    const char *what;
    bool windows = false;   // through the real windows (needs a QApplication)
};

const QList<CommandInfo> &commands();
const CommandInfo *findCommand(const QString &name);

// The recorder's own calls, found in the preloaded library.
class Recording {
public:
    Recording(QString root, QString trace);
    bool available() const { return m_begin != nullptr; }
    void begin();
    void mark(const char *text);
    void end();

private:
    QString m_root, m_trace;
    void (*m_begin)(const char *, const char *) = nullptr;
    void (*m_mark)(const char *) = nullptr;
    void (*m_end)() = nullptr;
};

// The set-up both kinds of command share. Entry `i` of a made-up season;
// a log of entries `first`.. at `path` (its folder made); a backup of such a
// log at `target`; a Tidewell CSV file of `entries`; the rows of a log read
// from a copy outside the recorded root (even a read-only open makes a
// log's -wal and -shm, which the command should find as the last run left
// them).
LogEntry seasonEntry(int i);
QList<LogEntry> seasonEntries(int first, int count);
bool seedLog(const QString &path, int first, int count);
bool makeBackup(const QString &target, int first, int count);
bool writeCsv(const QString &path, const QList<LogEntry> &entries);
Rows rowsAside(const QString &path);

// Runs one command under `root` (an empty folder), recording it; writes the
// expectation to `expectFile`. Returns 0 when it ran as it should.
int recordCommand(const QString &name, const QString &root, Recording &rec, const QString &expectFile);

// The same for the commands made through the windows (WindowCommands.cpp).
int recordWindowCommand(const QString &name, const QString &root, Recording &rec,
                        const QString &expectFile);

} // namespace tw::crash
