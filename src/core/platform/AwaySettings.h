#pragma once
#include <QString>

class SettingsStore;

// What keeps the vault out of sight while the person is away: how long a copy stays on the
// clipboard, how long Keyhaven waits without input before it locks, whether passwords show.
struct AwaySettings {
    static constexpr int kDefaultClipboardSeconds = 30;
    static constexpr int kMostClipboardSeconds = 3600;
    static constexpr int kDefaultLockMinutes = 10;
    static constexpr int kMostLockMinutes = 1440;

    int clipboardSeconds = kDefaultClipboardSeconds; // 0: a copy stays until something replaces it
    int lockMinutes = kDefaultLockMinutes;           // 0: never locks by itself
    bool hidePasswords = false;

    // From the program's settings. A value that cannot be read or is out of range is its default;
    // the others keep theirs, and nothing is written.
    static AwaySettings read(SettingsStore& store, const QString& application);
    void write(SettingsStore& store, const QString& application) const;

    friend bool operator==(const AwaySettings&, const AwaySettings&) = default;
};

// What a hidden password shows: the same dots whatever it is, so that not even its length shows.
QString hiddenPassword();
