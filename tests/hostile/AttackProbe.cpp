// A second (third, …) Tidewell for the suites that attack the log from
// several processes at once, each write printed once it is committed:
//   import-undo-loop LOG CSV    imports CSV (streamed, off the thread, as the
//                               window does), undoes it, redoes it, undoes it
//                               again, round after round
//   comment-loop LOG FIRST LAST FROM
//                               edits the comments of entries FIRST..LAST,
//                               numbering its edits from FROM
//   append-loop LOG TAG         appends entries "TAG-n"
#include "log/TestLog.h"

#include "core/CsvImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

const tw::LogKeepGoing kOffThread = [] { return true; };

void said(const char *format, auto... values)
{
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

int failedWith(const tw::LogStatus &st)
{
    std::fprintf(stderr, "%s\n", qPrintable(st.error));
    return 1;
}

int importUndoLoop(const QString &path, const QString &csv)
{
    tw::TestLog log(path);
    for (int round = 0;; ++round) {
        QFile file(csv);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        tw::LogCsvReader rows([&file](char *buffer, std::size_t size) -> std::size_t {
            const qint64 n = file.read(buffer, qint64(size));
            return n > 0 ? std::size_t(n) : 0;
        });
        std::optional<tw::LogImportedSpan> span;
        QObject::connect(&log, &tw::TestLog::entriesImported, [&span](const tw::LogImportedSpan &s) { span = s; });
        const auto imported = log.importRows(rows, kOffThread);
        QObject::disconnect(&log, &tw::TestLog::entriesImported, nullptr, nullptr);
        if (!imported.ok())
            return failedWith(imported);
        said("IMPORTED %d %lld", round, static_cast<long long>(imported.value.added));
        if (!span)
            continue;
        auto taken = log.takeBackImport(*span, kOffThread);
        if (!taken.ok())
            return failedWith(taken);
        said("UNDONE %d", round);
        const auto put = log.putBackImport(taken.value, kOffThread);
        if (!put.ok())
            return failedWith(put);
        said("REDONE %d", round);
        taken = log.takeBackImport(put.value, kOffThread);
        if (!taken.ok())
            return failedWith(taken);
        said("UNDONE-AGAIN %d", round);
    }
}

int commentLoop(const QString &path, qint64 first, qint64 last, qint64 from)
{
    tw::TestLog log(path);
    for (qint64 n = from;; ++n) {
        const qint64 id = first + qint64(QRandomGenerator::global()->bounded(quint64(last - first + 1)));
        const auto shown = log.entry(id);
        if (!shown.ok())
            return failedWith(shown);
        const QString comment = QStringLiteral("seed-%1-v%2").arg(id).arg(n);
        const auto changed = log.updateComment(shown.value, comment);
        if (!changed.ok())
            return failedWith(changed);
        said("COMMENT %lld %lld", static_cast<long long>(id), static_cast<long long>(n));
    }
}

int appendLoop(const QString &path, const QString &tag)
{
    tw::TestLog log(path);
    for (qint64 n = 0;; ++n) {
        const QString comment = QStringLiteral("%1-%2").arg(tag).arg(n);
        const auto added = log.append({"7.5", "80", "350", "110"}, comment);
        if (!added.ok())
            return failedWith(added);
        said("APPENDED %s", qPrintable(comment));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("import-undo-loop"))
        return importUndoLoop(args[2], args[3]);
    if (args.size() == 6 && args[1] == QLatin1String("comment-loop"))
        return commentLoop(args[2], args[3].toLongLong(), args[4].toLongLong(), args[5].toLongLong());
    if (args.size() == 4 && args[1] == QLatin1String("append-loop"))
        return appendLoop(args[2], args[3]);
    std::fprintf(stderr, "usage: import-undo-loop LOG CSV | comment-loop LOG FIRST LAST FROM | append-loop LOG TAG\n");
    return 2;
}
