// Where the IDE keeps recovery copies of unsaved work, and whose copies are whose.
//
// The directory is $XDG_STATE_HOME/tembra/recovery (~/.local/state/tembra/recovery by
// default), made private to the user. Each running IDE is an instance with a random
// name ("<pid>-<16 hex digits>"); it holds an exclusive lock on "<instance>.lock" for as
// long as it runs, and keeps one copy per document as "<instance>-<serial>.rec". The
// kernel drops the lock when the process ends in any way, kill -9 included, so a copy
// whose instance's lock can be taken was left by an IDE that is gone: an orphan. Copies
// of running IDEs are never touched. Claiming orphans takes their instances' locks, so
// two IDEs starting together never offer the same copy.
#pragma once

#include "host/app/RecoveryCopy.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace app {

class RecoveryStore {
public:
    // The recovery directory for this user.
    static QString DefaultDir();

    explicit RecoveryStore(QString dir = DefaultDir());
    // Lets go of the lock, and of the lock file when no copy of this instance is left.
    // The copies stay: an IDE that goes without the user's say leaves its work behind.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    const QString& Dir() const { return FDir; }
    const QString& Instance() const { return FInstance; }

    // Writes the copy of document serial through the safe writer (the directory and
    // this instance's lock are made on the first call). Throws platform::Exception
    // with the system's reason.
    void Keep(int serial, const TRecoveryCopy& copy);
    // Removes this instance's copy of document serial, if there is one.
    void Drop(int serial);
    // The names of this instance's copies.
    std::vector<QString> OwnCopies() const;

    // The copies that IDEs which are gone left, newest first, one per unit, with their
    // instances' locks held until ReleaseOrphans: of several copies of one unit the
    // newest is returned and the older ones are removed. Copies that cannot be read are
    // not returned; their names and reasons go to problems. Leftover temporary files of
    // those instances are removed.
    std::vector<TRecoveryCopy> ClaimOrphans(std::vector<std::string>* problems = nullptr);
    // Removes a claimed copy (restored here, or discarded by the user).
    void DropOrphan(const TRecoveryCopy& copy);
    // Lets go of the claimed instances; one with no copy left loses its lock file too.
    void ReleaseOrphans();

private:
    QString CopyFile(int serial) const;
    void Lock();

    QString FDir;
    QString FInstance;
    int FLock = -1;
    std::map<QString, int> FClaimed; // instance -> its lock, held
};

} // namespace app
