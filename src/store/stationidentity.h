#pragma once
#include <QString>

namespace store {

// Which station a run belongs to. Cloned lab PCs share a host name, so the
// host cannot tell two stations apart: each station folder carries its own
// random identity instead, made once beside initial.txt and never rewritten.
// A copied folder is therefore the same station; a new folder is a new one.
class StationIdentity
{
public:
    static QString fileName() { return QStringLiteral("station.id"); }

    // The identity of the station in `folder`, made when the folder has none.
    // Two programs starting at once in a new folder get the same identity.
    // Throws StoreError (Identity) when the file cannot be made or holds no
    // identity.
    static QString of(const QString &folder);
    // The identity when the folder has one, empty when it has none yet (it
    // has then started no run under it). Throws as of() for a damaged file.
    static QString read(const QString &folder);
};

} // namespace store
