// lirvane-cli: the receipt desk's core for scripts and cron jobs.
#include "commands.h"

#include "audit.h"
#include "backup.h"
#include "database.h"
#include "dayclose.h"
#include "datafolder.h"
#include "ini.h"
#include "instancelock.h"
#include "maintenance.h"
#include "messages.h"
#include "money.h"
#include "schema.h"
#include "serversettings.h"
#include "settings.h"
#include "users.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

#include <iostream>
#include <string>

using namespace lirvane;

namespace lirvane::cli {

// Runs lirvane-cli. It reads the leading --data-dir and --user options, looks the command up in a
// table, and prints that command's part of the usage on --help or -h. When the command needs an
// administrator or an account was given, it signs the user in first. Then it runs the command,
// writes the database server's notices to stderr, and closes the database. It also defines the
// helpers that all commands share: single-line error and output writing, opening the database for
// writing or only for reading, and a progress line for terminals. For the printing commands it
// makes a QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM is already set.
int failWith(const QString &message)
{
    QString flat = message;
    // CR and LF become spaces, so every error is exactly one stderr line, whatever the database or
    // a file said.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "lirvane-cli: %s\n", qUtf8Printable(flat));
    return 1;
}

void printLine(const QString &text)
{
    // Written by length: a NUL inside the text must not end the line early.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

bool openDatabase(QString *error)
{
    return Database::instance().openDefault(error);
}

bool openDatabaseForReading(QString *error)
{
    // The read-only open needs an existing folder and file, with at least one of them not
    // writable. Otherwise, including when the database does not exist yet, the normal openDatabase
    // is used.
    const QFileInfo folder(DataFolder::dir());
    const QFileInfo file(DataFolder::databasePath());
    // Reading commands work in a folder the user may only read (a mounted copy, an
    // archive): the database is opened read-only and nothing is created.
    if (folder.isDir() && file.exists() && (!folder.isWritable() || !file.isWritable()))
        return Database::instance().openDefault(error, Database::Access::ReadOnly);
    return openDatabase(error);
}

ProgressFn terminalProgress(const QString &what)
{
#ifdef Q_OS_UNIX
    // Only a terminal on stderr gets progress. On systems other than Unix there is never any.
    const bool terminal = isatty(fileno(stderr));
#else
    const bool terminal = false;
#endif
    // An empty ProgressFn: callers get no progress function at all.
    if (!terminal)
        return {};
    // Every copy of the returned function shares this state through the shared_ptr. since times
    // the last redraw, and ended stops all output once the final line has been printed.
    struct State
    {
        QElapsedTimer since;
        bool ended = false;
    };
    auto state = std::make_shared<State>();
    const QByteArray label = what.toLocal8Bit();
    // The line ends when the work reports its end; what follows it (a check) stays quiet.
    return [state, label](qint64 done, qint64 total) {
        // The end counts only with a known total: done 200 of 200 ends the line, while done 5 with
        // total 0 never does.
        const bool end = total > 0 && done >= total;
        // Between reports, at least 200 ms must pass before the next redraw, but the end is always
        // drawn. After the end, every call is silent.
        if (state->ended || (state->since.isValid() && state->since.elapsed() < 200 && !end))
            return true;
        state->since.start();
        state->ended = end;
        // done * 100 is worked out in 64 bits before the cast. For example, 50 of 200 gives 25,
        // drawn as the label, a space and " 25%" because of the %3d width. The carriage return
        // redraws the same line.
        if (total > 0)
            std::fprintf(stderr, "\r%s %3d%%%s", label.constData(), int(done * 100 / total), end ? "\n" : "");
        else
            std::fprintf(stderr, "\r%s …", label.constData());
        std::fflush(stderr);
        return true;
    };
}

} // namespace lirvane::cli

using namespace lirvane::cli;

namespace {

// This text is printed whole for --help and on usage errors, and usageOf cuts it into per-command
// parts. That cutting relies on its layout: command lines indented two spaces, continuation lines
// three or more, and the FILTER note after the last command.
const char kUsage[] =
    "usage: lirvane-cli [--data-dir DIR] [--user NAME] COMMAND [ARGS]\n"
    "\n"
    "--user NAME: the account to act as. What only an administrator may do (receipt void,\n"
    "unvoid and refund, restore, close-day --confirm, charge add --discount, charge cancel,\n"
    "config set of the receipt numbering (Main ReceiptNO...) or of section SqlServer) needs\n"
    "an administrator's account; the password comes from the environment variable\n"
    "LIRVANE_PASSWORD, or is asked on the terminal. Everything else works without an account.\n"
    "\n"
    "commands:\n"
    "  init                         create the data folder and database if missing\n"
    "  check                        check the database's integrity and schema version\n"
    "  capitals AMOUNT              print AMOUNT in Chinese capitals (negative: capitals -- -5)\n"
    "  config get SECTION KEY       print a setting of Config.ini\n"
    "  config set SECTION KEY VALUE write a setting of Config.ini\n"
    "  backup [--to FOLDER]         back the database up (default: DatabaseBackupPath)\n"
    "  restore FILE                 replace the database with a backup (the data it\n"
    "                               replaces is backed up first, as `backup` does)\n"
    "  receipt add [--renumber]     store the receipt given as JSON on standard input; a given\n"
    "                               ReceiptNO that is taken is refused (--renumber: next free)\n"
    "  receipt show NO              print a stored receipt as JSON\n"
    "  receipt list [FILTER] [--format tsv|json]\n"
    "                               print the receipts, newest number first; in tsv a\n"
    "                               tab, line break, NUL or backslash inside a value is\n"
    "                               written \\t, \\n or \\r, \\0 and \\\\\n"
    "  receipt void NO --reason TEXT   mark a receipt void: it counts in no statistic\n"
    "  receipt unvoid NO --reason TEXT undo a void\n"
    "  receipt refund NO --reason TEXT [--line INDEX[:QUANTITY]]... [--paytype P]\n"
    "                               pay back a receipt, wholly or the given lines (all of a\n"
    "                               line, or QUANTITY of it), as a refund receipt of its own;\n"
    "                               prints the refund's number\n"
    "  export receipts OUT [FILTER] write the receipts to OUT.xlsx, .docx, .html or .csv\n"
    "  print --receipt NO [--template NAME] (--pdf OUT.pdf | --png DIR)\n"
    "                               print a stored receipt through a layout\n"
    "  demo                         fill an empty database with a sample school\n"
    "  catalogue list TABLE [--format tsv|json]\n"
    "  catalogue add TABLE NAME | rename TABLE ID NAME | delete TABLE ID\n"
    "                               the simple lists (tb_School … tb_ProductUnit)\n"
    "  item list [--format tsv|json]\n"
    "  item add --name NAME --price PRICE [--code CODE] [--unit UNIT] [--remark TEXT]\n"
    "  student list [--search TEXT] [--format tsv|json]\n"
    "  student add --StudentName NAME [--StudentNO NO] [--COLUMN VALUE ...]\n"
    "  import students|items|charges FILE\n"
    "                               add the rows of an .xlsx, .ods or .csv file (charges:\n"
    "                               one charge a row, as the register's 导入应收 reads them)\n"
    "  charge add --student NO --item CODE --num Q [--price P] [--discount AMOUNT|PCT% --reason TEXT]\n"
    "        [--remark TEXT] [--due DATE | --instalment DATE:AMOUNT ...]\n"
    "                               what a student owes for an item (a receivable), due at\n"
    "                               once (today or DATE) or in instalments that add up to\n"
    "                               it; prints the charge's ID\n"
    "  charge list [--student NO] [--cancelled] [--format tsv|json]\n"
    "                               the charges and what is still due on each line; a\n"
    "                               receipt line in `receipt add` pays one with \"ChargeLine\": ID\n"
    "  charge cancel ID --reason TEXT  the charge owes nothing more\n"
    "  balance --student NO [--format tsv|json]\n"
    "                               charged, discount, paid, refunded and owed\n"
    "  arrears [--as-of DATE] [--course C] [--class C] [--teacher T] [--format tsv|json]\n"
    "                               the students who owe, oldest due instalment first, with\n"
    "                               the owed amount in ageing bands\n"
    "  stats receipts|sales [--from DATE --to DATE] [--no TEXT] [--paytype P] [--accountant A]\n"
    "        [--recheck R] [--cashier C] [--format tsv|json]\n"
    "                               receipt or sales statistics with their totals\n"
    "  close-day [--date DATE] [--cashier C] [--pdf OUT.pdf] [--format tsv|json] [--confirm]\n"
    "                               the daily close (default today): takings per payment\n"
    "                               method and item, void receipts, reprints, first and last\n"
    "                               number and gaps, refunds per payment method; --confirm\n"
    "                               records the close with the next close number (Z), the\n"
    "                               running total and the operation log's hash\n"
    "  close-month [--month yyyy-MM] [--cashier C] [--pdf OUT.pdf] [--format tsv|json]\n"
    "  close-year [--year yyyy] [--cashier C] [--pdf OUT.pdf] [--format tsv|json]\n"
    "                               the month's or year's confirmed closes added up (the\n"
    "                               newest close of each day), with their Z range\n"
    "  layout check FILE.fr3        list what is wrong with a layout (exit 1 when anything is)\n"
    "  server init                  lay the schema down on the PostgreSQL server named in\n"
    "                               Config.ini (section SqlServer)\n"
    "  server import [--append]     copy every table of the local Data.mdb to the server in\n"
    "                               one transaction; a server holding receipts is refused\n"
    "                               unless --append (then a receipt number it holds is)\n"
    "  server export FILE.mdb       write the server's data to a new database file\n"
    "  audit list [--date DATE] [--user U] [--action A] [--receipt NO] [--format tsv|json]\n"
    "                               print the operation log, oldest first\n"
    "  audit verify [--anchor HASH] check the operation log's hash chain (exit 1 naming the\n"
    "                               first row changed or after one removed); --anchor: the\n"
    "                               log holds the row with that hash (a printed close's) and\n"
    "                               is whole up to it\n"
    "  archive export --from DATE --to DATE FILE.zip\n"
    "                               the period's receipts, refunds, lines, log rows and closes\n"
    "                               as CSV with a manifest of SHA-256 hashes (see README)\n"
    "  archive verify FILE.zip [--previous PREVIOUS.zip]\n"
    "                               check an archive from the file alone (exit 1 naming the\n"
    "                               first problem); --previous: that it follows PREVIOUS.zip\n"
    "\n"
    "FILTER: --today | --month | --from DATE --to DATE (yyyy-MM-dd, both days whole),\n"
    "        and --search TEXT (receipts containing TEXT, as the history page searches)\n";

// The lines of the usage text that describe `command`, with their continuation lines, and
// the FILTER note when they use it; `lirvane-cli COMMAND --help` prints them.
QString usageOf(const QString &command)
{
    const QStringList lines = QString::fromUtf8(kUsage).split(QLatin1Char('\n'));
    QStringList out;
    bool inBlock = false;
    for (const QString &line : lines) {
        // A line with exactly two leading spaces starts a command block, and its first word
        // decides whether the block belongs to the command. A line with three or more spaces
        // continues the current block. Any other line, blank ones included, ends it.
        if (line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   "))) {
            // From the receipt list line this gives receipt, so receipt --help collects every
            // receipt subcommand, not just one.
            const QString name = line.mid(2).section(QLatin1Char(' '), 0, 0);
            inBlock = name == command;
        } else if (!line.startsWith(QLatin1String("   "))) {
            inBlock = false;
        }
        if (inBlock)
            out.append(line);
    }
    // An unknown name gives an empty text, and --help then prints nothing.
    if (out.isEmpty())
        return {};
    QString text = QStringLiteral("usage: lirvane-cli [--data-dir DIR] %1 ...\n\n").arg(command)
                   + out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // section() keeps everything after the first "\nFILTER:", and the prepend restores the label
    // that the split removed.
    if (text.contains(QLatin1String("FILTER")))
        text += QLatin1Char('\n') + QString::fromUtf8(kUsage).section(QStringLiteral("\nFILTER:"), 1).prepend(QStringLiteral("FILTER:"));
    return text;
}

// What only an administrator may do, as the windows allow it.
bool needsAdministrator(const QString &command, const QStringList &args)
{
    // sub is an empty string when there are no arguments, so a bare receipt or charge needs no
    // administrator.
    const QString sub = args.value(0);
    if (command == QLatin1String("receipt"))
        return sub == QLatin1String("void") || sub == QLatin1String("unvoid") || sub == QLatin1String("refund")
            || sub == QLatin1String("delete");
    if (command == QLatin1String("restore"))
        return true;
    if (command == QLatin1String("charge"))
        return sub == QLatin1String("cancel") || (sub == QLatin1String("add") && args.contains(QLatin1String("--discount")));
    if (command == QLatin1String("close-day"))
        return args.contains(QLatin1String("--confirm"));
    // args.size() >= 3 guarantees that args.at(2) exists. For example, config set sqlserver Host X
    // needs an administrator in any letter case, while config get never does.
    if (command == QLatin1String("config") && sub == QLatin1String("set") && args.size() >= 3) {
        const QString section = args.at(1);
        return section.compare(QLatin1String("SqlServer"), Qt::CaseInsensitive) == 0
            || (section.compare(Settings::main(), Qt::CaseInsensitive) == 0
                && args.at(2).startsWith(QLatin1String("ReceiptNO"), Qt::CaseInsensitive));
    }
    return false;
}

// The password of `user`: LIRVANE_PASSWORD when it is set (even empty: admin's first
// password is empty), else typed on the terminal without echo. Nothing when neither can be.
std::optional<QString> askPassword(const QString &user)
{
    if (qEnvironmentVariableIsSet("LIRVANE_PASSWORD"))
        return qEnvironmentVariable("LIRVANE_PASSWORD");
#ifdef Q_OS_UNIX
    // With no terminal on stdin there is nowhere to type, so nothing is returned.
    if (!isatty(fileno(stdin)))
        return std::nullopt;
    std::fprintf(stderr, "password for %s: ", qUtf8Printable(user));
    std::fflush(stderr);
    termios before{};
    // Echo is turned off only when the terminal settings could be read, and those same settings
    // are restored afterwards, even when the read fails.
    const bool quiet = tcgetattr(fileno(stdin), &before) == 0;
    if (quiet) {
        termios silent = before;
        silent.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed before the prompt, so nothing typed ahead is taken
        // as the password.
        tcsetattr(fileno(stdin), TCSAFLUSH, &silent);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (quiet)
        tcsetattr(fileno(stdin), TCSAFLUSH, &before);
    // With echo off, the Enter key showed no line break, so one is written to stderr to end the
    // prompt line.
    std::fputc('\n', stderr);
    if (!read)
        return std::nullopt;
    // The typed bytes are decoded in the local 8-bit encoding, as the terminal sent them.
    return QString::fromLocal8Bit(QByteArray::fromStdString(line));
#else
    Q_UNUSED(user)
    return std::nullopt;
#endif
}

// Logs `user` in for this run (currentUser()), as the login window does; with
// `administrator`, only an administrator's account will do. 0, or the exit status 1 with
// the reason said; nothing is changed either way.
int signIn(const QString &command, const QStringList &args, const QString &user, bool administrator)
{
    // As the login window allows: with no database to check an account against, the
    // server settings can be set, so a desk whose server is gone can be pointed elsewhere.
    const bool serverSettings = command == QLatin1String("config") && args.size() >= 3
        && args.at(1).compare(QLatin1String("SqlServer"), Qt::CaseInsensitive) == 0;
    // For config set SqlServer, the database is probed first. If it cannot be opened, it is closed
    // again, and without --user the setting may be written with no account. With --user, sign-in
    // continues and needs the database like any other.
    if (serverSettings) {
        QString unreachable;
        if (!openDatabaseForReading(&unreachable)) {
            Database::instance().close();
            if (user.isEmpty())
                return 0;
        }
    }
    // Reached only when an administrator is needed or a user is given, so an empty user here
    // always means an administrator's command with no account.
    if (user.isEmpty())
        return failWith(QStringLiteral("%1 needs an administrator's account: give --user NAME (the password in "
                                       "LIRVANE_PASSWORD, or typed on the terminal)")
                            .arg(command));
    // The password is asked before the database is opened, so a missing password is reported
    // without touching the data.
    const auto password = askPassword(user);
    if (!password)
        return failWith(QStringLiteral("no password for %1: set LIRVANE_PASSWORD or run on a terminal").arg(user));
    QString error;
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto account = Users::CheckLogin(user, *password);
    if (!account)
        return failWith(QStringLiteral("cannot log in as %1: wrong user name or password, or the account is "
                                       "disabled")
                            .arg(user));
    // Any account may sign in for a non-administrator command. Only here does its Power have to
    // equal powerAdmin().
    if (administrator && account->Power != powerAdmin())
        return failWith(QStringLiteral("%1 is not an administrator; %2 needs an administrator's account")
                            .arg(account->UserName, command));
    // currentUser() is set only after every check has passed. A refusal leaves it as it was.
    currentUser() = {account->UserName, account->RealName, account->Power};
    return 0;
}

int cmdInit(const QStringList &args)
{
    if (!args.isEmpty())
        return failWith(QStringLiteral("init takes no arguments"));
    QString error;
    // openDatabase creates the data folder and database when missing. The folder's path is the
    // only output.
    if (!openDatabase(&error))
        return failWith(error);
    printLine(DataFolder::dir());
    return 0;
}

int cmdCheck(const QStringList &args)
{
    if (!args.isEmpty())
        return failWith(QStringLiteral("check takes no arguments"));
    QString error;
    // On the server there is no file to check; the closes are checked all the same.
    const bool server = Backup::runsOnServer();
    // Only a local database has a file that can be missing.
    if (!server && !QFileInfo::exists(DataFolder::databasePath()))
        return failWith(QStringLiteral("no database at %1").arg(DataFolder::databasePath()));
    // Opened first: a folder that cannot be written, or a file of length zero, gets its
    // own message instead of being called damaged.
    if (!openDatabaseForReading(&error))
        return failWith(error);
    // The file check runs after a successful open, and only for a local file.
    if (!server && !Backup::checkDatabaseFile(DataFolder::databasePath(), &error))
        return failWith(error);
    // Said here as the desk says it at its start, and logged once.
    DayClose::CloseBehind behind;
    // The read-only flag is passed in. The message below adds "; logged" only when the database
    // was writable.
    if (!DayClose::checkBehind(&behind, &error, Database::instance().isReadOnly()))
        return failWith(error);
    if (behind.behind)
        printLine(QStringLiteral("the data went back behind day close %1 (the database's newest close is %2)%3")
                      .arg(behind.rememberedZ)
                      .arg(behind.databaseZ)
                      .arg(Database::instance().isReadOnly() ? QString() : QStringLiteral("; logged")));
    // The schema version is printed on every successful check, after any note about the closes.
    printLine(QStringLiteral("ok, schema version %1").arg(Schema::storedVersion()));
    return 0;
}

int cmdCapitals(QStringList args)
{
    // main stops reading global options at a bare --, so in capitals -- -5 the -- arrives here.
    // Removing it leaves -5 as the one amount.
    if (!args.isEmpty() && args.first() == QLatin1String("--"))
        args.removeFirst();
    if (args.size() != 1)
        return failWith(QStringLiteral("capitals takes one amount"));
    // parseAmount's result is empty for text that is not an amount, and AmountToCapitals can still
    // refuse a parsed one.
    const auto fen = parseAmount(args.first());
    if (!fen)
        return failWith(QStringLiteral("not an amount: %1").arg(args.first()));
    QString error;
    const auto caps = AmountToCapitals(*fen, &error);
    if (!caps)
        return failWith(error);
    printLine(*caps);
    return 0;
}

int cmdConfig(const QStringList &args)
{
    QString error;
    // The data folder is made sure to exist before Config.ini is read or written.
    if (!DataFolder::ensure(&error))
        return failWith(error);
    if (args.size() == 3 && args.at(0) == QLatin1String("get")) {
        IniFile ini;
        if (!ini.load(DataFolder::configPath()))
            return failWith(ini.errorString());
        if (!ini.contains(args.at(1), args.at(2)))
            return failWith(QStringLiteral("no setting %1/%2").arg(args.at(1), args.at(2)));
        printLine(ini.value(args.at(1), args.at(2)));
        return 0;
    }
    // get needs exactly three arguments and set exactly four. Any other shape gets the usage line
    // at the end.
    if (args.size() == 4 && args.at(0) == QLatin1String("set")) {
        if (!IniCheckReadable({}, &error))
            return failWith(error);
        const QString key = args.at(2);
        const bool numbering = args.at(1).compare(Settings::main(), Qt::CaseInsensitive) == 0
            && key.startsWith(QLatin1String("ReceiptNO"), Qt::CaseInsensitive);
        // The old value is read before the write, so a numbering change can be logged with its
        // before and after values.
        const QString before = IniReadString(args.at(1), key, QString());
        const bool server = args.at(1).compare(Settings::sqlServer(), Qt::CaseInsensitive) == 0;
        // SqlServer values go through storedServerSetting before they are written. Every other
        // section stores the value as typed.
        if (!IniWriteString(args.at(1), key, server ? storedServerSetting(key, args.at(3)) : args.at(3)))
            return failWith(QStringLiteral("cannot write %1").arg(DataFolder::configPath()));
        // The receipt number settings are logged as the numbering window logs them.
        if (numbering && before != args.at(3)) {
            // The change is logged only when the value actually differs, after the setting has
            // been written.
            if (!openDatabase(&error))
                return failWith(error);
            if (!Audit::appendAlone(
                    Audit::recordChange(Audit::Action::numbering(), {}, {{key, before}}, {{key, args.at(3)}}), &error))
                return failWith(error);
        }
        return 0;
    }
    return failWith(QStringLiteral("usage: config get SECTION KEY | config set SECTION KEY VALUE"));
}

int cmdBackup(const QStringList &args)
{
    QString folder;
    // Only the exact form --to FOLDER, or no arguments at all, is accepted.
    if (args.size() == 2 && args.at(0) == QLatin1String("--to"))
        folder = args.at(1);
    else if (!args.isEmpty())
        return failWith(QStringLiteral("usage: backup [--to FOLDER]"));
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    if (folder.isEmpty()) {
        folder = Settings::backupPath(&error);
        // An empty folder with no error from backupPath gets a fixed message naming
        // Main/DatabaseBackupPath.
        if (folder.isEmpty())
            return failWith(error.isEmpty() ? QStringLiteral("备份目录为空（设置 Main/DatabaseBackupPath）。") : error);
    }
    const QString path =
        Backup::BackupDatabase(folder, QDateTime::currentDateTime(), &error, terminalProgress(QStringLiteral("backup")));
    if (path.isEmpty())
        return failWith(error);
    printLine(path);
    return 0;
}

int cmdRestore(const QStringList &args)
{
    if (args.size() != 1)
        return failWith(QStringLiteral("usage: restore FILE"));
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    // A restore under a running desk would change every list the clerk sees; the desk
    // is closed first. The lock is held until the restore is done.
    DataFolderLock lock(DataFolder::dir());
    // Only HeldByOther refuses the restore. Any other result of tryLock lets it go on.
    if (lock.tryLock(&error) == DataFolderLock::HeldByOther)
        return failWith(QStringLiteral("Lirvane (pid %1) is using this data folder; close it before restoring")
                            .arg(lock.holderPid()));
    // Said before anything changes: which receipts the restore takes away.
    const auto removed = Backup::checkBackupFile(args.first(), &error)
        ? Backup::receiptsRemovedBy(args.first(), &error)
        : std::nullopt;
    if (!removed)
        return failWith(error);
    if (removed->isEmpty())
        printLine(QStringLiteral("no receipt was stored after the backup; the restore removes none"));
    else
        printLine(QStringLiteral("the restore removes the %1 receipts stored after the backup: %2 to %3 "
                                 "(their numbers are not given again)")
                      .arg(removed->size())
                      .arg(removed->constFirst(), removed->constLast()));
    QString safetyCopy;
    // A safety copy of the current data is made under the backup path. Its location is printed
    // after the restore.
    if (!Maintenance::restoreWithSafetyCopy(args.first(), Settings::backupPath(), &safetyCopy, &error))
        return failWith(error);
    printLine(QStringLiteral("restored %1").arg(args.first()));
    printLine(QStringLiteral("the data before the restore: %1").arg(safetyCopy));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Printing lays out text with fonts, which needs a GUI application; it runs offscreen,
    // so cron and servers without a display can print to PDF.
    bool printing = false;
    // The scan covers every argument, including option values, so a search text equal to print
    // also makes a GUI application.
    for (int i = 1; i < argc; ++i)
        printing = printing || qstrcmp(argv[i], "print") == 0 || qstrcmp(argv[i], "layout") == 0
            || qstrcmp(argv[i], "close-day") == 0 || qstrcmp(argv[i], "close-month") == 0
            || qstrcmp(argv[i], "close-year") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Both kinds of application are held through the QCoreApplication base, so the rest of main
    // does not depend on which one was made.
    std::unique_ptr<QCoreApplication> application = printing ? std::make_unique<QGuiApplication>(argc, argv)
                                                              : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("Lirvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Lirvane"));

    // An account given with --user is recorded with the program and the system user.
    Audit::setCommandLine(true);
    QString user;
    QStringList args = app.arguments().mid(1);
    // Global options are read only before the command name. A bare -- stops the scan and is then
    // taken as the command name.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--")) && args.first() != QLatin1String("--")) {
        const QString opt = args.takeFirst();
        // --data-dir as the last argument, with no value, falls through to unknown option.
        if (opt == QLatin1String("--data-dir") && !args.isEmpty()) {
            DataFolder::setDataDir(args.takeFirst());
        } else if (opt.startsWith(QLatin1String("--data-dir="))) {
            // 11 is the length of --data-dir=, so the rest of the option is the folder.
            DataFolder::setDataDir(opt.mid(11));
        } else if (opt == QLatin1String("--user") && !args.isEmpty()) {
            user = args.takeFirst();
        } else if (opt.startsWith(QLatin1String("--user="))) {
            // 7 is the length of --user=.
            user = opt.mid(7);
        } else if (opt == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return failWith(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    // With no command at all, the exit status is 2 and the full usage goes to stderr.
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Each command receives the arguments after its own name.
    const std::map<QString, std::function<int(const QStringList &)>> commands = {
        {QStringLiteral("init"), cmdInit},       {QStringLiteral("check"), cmdCheck},
        {QStringLiteral("capitals"), cmdCapitals}, {QStringLiteral("config"), cmdConfig},
        {QStringLiteral("backup"), cmdBackup},   {QStringLiteral("restore"), cmdRestore},
        {QStringLiteral("receipt"), cmdReceipt},  {QStringLiteral("print"), cmdPrint},
        {QStringLiteral("export"), cmdExport},   {QStringLiteral("demo"), cmdDemo},
        {QStringLiteral("catalogue"), cmdCatalogue}, {QStringLiteral("item"), cmdItem},
        {QStringLiteral("student"), cmdStudent},   {QStringLiteral("import"), cmdImport},
        {QStringLiteral("stats"), cmdStats},
        {QStringLiteral("layout"), cmdLayout},   {QStringLiteral("server"), cmdServer},
        {QStringLiteral("close-day"), cmdCloseDay},
        {QStringLiteral("close-month"), cmdCloseMonth}, {QStringLiteral("close-year"), cmdCloseYear},
        {QStringLiteral("audit"), cmdAudit},     {QStringLiteral("archive"), cmdArchive},
        {QStringLiteral("charge"), cmdCharge},   {QStringLiteral("balance"), cmdBalance},
        {QStringLiteral("arrears"), cmdArrears},
    };
    const QString command = args.takeFirst();
    const auto it = commands.find(command);
    if (it == commands.end()) {
        std::fputs(kUsage, stderr);
        return failWith(QStringLiteral("unknown command %1").arg(command));
    }
    // --help or -h anywhere among the command's arguments prints its usage, even when the word is
    // meant as a value.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(qUtf8Printable(usageOf(command)), stdout);
        return 0;
    }
    // The account is checked before the command reads its input or changes anything.
    const bool administrator = needsAdministrator(command, args);
    // A user given for any command is signed in too, so currentUser() names the account even when
    // no administrator is needed.
    if (administrator || !user.isEmpty()) {
        if (const int refused = signIn(command, args, user, administrator)) {
            // The database may have been opened for the account check, so it is closed before the
            // refusal's status is returned.
            Database::instance().close();
            return refused;
        }
    }
    // Database errors are reported on stderr by the default prompter.
    const int rc = it->second(args);
    // What the server remarked on (a schema step finding its extension already there) is
    // the user's to read, in the tool's own words rather than libpq's raw lines.
    for (const QString &notice : Database::instance().takeServerNotices())
        std::fprintf(stderr, "lirvane-cli: server %s\n", qUtf8Printable(notice));
    // The database is closed after every command, whatever status the command returned.
    Database::instance().close();
    return rc;
}
