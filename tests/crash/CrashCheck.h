// The checker: what must hold in every crash state of a command, checked by
// Tidewell itself opening the log as the next run would, and by SQLite.
//  - Tidewell opens the log, or sets a damaged file aside with its notice,
//    and the next write works (never a log it cannot use);
//  - the log holds exactly the entries of before the command or of after
//    it, and after it once the command was confirmed: no confirmed entry is
//    missing or changed, none is half there;
//  - integrity_check is ok and the entry counter (entries_count) is right;
//  - a copy Tidewell said it kept (a safety copy, a backup) is whole where
//    it is named, or absent while the log is as it was before the command;
//    a backup over an older one is the older one or the new one, whole;
//  - the next command leaves no working file in the folders it works in.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tw::crash {

// An entry as the log stores it: id, tested_at, the four readings, comment.
using Row = QStringList;
using Rows = QList<Row>;

// The rows of a log read by SQLite alone (read-only), in id order; nullopt
// with `error` set when the file cannot be read as a log.
std::optional<Rows> readRows(const QString &path, QString *error = nullptr);
QJsonArray toJson(const Rows &rows);
Rows rowsFromJson(const QJsonArray &array);

// What a recorded command promised, written by the recorder at its end.
struct Expectation {
    QString log;              // relative to the root, as every path here
    Rows before, after;
    struct Copy {
        QString path;
        Rows entries;
        bool target = false;          // a backup the user named (else a safety copy)
        std::optional<Rows> old;      // what a backup replaced
    };
    QList<Copy> copies;
    QStringList workFolders;  // where the next command must leave no working file
    QString nextBackup;       // a backup the next command makes, if any

    QJsonObject toJson() const;
    static Expectation fromJson(const QJsonObject &o);
};

// The faults of one state written under `root`; empty when it passed.
// `confirmed`: the cut came after the command was confirmed. `setAside`
// tells whether Tidewell set the log aside.
QStringList checkState(const QString &root, const Expectation &e, bool confirmed,
                       bool *setAside = nullptr);

} // namespace tw::crash
