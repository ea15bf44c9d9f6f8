// What differs between the two places a book can live, a SQLite file and a PostgreSQL database: told once here.
#pragma once

#include <QSqlError>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// One engine's words for what the store does the same on both. The store's
// statements are written once; what an engine says differently (the lock, the
// schema's types, where the version is kept, its error codes) comes from
// here. Every text is a constant of this program: nothing from outside.
struct BookEngine
{
    QString driver;     // Qt SQL's driver
    QString driverHelp; // what to install when Qt lacks it

    // Starts a write transaction that holds the book's write lock at once.
    QStringList beginWrite;
    // Starts the transaction in which the schema is made or migrated, under
    // a lock of its own that is there before any table is.
    QStringList beginSchema;
    // Starts a read of the book as of one moment.
    QString beginRead;

    // The schema, step by step: step n takes a book of version n to n + 1.
    std::vector<QStringList> migrations;
    // Whether the version is kept anywhere yet (a new database has nowhere),
    // and the statements that read and write it; the written one binds the
    // version.
    QString versionKept;
    QString readVersion;
    QStringList writeVersion;
    // How many tables of any program the book's database holds, and whether
    // an index of that name is there (bound).
    QString countTables;
    QString hasIndex;
    // For a book of a newer schema: the connection refuses every write.
    QStringList readOnlySession;

    // What a list sorted by a column that may be empty (NULL) adds to its
    // direction, so that an empty value sorts below every other, as in the file.
    QString emptyFirst;
    QString emptyLast;

    // The terms a list is sorted by number with, most significant first;
    // the schema indexes exactly these.
    std::array<QString, 4> numberOrder;

    // A batch's rows staged aside in the connection's own temporary table,
    // and the book's table as named beside it.
    QString staging;
    QString createStaging;
    QString receipts;

    // The files a batch puts in place once recorded. On a server several
    // desks share the book and each knows only its own files: the notes
    // bind the desk's name last, and each desk settles only its own.
    QString notePending;
    QString countPending;
    QString readPending;
    bool pendingPerDesk = false;

    // Indexes that make a search quick where the engine can have them, and
    // the name the first of them is known by; the book works without them
    // (a server without the extension, a user who may not add it).
    QStringList speedups;
    QString speedupIndex;
    // Brings the engine's picture of the book up to date after many rows
    // came at once, so that a list or a search right after a big batch takes
    // the quick way; empty where the engine needs no telling.
    QString refreshStatistics;

    // A search's own index, where the engine keeps one beside the table
    // (a server's trigram index is used by LIKE itself): the rows whose
    // folded texts hold the bound phrase, at most the bound count of them.
    // Searches shorter than searchIndexFrom characters are no business of
    // the index. dataVersion changes when another connection writes.
    QString searchCandidates;
    QString dataVersion;
    int searchIndexFrom = 3;
    // The schema from which the book has that index.
    int searchIndexSince = 0;
    // The whole book's count, total of the values not voided and voided
    // count, kept by the book itself from the schema totalsSince on.
    QString readTotals;
    int totalsSince = 0;

    // Reads the whole book for damage; empty where the engine keeps that to itself.
    QString intactCheck;
    // What is read for damage in every process where the whole book is not
    // (see ReceiptStore::CheckIntact), each statement read to its end.
    QStringList boundedCheck;
    // When and where the whole book was last read through and found whole,
    // kept in the book itself.
    QString readLastCheck;
    QString writeLastCheck;

    // A statement that failed leaves the transaction unusable until it is
    // rolled back: nothing more can be asked inside it.
    bool failureEndsTransaction = false;

    // A server, reached over a connection that may be lost.
    bool server = false;

    // Why the engine failed, in the user's words, for the failures a user
    // can mend; empty when not known. The file's full disk is told by the
    // store, which knows the file.
    QString (*reason)(const QSqlError& error) = nullptr;
    // Whether the failure is a number already taken by the book's unique index.
    bool (*numberTaken)(const QSqlError& error) = nullptr;

    static const BookEngine& File();
    static const BookEngine& Server();
};

// The active number index, the same on both: no two receipts that are not
// voided carry one number.
inline const QString ActiveNumberIndex = QStringLiteral("receipts_active_number");
inline const QString CreateActiveNumberIndex =
    QStringLiteral("CREATE UNIQUE INDEX receipts_active_number ON receipts (number_key) WHERE voided_at IS NULL");
