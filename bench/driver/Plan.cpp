// The benchmark's commands, figures, floors and targets. The targets are
// those the project set for the commands; a figure to keep where it is says
// what it was and is not judged, unless it is a ratio to its floor.
#include "bench/driver/Plan.h"

namespace bench {

namespace {

// Given to both start-up commands; the others keep the default of one sample per run.
constexpr int kStartupSamples = 10;

std::string str(long long n)
{
    return std::to_string(n);
}

// Reading `pages` pages of the log in the given order. The lambda copies the tools and arguments,
// because it is called after plan() has returned; the paths and the entry count come from the
// Place it is given then. `wallClock` stays false, so the time is the one the process prints.
Floor rows(const Tools &t, const std::string &name, const std::string &order, int pages)
{
    return {name, [=](const Place &p) {
                Invocation i;
                i.argv = {t.floor, "page", p.log(), order, str(pages), str(p.entries)};
                return i;
            }};
}

// Gets the entry count as an argument, since the middle of the log depends on its size.
Floor offsetRows(const Tools &t)
{
    return {"OFFSET n/2, 40 rows", [=](const Place &p) {
                Invocation i;
                i.argv = {t.floor, "offset", p.log(), str(p.entries)};
                return i;
            }};
}

Floor scan(const Tools &t)
{
    return {"one-pass C scan", [=](const Place &p) {
                Invocation i;
                i.argv = {t.floor, "scan", p.log()};
                return i;
            }};
}

// The sqlite3 tool's .backup of `from` into a new file.
Floor dotBackup(const Tools &t, std::string (Place::*from)() const)
{
    // `from` is a member function of Place, so one floor serves both ways: Place::log for Back up,
    // Place::backup for Restore.
    return {"sqlite3 .backup", [=](const Place &p) {
                Invocation i;
                // These words go to sqlite3 as argv, so the single quotes are for its own command
                // parser. -readonly keeps the cached source unchanged.
                i.argv = {t.sqlite3, "-readonly", (p.*from)(), ".backup '" + p.out("floor.sqlite") + "'"};
                // The sqlite3 tool prints no time of its own here, so the process is timed from
                // outside.
                i.wallClock = true;
                return i;
            }};
}

// One form for three ways to copy the log: `op` is "copy", "backup" or "vacuum". They share a
// target name, which works because the sample's folder is emptied before each sample.
Floor copyOf(const Tools &t, const std::string &name, const std::string &op)
{
    return {name, [=](const Place &p) {
                Invocation i;
                i.argv = {t.floor, op, p.log(), p.out("floor.sqlite")};
                return i;
            }};
}

// Into a fresh copy of the 10-entry log, as the import adds to it.
Floor insertSelect(const Tools &t, bool fromCsv, bool indexesAfter)
{
    // `fromCsv` picks the source: the table already loaded from the CSV, or the backup's entries.
    // Parsing the CSV is therefore not part of this floor; csvIntoTable has that cost.
    // `indexesAfter` picks the operation and the name shown.
    return {indexesAfter ? "INSERT…SELECT, indexes after" : "indexed INSERT…SELECT", [=](const Place &p) {
                Invocation i;
                i.copyFrom = p.smallLog;
                // Set before argv, which reads it as the database to write to.
                i.copyTo = p.out("floor-log.sqlite");
                i.argv = {t.floor, indexesAfter ? "insert-select-late" : "insert-select", i.copyTo,
                          fromCsv ? p.csvTable() : p.backup(), fromCsv ? "csv" : "entries"};
                return i;
            }};
}

// The cost of parsing the CSV and storing its rows with no index to keep up. The database is a new
// file in the sample's folder.
Floor csvIntoTable(const Tools &t)
{
    return {"CSV into a plain table", [=](const Place &p) {
                Invocation i;
                i.argv = {t.sqlite3, p.out("plain.sqlite"), ".import --csv '" + p.csv() + "' t"};
                i.wallClock = true;
                return i;
            }};
}

Floor sqliteCsv(const Tools &t)
{
    return {"sqlite3 -csv", [=](const Place &p) {
                Invocation i;
                // Sorting by id after the date gives entries of the same moment a fixed order.
                i.argv = {t.sqlite3, "-readonly", "-csv", "-header", p.log(),
                          "SELECT tested_at, ph, temp, calcium, alkalinity, comment FROM entries ORDER BY tested_at, id"};
                // The rows go to a real file, as the export's do; the default /dev/null would
                // leave the writing out of the floor.
                i.stdoutPath = p.out("floor.csv");
                i.wallClock = true;
                return i;
            }};
}

// One write of the log's own kind on a fresh copy.
Floor oneWrite(const Tools &t, const std::string &name, const std::string &op, bool withoutCounter = false)
{
    // The write goes to a copy, so the cached log stays as it was for later samples.
    // `withoutCounter` starts from the log that lacks the counter table, to match the upgrade
    // command.
    return {name, [=](const Place &p) {
                Invocation i;
                i.copyFrom = withoutCounter ? p.withoutCounter() : p.log();
                i.copyTo = p.out("floor-log.sqlite");
                i.argv = {t.floor, op, i.copyTo};
                // Only the update needs to know which entry to change; the other operations take
                // the log alone.
                if (op == "update")
                    i.argv.push_back(str(p.entries));   // the newest entry, the list's first row
                return i;
            }};
}

// Needs nothing from the Place, as no log is opened. `startup` has the probe time the window, as
// it does for the program it is compared with.
Floor bareWindow(const Tools &t)
{
    return {"bare Qt window", [=](const Place &) {
                Invocation i;
                i.argv = {t.bare};
                i.startup = true;
                return i;
            }};
}

// Holds at every size (0) and sets no limit, so it only puts a text beside the figure: keep("22
// ms") reads "keep (was 22 ms)".
Target keep(const std::string &was)
{
    return {"keep (was " + was + ")", 0};
}

// Sets the limit in milliseconds and leaves the others at 0. `at` is the log size it holds at, 0
// for every size.
Target atMost(double ms, const std::string &text, long long at = 1000000)
{
    Target t{text, at};
    t.maxMs = ms;
    return t;
}

// The limit is a multiple of the floor the figure names, so that figure needs a floor index other
// than -1. At 1.15, a floor of 200 ms allows 230 ms.
Target ratio(double times, const std::string &text, long long at = 1000000)
{
    Target t{text, at};
    t.maxRatio = times;
    return t;
}

// Returns a function, not a path, because the sample's folder is known only when the sample runs.
std::function<std::string(const Place &)> out(const std::string &name)
{
    return [name](const Place &p) { return p.out(name); };
}

} // namespace

// Builds the commands in a fixed order. A figure's number is an index into its own command's
// floors, so adding or moving a floor there means checking the figures too. An empty file function
// means that the probe gets no file.
std::vector<Command> plan(const Tools &t, bool withX)
{
    std::vector<Command> all;
    // These two are shared: `newest` by view, follow and preview, `oldest` by ctrlend and dragend.
    const Floor newest = rows(t, "40 rows, newest first", "newest", 1);
    const Floor oldest = rows(t, "40 rows, oldest end", "oldest", 1);

    // The target holds at 0, every size, because a start-up sample has no log and so no size to
    // match.
    all.push_back({"startup", "startup", LogUse::None, {}, 0, 0,
                   {{"startup", "Start-up: spawn to idle after 1st paint", 0, {ratio(1.15, "keep: <= 1.15x (was 1.09x)", 0)}}},
                   {bareWindow(t)}, false, kStartupSamples});
    // The same script, floor and limit as above, under its own key and with `onX` set.
    if (withX)
        all.push_back({"startup-x", "startup", LogUse::None, {}, 0, 0,
                       {{"startup", "Start-up on an X server (Xvfb)", 0, {ratio(1.15, "keep: <= 1.15x (was 1.09x)", 0)}}},
                       {bareWindow(t)}, true, kStartupSamples});

    all.push_back({"view", "view", LogUse::Cached, {}, 0, 0,
                   {{"ms", "View Log: first screen painted", 0, {keep("22 ms")}}}, {newest}});
    all.push_back({"sort", "sort", LogUse::Cached, {}, 0, 0,
                   {{"ms", "Sort by Comments: sorted rows painted", 0, {keep("7 ms")}}},
                   {rows(t, "40 rows, comment order", "comment", 1)}});
    // Twenty pages of 40 rows are 800 rows. At the least size given here, 10,000, the middle still
    // has about 5,000 rows after it, so the paging does not run into the end.
    all.push_back({"pagedown", "pagedown", LogUse::Cached, {}, 0, 10000,
                   {{"ms", "20 x Page Down from the middle (comments)", 0, {keep("flat")}}},
                   {rows(t, "20 x 40 rows on, comment order", "comment-middle", 20)}});
    all.push_back({"ctrlend", "ctrlend", LogUse::Cached, {}, 0, 0,
                   {{"ms", "Ctrl+End: last entry painted current", 0, {keep("5 ms")}}}, {oldest}});
    all.push_back({"dragend", "dragend", LogUse::Cached, {}, 0, 10000,
                   {{"ms", "Scroll bar dragged to the end: painted", 0, {keep("flat")}}}, {oldest}});
    // Judged by time alone; the OFFSET floor shows what reaching the middle by counting rows
    // costs.
    all.push_back({"dragmid", "dragmid", LogUse::Cached, {}, 0, 10000,
                   {{"ms", "Scroll bar dragged to the middle: painted", 0, {atMost(100, "<= 100 ms")}}},
                   {offsetRows(t)}});

    // One run gives four figures. The clicks that open the box have no floor (-1), while both adds
    // are set against one synced INSERT.
    all.push_back({"append", "append", LogUse::Copy, {}, 0, 0,
                   {{"click_first", "Append: click to comment box (1st command)", -1, {}},
                    {"add_first", "Append: OK to its box (1st entry)", 0, {}},
                    {"click_open", "Append: click to comment box, log open", -1, {keep("3-7 ms")}},
                    {"add_open", "Append once open: OK to its box", 0, {keep("3-7 ms")}}},
                   {oneWrite(t, "1 INSERT, synced", "insert")}});
    // The append script on a log without the counter table. Here the first click does have a
    // floor: counting the entries and storing the count, on the same kind of log.
    all.push_back({"upgrade", "append", LogUse::WithoutCounter, {}, 0, 0,
                   {{"click_first", "Upgrade, no counter table: Append click", 0, {}}},
                   {oneWrite(t, "count(*) stored, synced", "upgrade", true)}});
    // The edit and its undo each change one row, so they share the UPDATE floor; opening the
    // dialog has none.
    all.push_back({"edit", "edit", LogUse::Copy, {}, 0, 0,
                   {{"open", "Edit entry: the dialog painted", -1, {}},
                    {"edit", "Edit entry: OK to the row painted", 0, {keep("14 ms")}},
                    {"undo", "Undo: to the row painted as it was", 0, {keep("5 ms")}}},
                   {oneWrite(t, "1 UPDATE, synced", "update")}});
    // Kept in a variable so that `other`, the last field, can be set by name.
    Command follow{"follow", "follow", LogUse::Copy, {}, 0, 0,
                   {{"cpu", "Log window open, idle: CPU ms per second", -1, {}},
                    {"shown", "Another program appends: activated to shown", 0, {}}},
                   {newest}};
    // Called with the path of the sample's log; the floor program's insert then plays the other
    // program that appends.
    follow.other = [t](const std::string &log) { return t.floor + " insert " + log; };
    all.push_back(follow);
    const Floor cp = copyOf(t, "cp + fsync", "copy");
    all.push_back({"clear", "clear", LogUse::Copy, {}, 0, 0,
                   {{"ms", "Clear Log, clicked at once: to its end", 0, {ratio(1.5, "<= 1.5x floor")}}}, {cp}});
    // Differs from clear in `readMs`: the click comes after 2,000 ms with the log open, and the
    // limit is 1x the floor instead of 1.5x.
    all.push_back({"clear-read", "clear", LogUse::Copy, {}, 2000, 0,
                   {{"ms", "Clear Log, clicked after 2 s: to its end", 0, {ratio(1.0, "keep: <= 1x (was 0.70x)")}}},
                   {cp}});
    // The ratio is to floor 0, sqlite3's .backup. The other two are measured for comparison and no
    // figure points to them.
    all.push_back({"backup", "backup", LogUse::Cached, out("backup.sqlite"), 0, 0,
                   {{"ms", "Back up: Save to its box painted", 0, {ratio(1.5, "<= 1.5x .backup")}}},
                   {dotBackup(t, &Place::log), copyOf(t, "sqlite3_backup", "backup"), copyOf(t, "VACUUM INTO", "vacuum")}});
    // The log is replaced, so it is a copy. The floor backs up the backup file, which is the data
    // a restore has to move.
    all.push_back({"restore", "restore", LogUse::Copy, [](const Place &p) { return p.backup(); }, 0, 0,
                   {{"question", "Restore: Open to the question painted", 0, {}},
                    {"restore", "Restore: clicked to its box painted", 0, {ratio(2.0, "<= 2x .backup")}}},
                   {dotBackup(t, &Place::backup)}});

    // One target with two limits: 6,000 ms and 100 MiB of added memory.
    Target importTarget = atMost(6000, "<= 6 s, <= +100 MiB");
    importTarget.maxAddedMiB = 100;
    // The ratio is to loading the CSV into a plain table. The two INSERT…SELECT floors show the
    // other half of the work, with the indexes kept up row by row or built at the end.
    all.push_back({"import-csv", "import", LogUse::SmallCopy, [](const Place &p) { return p.csv(); }, 0, 0,
                   {{"ms", "Import a CSV into a 10-entry log: to box", 0, {importTarget}}},
                   {csvIntoTable(t), insertSelect(t, true, false), insertSelect(t, true, true)}});
    // No CSV is parsed, so floor 0 is the indexed INSERT…SELECT from the backup.
    all.push_back({"import-backup", "import", LogUse::SmallCopy, [](const Place &p) { return p.backup(); }, 0, 0,
                   {{"ms", "Import a backup into a 10-entry log: to box", 0, {atMost(5000, "<= 5 s")}}},
                   {insertSelect(t, false, false), insertSelect(t, false, true)}});
    all.push_back({"csv", "csv", LogUse::Cached, out("export.csv"), 0, 0,
                   {{"ms", "Export to CSV: Save to its box painted", 0, {ratio(1.0, "keep: <= 1x (was 0.67x)")}}},
                   {sqliteCsv(t)}});
    all.push_back({"trends", "trends", LogUse::Cached, {}, 0, 0,
                   {{"ms", "Show trends: every chart painted", 0, {ratio(2.0, "<= 2x the scan")}}}, {scan(t)}});
    // Both figures must stay within 100 ms at every size, so page 1 may not take longer as the log
    // grows.
    all.push_back({"preview", "preview", LogUse::Cached, {}, 0, 0,
                   {{"ms", "Print preview: page 1 painted", 0, {atMost(100, "<= 100 ms at every size", 0)}},
                    {"whole", "Print preview: page 1 whole (its charts)", 0, {atMost(100, "<= 100 ms at every size", 0)}}},
                   {newest}});
    // At 1,000,000 entries there is no time limit; the progress dialog must show and the added
    // memory is held to 100 MiB.
    Target pdfLarge{"progress, <= +100 MiB", 1000000};
    pdfLarge.progress = true;
    pdfLarge.maxAddedMiB = 100;
    // Two targets for one figure, each at its own size: 4 seconds at 100,000 entries, and the one
    // above at 1,000,000. There are no floors, so the index has to be -1.
    all.push_back({"pdf", "pdf", LogUse::Cached, out("report.pdf"), 0, 0,
                   {{"ms", "Save as PDF: Save to its box painted", -1,
                     {atMost(4000, "<= 4 s at 100,000", 100000), pdfLarge}}},
                   {}});
    return all;
}

} // namespace bench
