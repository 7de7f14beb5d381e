/*
 * Checks texts and entries against what the data file can hold, and returns a message for the
 * user, or an empty string when the text can be stored. problemStoringText is the base check, and
 * the three others build on it. problemWithField adds the separator rules, but only for the
 * username and password. problemWithNewMasterPassword and problemWithEntry first check for empty
 * or short input, then wrap the first problem found in their own sentence.
 */
#include "core/vault/EntryRules.h"

#include "core/platform/CodePage.h"
#include "core/vault/VaultFormat.h"

namespace entryrules {

QString problemStoringText(QStringView text)
{
    const qsizetype bad = codepage::firstUnencodable(text);
    if (bad >= 0) {
        // The UTF-16 unit is written as upper-case hex padded to four digits, so 0xE9 becomes
        // "00E9".
        const QString code = QString::number(text[bad].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        // A high surrogate takes its following unit as well, so the whole character is quoted.
        return QStringLiteral("it holds the character \"%1\" (U+%2), which the data file cannot store")
            .arg(text.mid(bad, text[bad].isHighSurrogate() ? 2 : 1), code);
    }
    if (text.contains(QChar(0x8D)))
        return QStringLiteral("it holds the control character U+008D, which would end the line in the data file");
    return {};
}

QString problemWithField(QStringView text, bool isLocation)
{
    QString problem = problemStoringText(text);
    // The location is exempt from the separator rules, and a storage problem is reported before
    // any separator problem.
    if (!problem.isEmpty() || isLocation)
        return problem;
    if (text.contains(QLatin1String(vaultformat::kSeparator)))
        return QStringLiteral("it holds \"|||\", which separates the fields in the data file");
    // A trailing bar would join the separator written after the field, giving "||||".
    if (text.endsWith(QLatin1Char('|')))
        return QStringLiteral("it ends with \"|\", which would run into the field separator");
    return {};
}

QString problemWithNewMasterPassword(QStringView password)
{
    if (password.isEmpty())
        return QStringLiteral("You must enter a new master password.");
    // The size counts UTF-16 units, so a character outside the BMP counts as two.
    if (password.size() < kLeastMasterPasswordLength)
        return QStringLiteral("You must enter a password that is at least %1 characters long")
            .arg(kLeastMasterPasswordLength);
    const QString problem = problemStoringText(password);
    if (!problem.isEmpty())
        return QStringLiteral("This password cannot be used: ") + problem +
               QStringLiteral(".  Please choose another password.");
    return {};
}

QString problemWithEntry(const Entry& entry)
{
    if (entry.username.isEmpty())
        return QStringLiteral("You must enter a username");
    if (entry.password.isEmpty())
        return QStringLiteral("You must enter a password");
    // The fields are checked in this order, and only the first problem is reported.
    const struct {
        const char* name;
        const QString* text;
        bool isLocation;
    } fields[] = {
        {"username", &entry.username, false}, {"password", &entry.password, false}, {"website", &entry.location, true}};
    for (const auto& f : fields) {
        const QString problem = problemWithField(*f.text, f.isLocation);
        if (!problem.isEmpty())
            return QStringLiteral("The %1 cannot be stored as typed: %2.").arg(QLatin1String(f.name), problem);
    }
    return {};
}

} // namespace entryrules
