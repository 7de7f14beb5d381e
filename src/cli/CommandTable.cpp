/*
 * Holds the command table and the option table, from which both the help text and the parsing of a
 * command line are derived. helpText measures every usage line to align the columns, then lists
 * the reading commands before the changing ones. parseCommandLine registers the global options and
 * every option of kOptions with QCommandLineParser, then finds the command by its first positional
 * word. It accepts the line only when the operand count, the option repeats, the allowed options
 * and the required options all fit that command's row. The returned Request points into the static
 * kCommands, so the pointer stays valid for the whole process.
 */
#include "cli/CommandTable.h"
#include "cli/Cli.h"
#include "cli/Commands.h"

#include <QCommandLineParser>
#include <algorithm>
#include <iterator>

namespace cli {

namespace {

using namespace commands;

// The fields of each row are, in order: name, operand names, options allowed, options required,
// help, example, whether the command changes the vault, and its run function. The row order is the
// order within each help section. For example, add allows Username|Location (3) and requires
// Username (1).
const Command kCommands[] = {
    {"list", "", NoOption, NoOption, "entries, one a line: row, username, location", "keyhaven-cli list", false, list},
    {"show", "N", NoOption, NoOption, "the entry of row N, password included", "keyhaven-cli show 2", false, show},
    {"export", "", NoOption, NoOption, "all entries as CSV on standard output", "keyhaven-cli export > entries.csv",
     false, exportAll},
    {"info", "", NoOption, NoOption, "the file, its format and its number of entries", "keyhaven-cli info", false,
     info},
    {"add", "", UsernameOption | LocationOption, UsernameOption, "a new entry; its password is asked",
     "keyhaven-cli add --username ann --location mail.example.com", true, add},
    {"edit", "N", UsernameOption | LocationOption | PasswordOption, NoOption, "changes row N",
     "keyhaven-cli edit 2 --password", true, edit},
    {"rm", "N", NoOption, NoOption, "deletes row N", "keyhaven-cli rm 3", true, remove},
    {"import", "FILE", SkipInvalidOption, NoOption,
     "adds the entries of a CSV file; --skip-invalid: those it can store", "keyhaven-cli import passwords.csv", true,
     importFile},
    {"seal", "", NoOption, NoOption, "seals the file: only the master password opens it", "keyhaven-cli seal", true,
     seal},
    {"unseal", "", NoOption, NoOption, "turns a sealed file back into a classic one", "keyhaven-cli unseal", true,
     unseal},
};

// Ties each Option bit to its long name, for both the parser and the usage line.
struct OptionName {
    Option option;
    const char* name;
    const char* value; // the name of its value; nullptr: it takes none
};
// The order here is the order the options take in every usage line.
const OptionName kOptions[] = {{UsernameOption, "username", "U"},
                               {LocationOption, "location", "L"},
                               {PasswordOption, "password", nullptr},
                               {SkipInvalidOption, "skip-invalid", nullptr}};

qsizetype operandCount(const Command& command)
{
    // Counts the blank-separated operand names, skipping empty parts, so "" gives 0 and "N" gives
    // 1.
    return QString::fromLatin1(command.operands).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// "add --username U [--location L]"
QString usage(const Command& command)
{
    QString text = QLatin1String(command.name);
    // An empty operand string adds nothing, so the usage of list stays "list".
    if (*command.operands)
        text += QLatin1Char(' ') + QLatin1String(command.operands);
    for (const OptionName& o : kOptions) {
        if (!(command.options & o.option))
            continue;
        QString option = QStringLiteral("--") + QLatin1String(o.name);
        if (o.value)
            option += QLatin1Char(' ') + QLatin1String(o.value);
        // Options outside required are bracketed: edit requires none, so all three of its options
        // show in brackets.
        text +=
            QLatin1Char(' ') + ((command.required & o.option) ? option : QLatin1Char('[') + option + QLatin1Char(']'));
    }
    return text;
}

} // namespace

QString helpText()
{
    // The width is that of the longest usage line, so every help text starts in the same column.
    qsizetype width = 0;
    for (const Command& c : kCommands)
        width = std::max(width, usage(c).size());
    // The indent puts each example under its help text: the 2 leading spaces, the padded usage,
    // then the 3 spaces of the format below.
    const QString indent(2 + width + 3, QLatin1Char(' '));
    QString text = QStringLiteral(
        "Usage: keyhaven-cli [--file PATH] [--accept-deletions] [--earlier-password] COMMAND ...\n"
        "The master password, and any password a command needs, is read from the terminal without echo, or,\n"
        "when standard input is no terminal, one a line from it: never from the command line.\n"
        "Without --file, the data.enc beside the program. A command takes only the options shown with it.\n"
        "A conflict copy beside the file whose merge would delete more than half of the entries is merged only\n"
        "with --accept-deletions; without it, nothing is done.\n"
        "A conflict copy beside the file under an earlier master password of this vault is merged only with\n"
        "--earlier-password, which asks for that password once (after the master password); without it, the\n"
        "copy is left where it is.\n");
    // Two passes over the table: false first gives the reading commands, then true gives the
    // changing ones, each under its heading.
    for (const bool changes : {false, true}) {
        text += changes ? QStringLiteral("\nCommands that change the vault, each saved at once:\n")
                        : QStringLiteral("\nCommands that read the vault:\n");
        for (const Command& c : kCommands) {
            if (c.changesVault == changes)
                text +=
                    QStringLiteral("  %1   %2\n%3%4\n")
                        .arg(usage(c).leftJustified(width), QLatin1String(c.help), indent, QLatin1String(c.example));
        }
    }
    text += QStringLiteral("\nExit status: 0 done; 1 bad usage or input; 2 wrong master password; 3 the file cannot be "
                           "read or\nwritten, or a running Keyhaven holds it; 4 done, but not all of it: import "
                           "--skip-invalid left out\nrecords, or a conflict copy beside the file looks cut short and "
                           "was kept (nothing it lacks\nwas deleted); standard error names them.\n");
    return text;
}

Request parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    // --file takes a value named PATH; the other global options take none.
    const QCommandLineOption file(QStringLiteral("file"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption acceptDeletions(QStringLiteral("accept-deletions"));
    const QCommandLineOption earlierPassword(QStringLiteral("earlier-password"));
    parser.addOption(help);
    parser.addOption(file);
    parser.addOption(acceptDeletions);
    parser.addOption(earlierPassword);
    // The options of all commands are registered whatever the command; which ones the chosen
    // command may take is checked after parsing.
    for (const OptionName& o : kOptions)
        parser.addOption(
            QCommandLineOption(QLatin1String(o.name), QString(), o.value ? QLatin1String(o.value) : QLatin1String()));
    // On an unknown option or one without its value it reads on, so that help and the command are
    // still found.
    const bool understood = parser.parse(QStringList{QStringLiteral("keyhaven-cli")} + arguments);
    QStringList words = parser.positionalArguments();
    Request request;
    // Help wins over everything else, even an unknown option or a failed parse; the word help as
    // the first positional argument counts too.
    if (parser.isSet(help) || (!words.isEmpty() && words.first() == QLatin1String("help"))) {
        request.kind = Request::Kind::Help;
        return request;
    }
    if (words.isEmpty()) {
        request.problem = QStringLiteral("no command given; see keyhaven-cli --help");
        return request;
    }
    // After takeFirst, words holds only the operands, which are then counted against the command's
    // operand names.
    const QString name = words.takeFirst();
    const auto row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return name == QLatin1String(c.name); });
    if (row == std::end(kCommands)) {
        request.problem = QStringLiteral("no command \"%1\"; see keyhaven-cli --help").arg(name);
        return request;
    }
    // Each option at most once, only those of the command, and those it needs.
    const QStringList given = parser.optionNames();
    // optionNames lists each occurrence, so counting a name finds repeats. A failed parse also
    // makes the line not fit.
    bool fits = understood && words.size() == operandCount(*row) && given.count(QStringLiteral("file")) <= 1 &&
                given.count(QStringLiteral("accept-deletions")) <= 1 &&
                given.count(QStringLiteral("earlier-password")) <= 1;
    unsigned used = NoOption;
    for (const OptionName& o : kOptions) {
        const qsizetype times = given.count(QLatin1String(o.name));
        if (times > 0)
            used |= o.option;
        fits = fits && times <= 1;
    }
    // used & ~options catches an option the command does not take; required & ~used catches a
    // missing one. For add without --username, required is 1 and used is 0, and 1 & ~0 is 1, so
    // the line is refused.
    if (!fits || (used & ~row->options) || (row->required & ~used)) {
        request.problem = QStringLiteral("usage of \"%1\" not understood; see keyhaven-cli --help").arg(name);
        return request;
    }
    request.kind = Request::Kind::Command;
    request.command = &*row;
    request.operands = words;
    if (parser.isSet(file))
        request.file = parser.value(file);
    request.acceptDeletions = parser.isSet(acceptDeletions);
    request.earlierPassword = parser.isSet(earlierPassword);
    if (used & UsernameOption)
        request.username = parser.value(QStringLiteral("username"));
    if (used & LocationOption)
        request.location = parser.value(QStringLiteral("location"));
    // The masked bits convert to bool: any nonzero result means the option was given.
    request.newPassword = used & PasswordOption;
    request.skipInvalid = used & SkipInvalidOption;
    return request;
}

} // namespace cli
